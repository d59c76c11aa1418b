// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/club_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Both functions are asked about each name and must agree: conflict_copy_of gives the name it
// stands for, is_conflict_copy only whether there is one.
TEST(ConflictCopy, IsKnownByItsNameAndNamesWhatItStandsFor) {
    struct Case {
        const char* name;
        const char* of;  // nullptr: no conflict copy
    };
    // The cut falls at the last marker, so an earlier one stays in the stem:
    // a.sync-conflict-x.sync-conflict-20270624-181500-Q7.BND stands for a.sync-conflict-x.BND. An
    // extension may be missing, as with README, but a dot with nothing after it is refused.
    const Case cases[] = {
        {"20-CW.sync-conflict-20270624-181500-ABCDEF7.BND", "20-CW.BND"},
        {"STATION.sync-conflict-20270624-181500-ABCDEF7.DAT", "STATION.DAT"},
        {"README.sync-conflict-20270624-181500-ABCDEF7", "README"},
        {"a.sync-conflict-x.sync-conflict-20270624-181500-Q7.BND", "a.sync-conflict-x.BND"},
        {"20-CW.BND", nullptr},
        {"20-CW.sync-conflict-2027062-181500-ABCDEF7.BND", nullptr},  // date one digit short
        {"20-CW.sync-conflict-20270624-1815-ABCDEF7.BND", nullptr},
        {"20-CW.sync-conflict-20270624-181500-.BND", nullptr},  // no device
        {"20-CW.sync-conflict-20270624-181500-AB/C.BND", nullptr},
        {".sync-conflict-20270624-181500-ABCDEF7.BND", nullptr},  // no stem
        {"20-CW.sync-conflict-20270624-181500-ABCDEF7.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto of = conflict_copy_of(c.name);
        EXPECT_EQ(of.has_value(), c.of != nullptr);
        EXPECT_EQ(is_conflict_copy(c.name), c.of != nullptr);
        // EXPECT does not stop the test, so an empty result can get this far; the guard keeps it
        // from being dereferenced.
        if (of && c.of) {
            EXPECT_EQ(*of, c.of);
        }
    }
}

// A record is 22 bytes, so 9999 of them are 219978 bytes. A broken-off tail of up to 21 bytes
// still passes (219999), and one more byte makes record 10000 and is too large.
TEST(ClubLayout, BandFileCapIsTheLoggersLimitWithACutOffTail) {
    EXPECT_FALSE(band_file_too_large(9999LL * 22));
    EXPECT_FALSE(band_file_too_large(9999LL * 22 + 21));
    EXPECT_TRUE(band_file_too_large(10000LL * 22));
    EXPECT_TRUE(band_file_too_large(1100000000000LL));
}

// The folder must exist already: a stream that fails to open reports nothing here. With the
// default the file is empty, so the station cases below rest on names alone.
void make_file(const std::string& path, const std::string& bytes = "") {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One folder per case of the rule: which folders of a club are stations.
TEST(ClubLayout, AStationIsAFolderWithAClaimOrABandFile) {
    TempDir t;
    const std::string club = t.path();
    make_file(club + "/CLUB.DAT", "\"Club\"\r\n");
    struct Case {
        const char* folder;
        std::vector<const char*> files;
        bool station;
    };
    const Case cases[] = {
        {"STN1", {"STATION.DAT", "20-CW.BND"}, true},
        {"STN2", {"station.dat"}, true},                    // no contacts yet
        {"STN3", {"40-ssb.bnd"}, true},                     // its STATION.DAT not here yet
        {"STN4", {"StarTime.DAT", "PresBand.DAT"}, false},  // neither
        {"STN5", {"20-CW.sync-conflict-20270624-181500-ABCDEF7.BND"}, false},
        {".stfolder", {"STATION.DAT"}, false},  // the engine's own
        {"EMPTY", {}, false},
    };
    for (const auto& c : cases) {
        fs::create_directory(club + "/" + c.folder);
        for (const char* f : c.files) make_file(club + "/" + c.folder + "/" + f);
    }
    // A link to a station folder is no station of its own; nor is a file.
    fs::create_directory_symlink(club + "/STN1", club + "/LINKED");
    // A band file's name at the top of the club, to show that the entry must be a folder as well.
    make_file(club + "/NOTDIR.BND");

    std::vector<std::string> names;
    for (const auto& s : list_stations(club)) names.push_back(s.name);
    // Gathered in the table's order and compared in order, so the station rows must stand as
    // list_stations returns them: STN1, STN2, STN3.
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (c.station) expected.push_back(c.folder);
    EXPECT_EQ(names, expected);

    const auto stn1 = read_club_station(club, "STN1");
    ASSERT_TRUE(stn1);
    EXPECT_EQ(stn1->claim_file, "STATION.DAT");
    EXPECT_EQ(stn1->band_files, std::vector<std::string>{"20-CW.BND"});
    // Reading one folder by name succeeds even where list_stations leaves it out: the conflict
    // copy is reported in its own list and not among the band files.
    const auto stn5 = read_club_station(club, "STN5");
    ASSERT_TRUE(stn5);
    EXPECT_TRUE(stn5->band_files.empty());
    EXPECT_EQ(stn5->conflict_copies.size(), 1u);
    EXPECT_FALSE(read_club_station(club, "LINKED"));
}

TEST(ClubLayout, SmallFilesAreReadWholeOrNotAtAll) {
    TempDir t;
    make_file(t.file("CLUB.DAT"), "\"Club\"\r\n");
    make_file(t.file("BIG.DAT"), std::string(max_state_file_bytes + 1, 'x'));
    // Growing the file by truncate takes next to no disk space. The LL matters, since 10 shifted
    // by 30 overflows an int.
    ASSERT_EQ(::truncate(t.file("BIG.DAT").c_str(), 10LL << 30), 0);  // sparse 10 GB
    fs::create_symlink(t.file("CLUB.DAT"), t.file("LINK.DAT"));
    EXPECT_EQ(read_small_file(t.file("CLUB.DAT")), "\"Club\"\r\n");
    EXPECT_FALSE(read_small_file(t.file("BIG.DAT")));
    EXPECT_FALSE(read_small_file(t.file("LINK.DAT")));
    EXPECT_FALSE(read_small_file(t.path()));  // a folder
    // A device has no size to go by and never comes to an end, so a reader that did not refuse it
    // would go on reading.
    EXPECT_FALSE(read_small_file("/dev/zero"));
}

}  // namespace
}  // namespace vt
