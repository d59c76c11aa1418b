// SPDX-License-Identifier: GPL-3.0-or-later
// The contest folder's files are reached inside the folder only, and every failed write leaves
// the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/failure.h"
#include "logfiles/log_files.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::failure_code;
using test::TempDir;

TEST(ContestDir, NothingIsReadOrWrittenThroughALinkOutOfTheFolder) {
    struct Case {
        const char* name;
        std::function<void(const ContestDir&)> use;
        int failure;            // 0: goes on, in the folder
        const char* made = "";  // the file that then holds what was written, in the folder
    };
    const Case cases[] = {
        {"40-SSB.BND", [](const ContestDir& d) { BandFile f(d, "40-SSB.BND"); }, 64},
        // A link of another case is left alone: the band file is made beside it.
        {"40-ssb.bnd", [](const ContestDir& d) { BandFile f(d, "40-SSB.BND"); }, 0, "40-SSB.BND"},
        {"err-log.dat", [](const ContestDir& d) { d.append("err-log.dat", "x\r\n"); }, 64},
        {"ClubName.DAT", [](const ContestDir& d) { read_state_item(d, "ClubName.DAT"); }, 53},
        {"ClubName.DAT", [](const ContestDir& d) { write_state_text(d, "ClubName.DAT", "C"); }, 0,
         "ClubName.DAT"},
        // A link planted where the temporary file of a replacement goes.
        {".ClubName.DAT.tmp", [](const ContestDir& d) { write_state_text(d, "ClubName.DAT", "C"); },
         0, "ClubName.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool dangling : {false, true}) {
            TempDir folder, outside;
            if (!dangling) outside.write("target", "outside");
            fs::create_symlink(outside.file("target"), folder.file(c.name));
            ContestDir dir(folder.path());
            EXPECT_EQ(failure_code([&] { c.use(dir); }), c.failure) << dangling;
            EXPECT_EQ(outside.exists("target"), !dangling);
            if (!dangling) {
                EXPECT_EQ(outside.read("target"), "outside");
            }
            if (*c.made) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.file(c.made))));
            }
            EXPECT_FALSE(fs::exists(folder.file(".ClubName.DAT.tmp")));
        }
    }
    // The link is no band file of the contest.
    TempDir folder, outside;
    outside.write("target", std::string(22, 'x'));
    fs::create_symlink(outside.file("target"), folder.file("40-SSB.BND"));
    ContestDir dir(folder.path());
    EXPECT_TRUE(dir.names_with_extension("BND").empty());
    EXPECT_TRUE(dir.has_entry("40-ssb.bnd"));
    EXPECT_EQ(make_band_listing(dir).find("40-SSB"), std::string::npos);
}

TEST(ContestDir, AFolderOrAPipeInABandFilesPlaceIsRefusedAtOnce) {
    TempDir t;
    ContestDir dir(t.path());
    fs::create_directory(t.file("40-SSB.BND"));
    ASSERT_EQ(::mkfifo(t.file("20-CW.BND").c_str(), 0644), 0);
    EXPECT_EQ(failure_code([&] { BandFile f(dir, "40-SSB.BND"); }), 64);
    EXPECT_EQ(failure_code([&] { BandFile f(dir, "20-CW.BND"); }), 64);  // and does not hang
    EXPECT_EQ(failure_code([&] { dir.read_all("20-CW.BND"); }), 53);
}

TEST(ContestDir, AFailedReplacementLeavesTheFolderAsItWas) {
    TempDir t;
    ContestDir dir(t.path());
    // A folder where the file goes: the rename fails.
    fs::create_directory(t.file("ClubName.DAT"));
    EXPECT_EQ(failure_code([&] { write_state_text(dir, "ClubName.DAT", "Club"); }), 57);
    // One left by a program killed while writing is no obstacle.
    t.write(".PresBand.DAT.tmp", "\"half");
    write_state_text(dir, "PresBand.DAT", "40-SSB.BND");
    EXPECT_EQ(t.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ClubName.DAT", "PresBand.DAT"}));
}

TEST(BandFileName, IsABandModeAndBnd) {
    for (const char* good :
         {"40-SSB.BND", "40.BND", "160-CW.BND", "2-FM.bnd", "6-DIG.BND", "20CW.BND", "40-SSB2.BND"})
        EXPECT_TRUE(is_band_file_name(good)) << good;
    for (const char* bad :
         {"40", "40-SSB", ".BND", "SSB.BND", "0-SSB.BND", "-40.BND", "40-SSB.BNDX", "40-SSB.DAT",
          "123456789.BND", "../40.BND", "40 SSB.BND", "40/SSB.BND", "40-SSB .BND"})
        EXPECT_FALSE(is_band_file_name(bad)) << bad;
    EXPECT_FALSE(is_band_file_name(std::string(300, '4') + ".BND"));
}

TEST(BandListing, TimesAreUtcWhateverTheLocalZone) {
    TempDir t;
    ContestDir dir(t.path());
    t.write("40-SSB.BND", test::record("QQ1AA", "1A-ON", "01:00"));
    const std::time_t day2_0100 = 1'750'899'600;  // 2025-06-26 01:00 UTC
    utimbuf u{day2_0100, day2_0100};
    ASSERT_EQ(::utime(t.file("40-SSB.BND").c_str(), &u), 0);
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    ::setenv("TZ", "QQT+10", 1);  // 15:00 the day before
    ::tzset();
    const std::string listing = make_band_listing(dir);
    if (zone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_NE(listing.find("BND       22 06-26-25  01:00"), std::string::npos) << listing;
}

TEST(RebuiltStart, EarliestFirstContactByTheLoggersClock) {
    TempDir t;
    ContestDir dir(t.path());
    EXPECT_FALSE(start_from_first_contacts(dir, 0));
    auto band = [&](const std::string& name, const std::string& records, std::time_t changed) {
        t.write(name, records);
        utimbuf u{changed, changed};
        ASSERT_EQ(::utime(t.file(name).c_str(), &u), 0);
    };
    const std::time_t day2_0100 = 1'750'899'600;                            // 2025-06-26 01:00 UTC
    band("40-SSB.BND", "", day2_0100);                                      // no contacts
    band("20-CW.BND", test::record("QQ1AA", "1A-ON", "xx:yy"), day2_0100);  // no time
    EXPECT_FALSE(start_from_first_contacts(dir, 0));
    // Stamped by a clock an hour ahead of the system's: 02:00 on it was 01:00 on the system.
    band("15-CW.BND", test::record("QQ2BB", "2A-ON", "02:00"), day2_0100);
    auto s = start_from_first_contacts(dir, 3600);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->seconds_of_day, 2 * 3600);
    EXPECT_EQ(s->system_time, day2_0100);
    // Without the offset, 02:00 came after the file's last change: it was the day before.
    s = start_from_first_contacts(dir, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->system_time, day2_0100 - 23 * 3600);
}

TEST(BandListing, AFolderWithACommaInItsNameKeepsTheListingWhole) {
    TempDir t;
    fs::create_directory(t.file("FD 2027, W1XYZ"));
    ContestDir dir(t.file("FD 2027, W1XYZ"));
    std::string path = t.file("FD 2027, W1XYZ");
    std::ofstream(path + "/40-SSB.BND") << std::string(44, 'x');
    auto listing = parse_band_listing(make_band_listing(dir));
    EXPECT_TRUE(listing.well_formed());
    ASSERT_EQ(listing.entries().size(), 1u);
    EXPECT_EQ(listing.entries()[0].size(), 44);
}

}  // namespace
}  // namespace vt
