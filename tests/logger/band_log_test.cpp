// SPDX-License-Identifier: GPL-3.0-or-later
// The band log keeps its count, its call signs and its last contact in step with the band file,
// whatever else happens to the file.
#include "logger/band_log.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

using test::failure_code;
using test::record;

struct Log {
    test::TempDir t;
    ContestDir dir{t.path()};
    BandLog log{dir};
    explicit Log(const std::vector<std::string>& rows) {
        std::string bytes;
        for (const auto& r : rows) bytes += r;
        t.write("40-SSB.BND", bytes);
        log.select("40-SSB.BND");
        BandFile f(dir, "40-SSB.BND");
        log.load(f);
    }
    std::string file() const { return t.read("40-SSB.BND"); }
};

TEST(BandLog, AppendGoesAfterTheFilesLastRecordAndFollowsAFileChangedElsewhere) {
    Log l({record("QQ1AA", "1A-ON", "10:00")});
    // Another program added a record since the log was read.
    l.t.write("40-SSB.BND", l.file() + record("QQ2BB", "2A-ON", "10:01"));
    const ContactRecord rec = make_record("QQ3CC", "3A-ON", "10:02");
    EXPECT_EQ(l.log.append(rec), 3);
    EXPECT_EQ(l.file().substr(44), rec.bytes());
    EXPECT_EQ(l.log.next_number(), 4);
    EXPECT_EQ(l.log.find(fit("QQ2BB", 8)), 2);
    EXPECT_EQ(l.log.last(), rec);
}

TEST(BandLog, FindTakesTheWholeCallAndCanLeaveOneOut) {
    Log l({record("QQ1AB", "1A-ON", "10:00"), record("QQ1ABC", "1A-ON", "10:01"),
           record("QQ1AB", "1A-ON", "10:02")});
    EXPECT_EQ(l.log.find(fit("QQ1AB", 8)), 1);
    EXPECT_EQ(l.log.find(fit("QQ1AB", 8), 1), 3);
    EXPECT_EQ(l.log.find(fit("QQ1A", 8)), 0);
}

TEST(BandLog, CorrectWritesOnlyARecordThereAndKillNeverLengthens) {
    Log l({record("QQ1AA", "1A-ON", "10:00"), record("QQ2BB", "2A-ON", "10:01")});
    // No record 3: refused, the file and the table as they were.
    EXPECT_EQ(failure_code([&] { l.log.correct(3, make_record("QQ9ZZ", "1A-ON", "10:05")); }),
              failure::bad_record_number);
    EXPECT_EQ(l.file().size(), 44u);
    EXPECT_EQ(l.log.find(fit("QQ9ZZ", 8)), 0);
    l.log.correct(1, make_record("QQ9ZZ", "1A-ON", "10:00"));
    EXPECT_EQ(l.file().substr(0, 22), record("QQ9ZZ", "1A-ON", "10:00"));
    EXPECT_EQ(l.log.find(fit("QQ9ZZ", 8)), 1);
    EXPECT_EQ(l.log.find(fit("QQ1AA", 8)), 0);

    l.log.kill_last();
    EXPECT_EQ(l.file(), record("QQ9ZZ", "1A-ON", "10:00"));
    EXPECT_EQ(l.log.records(), 1);
    EXPECT_EQ(l.log.last().call, fit("QQ9ZZ", 8));
    l.log.kill_last();
    l.log.kill_last();  // nothing left to kill
    EXPECT_EQ(l.file(), "");
    EXPECT_EQ(l.log.next_number(), 1);
    EXPECT_EQ(l.log.last(), ContactRecord{});
}

}  // namespace
}  // namespace vt
