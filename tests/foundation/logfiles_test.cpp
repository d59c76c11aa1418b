// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/failure.h"
#include "base/format.h"
#include "clock/clock.h"
#include "logfiles/log_files.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

using test::TempDir;

using test::failure_code;
using test::record;

// The fields take 8, 9 and 5 bytes, 22 in all. "QQ7XY" gets three blanks and "5A-ON" four, while
// "12A-ONTARIO" is cut to "12A-ONTAR".
TEST(ContactRecord, FieldsAreBlankFilledAndCut) {
    EXPECT_EQ(make_record("QQ7XY", "5A-ON", "12:34").bytes(), "QQ7XY   5A-ON    12:34");
    EXPECT_EQ(make_record("QQ7XYZAB", "12A-ONTAR", "01:02").bytes(), "QQ7XYZAB12A-ONTAR01:02");
    EXPECT_EQ(make_record("QQ7XYZABC", "12A-ONTARIO", "01:02:03").bytes().size(), 22u);
}

TEST(BandFile, CreatesRecordsAndIgnoresATail) {
    TempDir t;
    ContestDir dir(t.path());
    {
        // Opening a band file that does not exist creates it empty. The block ends this BandFile
        // before the test rewrites the file behind its back.
        BandFile f(dir, "40-SSB.BND");
        EXPECT_EQ(f.record_count(), 0);
        EXPECT_TRUE(t.exists("40-SSB.BND"));
    }
    // 71 bytes: three whole records and a tail of 5 bytes that belongs to none.
    t.write("40-SSB.BND", std::string(22 * 3 + 5, 'x'));
    BandFile f(dir, "40-ssb.bnd");  // same file, other case
    EXPECT_EQ(f.record_count(), 3);
    // A new record goes over the broken-off tail, right after the last whole record.
    EXPECT_EQ(f.append_record(make_record("QQ1AB", "1A-ON", "00:01")), 4);
    EXPECT_EQ(f.record_count(), 4);
    // The new record starts at byte 66 and covers the tail, which ended at byte 70, so the file is
    // exactly four times 22 bytes.
    EXPECT_EQ(f.size_bytes(), 88);
    EXPECT_EQ(f.read_record(4).call, "QQ1AB   ");
    // Records count from 1, so with four of them number 5 is the first that cannot be read.
    EXPECT_EQ(failure_code([&] { f.read_record(5); }), 62);
}

// Only a correction writes over a record, only one that exists, and nothing ever leaves a gap
// of empty records in the file.
TEST(BandFile, NoWriteOverwritesAContactOrLeavesAGap) {
    TempDir t;
    ContestDir dir(t.path());
    BandFile f(dir, "20-CW.BND");
    EXPECT_EQ(f.append_record(make_record("QQ1AA", "1A-ON", "00:01")), 1);
    EXPECT_EQ(f.append_record(make_record("QQ2BB", "2A-QC", "00:02")), 2);
    // A correction in place: the count stays at two and the second record is untouched.
    f.write_record(1, make_record("QQ1AX", "1A-ON", "00:01"));
    const std::string two = t.read("20-CW.BND");
    EXPECT_EQ(two, record("QQ1AX", "1A-ON", "00:01") + record("QQ2BB", "2A-QC", "00:02"));
    // Number 3 would come right after the last record and leave no gap, but it is still refused:
    // only append_record makes the file longer.
    EXPECT_EQ(failure_code([&] { f.write_record(3, make_record("QQ3CC", "1A", "00:03")); }), 63);
    // With two records in the file, this one would leave records 3 to 8 empty.
    EXPECT_EQ(failure_code([&] { f.write_record(9, make_record("QQ3CC", "1A", "00:03")); }), 63);
    // Truncating may only shorten; going from two records to five would add three empty ones.
    EXPECT_EQ(failure_code([&] { f.truncate_records(5); }), 63);
    EXPECT_EQ(t.read("20-CW.BND"), two);
    // The next append must go by the shortened file and return 2, taking the place of the record
    // cut off.
    f.truncate_records(1);
    EXPECT_EQ(f.append_record(make_record("QQ3CC", "3A-MB", "00:03")), 2);
    EXPECT_EQ(t.read("20-CW.BND"),
              record("QQ1AX", "1A-ON", "00:01") + record("QQ3CC", "3A-MB", "00:03"));
}

TEST(StateFiles, TextAndNumberFormat) {
    TempDir t;
    ContestDir dir(t.path());
    // Text is written in quotes, which is what lets the commas in it survive the reading back.
    write_state_text(dir, "ClubName.DAT", "Rock, Paper and Radio Club");
    EXPECT_EQ(t.read("ClubName.DAT"), "\"Rock, Paper and Radio Club\"\r\n");
    EXPECT_EQ(read_state_item(dir, "clubname.dat"), "Rock, Paper and Radio Club");
    write_state_number(dir, "StarTime.DAT", 45296.5);
    EXPECT_EQ(t.read("StarTime.DAT"), "45296.5\r\n");
    EXPECT_DOUBLE_EQ(read_state_number(dir, "StarTime.DAT"), 45296.5);
    // A fraction below one is written without its leading zero, and a number is rounded to seven
    // significant digits: 12345.678 becomes 12345.68.
    EXPECT_EQ(state_number_text(0.5), ".5");
    EXPECT_EQ(state_number_text(12345.678), "12345.68");
    // An existing file of another case is replaced, not doubled; replaced as a whole new
    // file (a new inode), never written in place, so a crash leaves the old or the new one.
    t.write("PresBand.DAT", "\"20-CW.BND\"\r\n");
    struct stat old_file {};
    ASSERT_EQ(::stat(t.file("PresBand.DAT").c_str(), &old_file), 0);
    // Without an open descriptor the old inode could be freed by the replacement and its number
    // given to the new file, and the comparison below would fail by chance.
    const int held = ::open(t.file("PresBand.DAT").c_str(), O_RDONLY);  // keeps the inode alive
    write_state_text(dir, "PresBand.dat", "40-SSB.BND");
    struct stat new_file {};
    ASSERT_EQ(::stat(t.file("PresBand.DAT").c_str(), &new_file), 0);
    EXPECT_NE(new_file.st_ino, old_file.st_ino);
    ::close(held);
    EXPECT_EQ(read_state_item(dir, "PresBand.DAT"), "40-SSB.BND");
    // The new contents went under the name already there, not under the spelling the caller used.
    EXPECT_FALSE(t.exists("PresBand.dat"));
    EXPECT_EQ(failure_code([&] { read_state_item(dir, "PresBand.XXX"); }), 53);
}

TEST(StateFiles, UnquotedItemsStopAtAComma) {
    TempDir t;
    ContestDir dir(t.path());
    t.write("A.DAT", "   hello, world\r\n");
    // Only the first item of the file is returned, without the blanks before it; "world" would be
    // the second.
    EXPECT_EQ(read_state_item(dir, "A.DAT"), "hello");
}

// The one reader of the quoted items every state file holds (the logger's own, a club's
// CLUB.DAT and STATION.DAT, the machine's identity), on the texts other programs may leave.
TEST(StateFiles, EveryItemOfAStateText) {
    using Items = std::vector<std::string>;
    struct Case {
        const char* text;
        Items items;
    };
    // A quoted item ends at its closing quote, and what follows up to the comma or line end is
    // dropped: "a" junk,b gives a and b. An empty line is an empty item, but the line end after
    // the last item adds none, and an empty text has no items at all.
    const Case cases[] = {
        {"\"Hilltop ARC\"\r\n", {"Hilltop ARC"}},
        {"\"STN1\"\r\n\"laptop-one\"\r\n\"DEVICE\"\r\n", {"STN1", "laptop-one", "DEVICE"}},
        {"\"Rock, Paper\"\r\n", {"Rock, Paper"}},
        {"   hello, world  \r\n", {"hello", "world"}},
        {"45296.5\r\n", {"45296.5"}},
        {"0123abcd\n", {"0123abcd"}},                  // a line end of LF alone
        {"\"unclosed\r\nnext", {"unclosed", "next"}},  // no quote, no line end at the end
        {"\"a\" junk,b\r\n", {"a", "b"}},
        {"\r\n\"x\"\r\n", {"", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(state_items(c.text), c.items);
    }
}

TEST(BandListing, LayoutAndReader) {
    TempDir t;
    ContestDir dir(t.path());
    // 2200 bytes are 100 records. This file is made first and in mixed case, yet it must be listed
    // second and in upper case.
    t.write("40-ssb.BND", std::string(2200, 'x'));
    t.write("20-CW.bnd", std::string(1232, 'x'));
    t.write("notes.txt", "x");
    write_band_listing(dir, "DIR-FILE");
    std::string all = t.read("DIR-FILE");
    auto listing = read_band_listing(dir, "dir-file");
    // The empty items at 0 and 3 count towards the seven; a reader that dropped them would shift
    // the others.
    ASSERT_EQ(listing.items.size(), 7u);
    EXPECT_EQ(listing.items[0], "");
    EXPECT_EQ(listing.items[3], "");
    EXPECT_EQ(listing.directory(), dir.absolute_path());
    auto e = listing.entries();
    // notes.txt is not a band file and stays out.
    ASSERT_EQ(e.size(), 2u);
    // Fixed columns: the name in 8, a blank, the extension at 9 to 11, then the size set to the
    // right so that it ends at 20. Column 21 is a blank.
    EXPECT_EQ(e[0].line.substr(0, 21), "20-CW    BND     1232");
    EXPECT_EQ(e[1].name(), "40-SSB  ");
    EXPECT_EQ(e[1].size() / 22, 100);
    EXPECT_EQ(e[0].line.substr(9, 3), "BND");
    EXPECT_EQ(e[0].line[21], ' ');
}

TEST(BandListing, ReadsBackTheSameWhateverTheFolderIsCalled) {
    struct Case {
        const char* folder;
        const char* shown;  // the folder's name as the listing gives it back
    };
    // Commas, quotes and leading blanks come back unchanged. Each control character becomes one
    // question mark, so CR and LF together give two, while letters outside ASCII are kept.
    const Case cases[] = {
        {"FD 2027, North", "FD 2027, North"},
        {",a,,b,", ",a,,b,"},
        {"\"quoted\"", "\"quoted\""},
        {"Club \"A\", site 2", "Club \"A\", site 2"},
        {"line\r\nbreak", "line??break"},
        {"cr\ronly", "cr?only"},
        {"tab\there", "tab?here"},
        {"Größe été", "Größe été"},
        {"   blanks first", "   blanks first"},
    };
    TempDir t;
    for (const Case& c : cases) {
        const std::string folder = t.path() + "/" + c.folder;
        ASSERT_TRUE(std::filesystem::create_directory(folder)) << c.folder;
        ContestDir dir(folder);
        std::ofstream(folder + "/40-SSB.BND") << std::string(22 * 3, 'x');
        std::ofstream(folder + "/20-CW.BND") << std::string(22, 'x');
        write_band_listing(dir, "DIR-FILE");
        const BandListing listing = read_band_listing(dir, "dir-file");
        // The real path may hold characters that the listing replaces, so only its part up to the
        // slash after the temporary folder is used, followed by the name as shown.
        EXPECT_EQ(listing.directory(), dir.absolute_path().substr(0, t.path().size() + 1) + c.shown)
            << c.folder;
        const auto e = listing.entries();
        ASSERT_EQ(e.size(), 2u) << c.folder;
        EXPECT_EQ(e[0].name(), "20-CW   ");
        EXPECT_EQ(e[0].size() / 22, 1);
        EXPECT_EQ(e[1].name(), "40-SSB  ");
        EXPECT_EQ(e[1].size() / 22, 3);
    }
}

TEST(BandListing, OnlyNamesThatReadBackAreListed) {
    TempDir t;
    ContestDir dir(t.path());
    // A comma would split the name, a leading quote would open a quoted item, a leading blank
    // would be skipped by the reader, and eleven characters do not fit a column of eight.
    for (const char* name : {"40-SSB.BND", "A,B.BND", "\"Q.BND", " LEAD.BND", "TOOLONGNAME.BND"})
        t.write(name, std::string(22, 'x'));
    write_band_listing(dir, "DIR-FILE");
    const auto e = read_band_listing(dir, "DIR-FILE").entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name(), "40-SSB  ");
}

TEST(ContestDir, DeleteByPatternAndAppend) {
    TempDir t;
    ContestDir dir(t.path());
    t.write("a.dat", "1");
    t.write("B.DAT", "2");
    t.write("DIR-FILE", "3");
    // The pattern matches in any case, so a.dat goes too; DIR-FILE has no extension and stays.
    dir.remove_matching("*.DAT");
    EXPECT_FALSE(t.exists("a.dat"));
    EXPECT_FALSE(t.exists("B.DAT"));
    EXPECT_TRUE(t.exists("DIR-FILE"));
    // A pattern that matches nothing is a failure, not a silent success.
    EXPECT_EQ(failure_code([&] { dir.remove_matching("*.BND"); }), 53);
    dir.append("err-log.dat", "one\r\n");
    // Found in any case: the second line goes to the file already there instead of starting
    // another.
    dir.append("ERR-LOG.DAT", "two\r\n");
    EXPECT_EQ(t.read("err-log.dat"), "one\r\ntwo\r\n");
    EXPECT_FALSE(is_plain_file_name("../x"));
    EXPECT_FALSE(is_plain_file_name("a/b"));
    EXPECT_TRUE(is_plain_file_name("40-SSB.BND"));
}

TEST(Format, Patterns) {
    EXPECT_EQ(using_commas(1234, 5), "1,234");
    EXPECT_EQ(using_commas(12, 5), "   12");
    // A number too wide for its field is not cut: it is written whole with a percent sign in
    // front.
    EXPECT_EQ(using_commas(1234567, 6), "%1,234,567");
    EXPECT_EQ(using_plain(42, 4), "  42");
    EXPECT_EQ(plain_number(5), " 5 ");
    // Halves go to the even neighbour, so 36.5 and 35.5 both give 36.
    EXPECT_EQ(round_half_even(36.5), 36);
    EXPECT_EQ(round_half_even(35.5), 36);
}

TEST(ClockRule, SetClockTable) {
    // A part may have one digit and counts as it stands: "12:3" is three minutes past twelve,
    // 43200 + 180 = 43380. A dot serves as a colon. Hour 25, minute 60, three digits, a letter, an
    // empty text or a fourth part is refused.
    struct Case {
        const char* text;
        int seconds;  // -1 refused
    } cases[] = {{"1", 3600},         {"12:", 43200},   {"12:3", 43380},  {"12:34:5", 45245},
                 {"12:34:56", 45296}, {"12.34", 45240}, {"25:00:00", -1}, {"12:60:00", -1},
                 {"123", -1},         {"", -1},         {"1a", -1},       {"12:34:56:1", -1}};
    for (auto& c : cases) {
        auto got = parse_clock_text(c.text);
        EXPECT_EQ(got ? *got : -1, c.seconds) << c.text;
    }
    EXPECT_EQ(clock_text(45296), "12:34:56");
}

TEST(Console, FunctionKeysAreEventsServedOnceAndNotReentered) {
    test::FakeMachine m;
    Console con(m.platform);
    int served = 0;
    // The handler polls from within a poll; if F2 were still armed there, it would call itself.
    con.arm(2, [&] {
        ++served;
        // While F2's own handler runs, another F2 is just a key.
        Key k = con.poll();
        EXPECT_EQ(k.code, Key::f2);
    });
    m.keys.fkey(2).fkey(2).type("A");
    // The first F2 runs the handler, and the poll inside it takes the second F2 as a key. This
    // outer poll has nothing left to return, and the A waits for the next one.
    EXPECT_TRUE(con.poll().none());
    EXPECT_EQ(served, 1);
    EXPECT_EQ(con.poll().code, 'A');
}

TEST(Console, TonesLastTheirDurationAndKeepKeys) {
    test::FakeMachine m;
    Console con(m.platform);
    int f3 = 0;
    con.arm(3, [&] { ++f3; });
    m.keys.type("X").fkey(3).pause(5);
    double before = m.clock.steady_seconds();
    con.tone(1000, 18.2);
    // A duration of 18.2 is one second, and the tolerance is about one unit of it, 1/18.2 = 0.055
    // s.
    EXPECT_NEAR(m.clock.steady_seconds() - before, 1.0, 0.06);
    // F3's handler has run during the tone, while the plain key X was kept for the next poll.
    EXPECT_EQ(f3, 1);
    EXPECT_EQ(con.poll().code, 'X');
    ASSERT_EQ(m.speaker.events.size(), 1u);
    EXPECT_EQ(m.speaker.events[0].hz, 1000);
}

// A key's tone is cut short by the next key, as a real speaker's is: a person typing hears the
// whole click, type-ahead waits for none. The key that cut it acts at the next poll, in order.
TEST(Console, AKeyToneEndsWhenTheNextKeyComes) {
    test::FakeMachine m;
    Console con(m.platform);
    int f3 = 0;
    con.arm(3, [&] { ++f3; });
    m.keys.pause(5);
    double before = m.clock.steady_seconds();
    con.key_tone(1000, 18.2);
    EXPECT_NEAR(m.clock.steady_seconds() - before, 1.0, 0.06);  // nobody typing: all of it

    test::FakeMachine typed;
    Console con2(typed.platform);
    // The counter is shared with the first console, where F3 is never pressed, so a count of 1
    // below can only come from this one.
    con2.arm(3, [&] { ++f3; });
    typed.keys.fkey(3).type("X");
    before = typed.clock.steady_seconds();
    con2.key_tone(1000, 18.2);
    EXPECT_LT(typed.clock.steady_seconds() - before, 0.1);
    // Unlike tone, key_tone runs no handler: F3 ends the sound but is served by the poll that
    // follows, ahead of X.
    EXPECT_EQ(f3, 0);
    EXPECT_TRUE(con2.poll().none());
    EXPECT_EQ(f3, 1);
    EXPECT_EQ(con2.poll().code, 'X');

    test::FakeMachine pasted;
    Console con3(pasted.platform);
    pasted.keys.paste("AB");
    // Takes A out of the queue, so that B is the key already waiting when the tone is asked for.
    EXPECT_EQ(con3.poll().code, 'A');
    con3.key_tone(1000, 18.2);  // B is there already: no tone at all
    EXPECT_TRUE(pasted.speaker.events.empty());
    EXPECT_EQ(con3.poll().code, 'B');
}

}  // namespace
}  // namespace vt
