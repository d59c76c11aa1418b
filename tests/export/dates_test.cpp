// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export/contest_log.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

using test::record;
using test::TempDir;

std::optional<int> at(int h, int m) {
    return h * 60 + m;
}

struct DayCase {
    const char* what;
    std::vector<std::optional<int>> minutes;
    EventStart start;
    std::vector<int> days;
};

TEST(DayRule, Table) {
    const EventStart start{18 * 60 + 3, false, true};
    const DayCase cases[] = {
        {"across midnight", {at(18, 3), at(23, 50), at(0, 5), at(0, 20)}, start, {0, 0, 1, 1}},
        {"band begun after midnight", {at(1, 10), at(1, 15), at(2, 40)}, start, {1, 1, 1}},
        {"band begun later the first day", {at(18, 20), at(19, 0)}, start, {0, 0}},
        {"first contact at the start minute", {at(18, 3)}, start, {0}},
        {"first contact a minute before the start", {at(18, 2)}, start, {1}},
        {"start in the first second of its minute",
         {at(18, 2), at(18, 4)},
         EventStart{18 * 60 + 3, true, true},
         {0, 0}},
        {"equal times stay on their day", {at(23, 59), at(23, 59), at(0, 0)}, start, {0, 0, 1}},
        {"unreadable time keeps the day before it",
         {at(23, 50), std::nullopt, at(0, 10)},
         start,
         {0, 0, 1}},
        {"unreadable first time", {std::nullopt, at(1, 0)}, start, {0, 1}},
        {"wraps twice", {at(19, 0), at(1, 0), at(18, 0), at(0, 30)}, start, {0, 1, 1, 2}},
        {"start time unknown", {at(1, 10), at(0, 5)}, EventStart{0, false, false}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(assign_days(c.minutes, c.start), c.days);
    }
}

TEST(DayRule, TimesAndDates) {
    EXPECT_EQ(parse_hhmm("00:00"), 0);
    EXPECT_EQ(parse_hhmm("23:59"), 23 * 60 + 59);
    for (const char* bad : {"24:00", "12:60", "1:05", "12.05", "     ", "12:5 "})
        EXPECT_FALSE(parse_hhmm(bad).has_value()) << bad;

    EXPECT_EQ(parse_iso_date("2024-02-29"), (CivilDate{2024, 2, 29}));
    for (const char* bad : {"2023-02-29", "2024-06-31", "2024-13-01", "24-06-22", "2024/06/22"})
        EXPECT_FALSE(parse_iso_date(bad).has_value()) << bad;
    EXPECT_EQ(add_days({2024, 12, 31}, 1), (CivilDate{2025, 1, 1}));
    EXPECT_EQ(add_days({2024, 3, 1}, -1), (CivilDate{2024, 2, 29}));
    EXPECT_EQ(utc_date(days_from_civil({2024, 6, 22}) * 86400L + 86399), (CivilDate{2024, 6, 22}));
}

TEST(ClassSectionSplit, Table) {
    const std::pair<const char*, ClassSection> rows[] = {
        {"3A-NH    ", {"3A", "NH"}},   {"12A-SFL  ", {"12A", "SFL"}}, {"3AONS    ", {"3A", "ONS"}},
        {"12AWPA   ", {"12A", "WPA"}}, {"5A       ", {"5A", ""}},     {"ABC      ", {"A", "BC"}},
        {"3A NH    ", {"3A", "NH"}},   {"         ", {"", ""}},
    };
    for (const auto& [stored, want] : rows) EXPECT_EQ(split_class_section(stored), want) << stored;
}

// A contest folder with one band file and a start time.
struct Folder {
    TempDir tmp;
    ContestDir dir{tmp.path()};
    void band(const std::string& name, const std::vector<std::string>& times) {
        std::string bytes;
        int n = 0;
        for (const auto& t : times) bytes += record("QQ" + std::to_string(++n) + "AB", "3A-NH", t);
        tmp.write(name, bytes);
    }
    void written_at(const std::string& name, const CivilDate& d, long seconds) {
        timespec ts[2] = {{days_from_civil(d) * 86400L + seconds, 0},
                          {days_from_civil(d) * 86400L + seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tmp.file(name).c_str(), ts, 0), 0);
    }
};

bool has_warning(const ContestLog& log, const std::string& part) {
    for (const auto& w : log.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

TEST(DayRule, WarnsWhenTheRuleGoesPastTheEvent) {
    Folder f;
    f.tmp.write("StarTime.DAT", "65012.5\r\n");
    // Wraps twice: contact 4 lands two days after the start.
    f.band("20-CW.BND", {"18:05", "01:00", "17:00", "00:30", "00:40"});
    // Begun "after midnight" at 18:00, then 21:30 the next day: 27 h 27 min after the start.
    f.band("40-SSB.BND", {"18:00", "21:30"});
    ReadOptions opt;
    opt.start_date = CivilDate{2024, 6, 22};
    ContestLog log = read_contest(f.dir, opt);
    EXPECT_TRUE(has_warning(log,
                            "20-CW.BND contact 4: the day rule dates it 2024-06-24, more "
                            "than one day after the start (and 1 later contacts)"));
    EXPECT_TRUE(has_warning(log, "40-SSB.BND contact 2: dated more than 27 hours after the start"));
    EXPECT_EQ(log.warnings.size(), 2u);
    EXPECT_TRUE(log.complete);
}

TEST(StartDate, FromWhenStarTimeWasWritten) {
    struct Case {
        const char* stored;
        long written;  // seconds of 2024-06-22 UTC
        CivilDate want;
    };
    const Case cases[] = {
        {"65012.5\r\n", 18 * 3600 + 3 * 60 + 40, {2024, 6, 22}},  // the usual case
        {"86280\r\n", 86400 + 600, {2024, 6, 22}},  // 23:58 start, file stamped 00:10 next day
        {"600\r\n", 86400 - 300, {2024, 6, 23}},    // 00:10 start, system clock still 23:55
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Folder f;
        f.band("20-CW.BND", {"18:05"});
        f.tmp.write("StarTime.DAT", c.stored);
        f.written_at("StarTime.DAT", {2024, 6, 22}, c.written);
        ContestLog log = read_contest(f.dir, {});
        EXPECT_EQ(log.start_date, c.want);
        EXPECT_NE(log.start_note.find("the UTC date on which StarTime.DAT was last written"),
                  std::string::npos);
    }
}

TEST(StartDate, MissingStartTime) {
    Folder f;
    f.band("80-CW.BND", {"01:10", "01:15"});
    EXPECT_THROW(read_contest(f.dir, {}), ExportError);

    ReadOptions opt;
    opt.start_date = CivilDate{2024, 6, 22};
    ContestLog log = read_contest(f.dir, opt);
    EXPECT_TRUE(has_warning(log, "StarTime.DAT is missing"));
    EXPECT_EQ(log.contacts[0].date, (CivilDate{2024, 6, 22}));

    opt.start_minute = 18 * 60;  // the band was begun after midnight
    EXPECT_EQ(read_contest(f.dir, opt).contacts[0].date, (CivilDate{2024, 6, 23}));
}

TEST(StartDate, StartTimeThatIsNoTimeOfDay) {
    Folder f;
    f.band("80-CW.BND", {"01:10"});
    f.tmp.write("StarTime.DAT", "90000\r\n");
    ReadOptions opt;
    opt.start_date = CivilDate{2024, 6, 22};
    EXPECT_THROW(read_contest(f.dir, opt), ExportError);
    f.tmp.write("StarTime.DAT", "");
    EXPECT_THROW(read_contest(f.dir, opt), ExportError);
    opt.start_minute = 18 * 60;  // both given: the damaged file is not needed
    EXPECT_EQ(read_contest(f.dir, opt).contacts[0].date, (CivilDate{2024, 6, 23}));
    opt = {};
    opt.dates_needed = false;
    EXPECT_EQ(read_contest(f.dir, opt).contacts.size(), 1u);
}

}  // namespace
}  // namespace vt
