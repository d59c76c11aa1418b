// SPDX-License-Identifier: GPL-3.0-or-later
// What the logger does to its contest folder as a whole: one logger at a time, the wipe that
// moves the contest aside, the clock that stays set, a first start that offers what was typed
// before, and a disk that refuses a write.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "logger_fixture.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// Every file of a folder (the lock file aside) with its bytes.
std::map<std::string, std::string> files_of(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename() == folder_lock_file) continue;
        std::ifstream f(e.path(), std::ios::binary);
        out[fs::relative(e.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(f), {});
    }
    return out;
}

TEST(FolderLock, ASecondLoggerInTheFolderIsRefusedAndWritesNothing) {
    for (bool mono : {false, true}) {
        LoggerRun first;
        first.contest();
        first.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
        first.resume().pause(1);
        first.run();  // still holds the folder: its run only stopped for the test
        const auto before = files_of(first.m.tmp.path());

        LoggerRun second(mono);
        second.m.dir = ContestDir(first.m.tmp.path());
        second.m.keys.pause(1).type("x");
        second.run();
        ASSERT_TRUE(second.ended_by) << second.m.dump();
        EXPECT_EQ(second.ended_by->exit_status, 1);
        EXPECT_NE(second.ended_by->message.find("VT-COLOR, process "), std::string::npos);
        EXPECT_SCREEN_AT(second.m, 9, 5, "This contest folder is in use by another logger:");
        EXPECT_SCREEN_AT(second.m, 11, 5, "VT-COLOR, process ") << second.m.dump();
        EXPECT_EQ(files_of(first.m.tmp.path()), before) << mono;
    }
    // Once the first has ended, the folder is free again.
    LoggerRun later;
    {
        LoggerRun first;
        first.contest();
        first.resume().pause(1);
        first.run();
        later.m.dir = ContestDir(first.m.tmp.path());
        first.logger.reset();
        later.resume().pause(1);
        later.run();
        EXPECT_FALSE(later.ended_by);
        EXPECT_SCREEN_AT(later.m, 10, 4, " Contact ");
    }
}

TEST(FolderLock, ALockThatCannotBeTakenRefusesTheStartAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string& lock, const std::string& outside)> make;
        const char* told;  // empty: the lock file is replaced and the logger starts
    };
    const Case cases[] = {
        {"a link to /dev/null", [](auto& l, auto&) { fs::create_symlink("/dev/null", l); },
         ".vt-lock is a symbolic link: remove it (it leads to /dev/null)"},
        {"a link out of the folder",
         [](auto& l, auto& o) {
             std::ofstream(o) << "x";
             fs::create_symlink(o, l);
         },
         ".vt-lock is a symbolic link: remove it (it leads to /"},
        {"a folder", [](auto& l, auto&) { fs::create_directory(l); },
         ".vt-lock is a folder: remove it"},
        {"a pipe", [](auto& l, auto&) { ::mkfifo(l.c_str(), 0644); },
         ".vt-lock is not a plain file: remove it"},
        {"a link leading nowhere", [](auto& l, auto&) { fs::create_symlink("gone", l); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoggerRun r;
        TempDir elsewhere;
        r.contest();
        const std::string lock = r.m.tmp.file(folder_lock_file);
        c.make(lock, elsewhere.file("target"));
        const auto before = files_of(r.m.tmp.path());
        r.m.keys.pause(1).type("x");
        r.run();
        if (*c.told == 0) {
            EXPECT_FALSE(r.ended_by) << r.m.dump();
            EXPECT_FALSE(fs::is_symlink(lock));
            EXPECT_EQ(r.m.tmp.read(folder_lock_file).substr(0, 10), "VT-COLOR, ");
            continue;
        }
        ASSERT_TRUE(r.ended_by) << r.m.dump();
        EXPECT_EQ(r.ended_by->exit_status, 1);
        EXPECT_NE(r.ended_by->message.find(c.told), std::string::npos) << r.ended_by->message;
        EXPECT_SCREEN_AT(r.m, 9, 5, "This contest folder cannot be locked for this logger:");
        EXPECT_SCREEN_AT(r.m, 11, 5, c.told) << r.m.dump();
        EXPECT_EQ(files_of(r.m.tmp.path()), before);
    }
}

TEST(Wipe, MovesTheContestIntoAFolderOfItsOwnAndTheNextStartIsAFirstStart) {
    LoggerRun r;
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
    r.m.write_records("20-CW.BND", {record("QQ2BB", "3A-QC", "10:05")});
    const auto before = files_of(r.m.tmp.path());
    r.resume().pause(1).type("?*?*?*?*\r").pause(1);
    r.run();
    EXPECT_TRUE(r.returned);
    // Nothing lost: every file is in the new folder, byte for byte, and none is left here.
    // (The band listing is not the contest's: it stays and is written afresh when needed.)
    std::map<std::string, std::string> moved;
    for (const auto& [name, bytes] : before)
        moved[name == "DIR-FILE" ? name : "WIPED-1990-06-24-1200/" + name] = bytes;
    EXPECT_EQ(files_of(r.m.tmp.path()), moved);

    // A second wipe in the same minute gets a folder of its own.
    LoggerRun again;
    again.m.dir = ContestDir(r.m.tmp.path());
    r.logger.reset();
    again.m.keys.type("Club\r").type("40ssb\r").type("QQ3CC\r5aon\r").type("?*?*?*?*\r");
    again.run();
    EXPECT_TRUE(fs::exists(r.m.tmp.file("WIPED-1990-06-24-1200-2/40-SSB.BND")));
    EXPECT_EQ(files_of(r.m.tmp.path()).count("WIPED-1990-06-24-1200/40-SSB.BND"), 1u);
    // The line at the end names the folder the files went to, not the first wipe's.
    EXPECT_NE(again.logger->farewell().find("/WIPED-1990-06-24-1200-2;"), std::string::npos)
        << again.logger->farewell();
}

TEST(ClockSet, TheSetClockStaysSetOverARestart) {
    LoggerRun set;
    set.contest();
    set.resume().fkey(4).pause(0.5).type("150000\r").pause(0.5);
    set.run();
    EXPECT_NEAR(read_state_number(set.m.dir, clock_offset_file), 3 * 3600, 2);

    // The next start shows the clock as set at its questions and logs by it.
    LoggerRun next;
    next.m.dir = ContestDir(set.m.tmp.path());
    set.logger.reset();
    std::string at_question;
    next.m.keys.pause(0.5).then([&] { at_question = next.m.at(11, 5, 5); });
    next.m.keys.type("\r\r").pause(0.5).type("QQ1AA\r5aon\r").pause(0.5);
    next.run();
    EXPECT_TRUE(at_question == "15:00" || at_question == "14:59") << at_question;
    EXPECT_EQ(set.m.tmp.read("40-SSB.BND").substr(17), "15:00");
}

TEST(FirstStart, OffersTheClubAndBandTypedBefore) {
    // Club and band were typed, but no contact made: still a first start.
    LoggerRun r;
    r.m.tmp.write("ClubName.DAT", "\"Hilltop ARC\"\r\n");
    r.m.tmp.write("PresBand.DAT", "\"20-CW.BND\"\r\n");
    std::string club_screen, band_prompt;
    r.m.keys.pause(0.5).then([&] { club_screen = r.m.dump(); });
    r.m.keys.type("Y").pause(0.5).then([&] { band_prompt = r.m.row(13); });
    r.m.keys.type("\r").pause(1);
    r.run();
    EXPECT_NE(club_screen.find(" Accept as is?  Y/N"), std::string::npos) << club_screen;
    EXPECT_NE(club_screen.find(">Hilltop ARC<"), std::string::npos);
    EXPECT_NE(band_prompt.find("<ENTER> will re-accept 20-CW"), std::string::npos) << band_prompt;
    EXPECT_SCREEN_AT(r.m, 7, 29, " is now logging 20-CW ") << r.m.dump();
}

TEST(FirstStart, WithoutABandThereIsNoMainScreenAndNoStartBeforeAContact) {
    // A first start ended at the band prompt: the club is kept, no band yet.
    LoggerRun r;
    r.m.tmp.write("ClubName.DAT", "\"Hilltop ARC\"\r\n");
    std::string esc_row, after_esc, question_row;
    bool start_after_drop = true;
    r.m.keys.pause(0.5).then([&] { esc_row = r.m.row(15); });
    r.m.keys.key(Key::escape).pause(0.5).then([&] {
        after_esc = r.m.row(10);
        question_row = r.m.row(13);
    });
    // The band's file taken away once it is made: the first contact is refused and dropped.
    r.m.keys.type("40ssb\r").pause(1).then([&] {
        fs::remove(r.m.tmp.file("40-SSB.BND"));
        fs::create_directory(r.m.tmp.file("40-SSB.BND"));
    });
    r.m.keys.type("QQ7XY\r5aon\r").pause(1).key(Key::escape).pause(4).then([&] {
        start_after_drop = r.m.tmp.exists("StarTime.DAT");
        fs::remove(r.m.tmp.file("40-SSB.BND"));
    });
    r.m.keys.type("QQ7XY\r5aon\r").pause(1);
    r.run();
    EXPECT_EQ(esc_row.find("<ESC> to Abort"), std::string::npos) << esc_row;
    EXPECT_NE(after_esc.find("Enter Band & Mode for current operation:"), std::string::npos)
        << after_esc;
    // The club's question is answered: it does not stand on under the band prompt.
    EXPECT_EQ(question_row.find("Accept as is?"), std::string::npos) << question_row;
    EXPECT_FALSE(start_after_drop);
    EXPECT_EQ(r.band(), record("QQ7XY", "5A-ON", "12:00"));
    EXPECT_NEAR(read_state_number(r.m.dir, "StarTime.DAT"), 12 * 3600, 30);
}

TEST(FirstStart, AClubStationIsOfferedTheClubsName) {
    // The club folder holds CLUB.DAT; its station's first start offers that name, and keeping
    // it saves it for the station.
    LoggerRun r;
    const std::string station = r.m.tmp.path() + "/STN1";
    ::setenv("VT_MACHINE_ID", "laptop-one", 1);
    r.m.tmp.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
    fs::create_directory(station);
    r.m.dir = ContestDir(station);
    std::string offered;
    r.m.keys.pause(0.5).then([&] { offered = r.m.row(11); });
    r.m.keys.type("Y").pause(0.5).type("40ssb\r").pause(1);
    r.run();
    ::unsetenv("VT_MACHINE_ID");
    EXPECT_NE(offered.find(">Hilltop ARC<"), std::string::npos) << offered;
    EXPECT_EQ(r.m.dir.read_all("ClubName.DAT"), "\"Hilltop ARC\"\r\n");
    EXPECT_SCREEN_AT(r.m, 7, 29, " is now logging 40-SSB ") << r.m.dump();
}

TEST(PrinterQuestion, AnUnknownPrinterSettingIsToldOnRow25) {
    LoggerRun r;
    r.contest();
    struct Unknown : FakePrinter {
        std::string setting_problem() const override { return "VT_PRINTER=lp0 is no printer"; }
    } unknown;
    Platform p{r.m.screen, r.m.display, r.m.keys, r.m.speaker,
               r.m.clock,  unknown,     r.m.dir,  r.m.programs};
    Logger l(p, color_variant());
    r.m.keys.pause(0.5);
    try {
        l.run();
    } catch (const ScriptDone&) {
    }
    EXPECT_SCREEN_AT(r.m, 25, 1, "VT_PRINTER=lp0 is no printer");
    EXPECT_SCREEN_AT(r.m, 10, 26, "Do you have a PRINTER connected?");
}

// A small file system mounted over the test's folder, filled up: a real full disk.
class FullDisk {
  public:
    explicit FullDisk(const std::string& folder) : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    void fill() {
        std::ofstream f(folder_ + "/filler", std::ios::binary);
        std::string block(4096, 'x');
        while (f.write(block.data(), block.size())) {
        }
    }
    void free_space() { fs::remove(folder_ + "/filler"); }

  private:
    std::string folder_;
    bool mounted_ = false;
};

TEST(FullDisk, TheContactStaysOnScreenIsToldAndTakenOnceThereIsRoom) {
    LoggerRun r;
    FullDisk disk(r.m.tmp.path());
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    r.contest();
    // 186 records end 4 bytes short of a page: the next one is a short write on a full disk.
    std::string before;
    for (int i = 0; i < 186; ++i)
        before += record("QA" + std::to_string(100 + i), "1A-ON", "10:00");
    r.m.tmp.write("40-SSB.BND", before);
    disk.fill();
    std::string refused, entry, band_then, after_other_key, dropped_row_25, dropped_entry;
    // F5 at once, while the question's tone sounds, is refused too.
    r.resume().pause(1).type("QQ7XY\r5aon\r").pause(0.35).fkey(5).pause(1).then([&] {
        refused = r.m.row(25);
        entry = r.m.row(11);
        band_then = r.band();
    });
    // Other keys do nothing, function keys included (F5 once dropped the contact unsaid); ESC
    // drops the contact, row 25 says so, and the prompt comes back.
    r.m.keys.type("x").fkey(5).fkey(3).fkey(2).pause(0.5).then(
        [&] { after_other_key = r.m.row(25); });
    r.m.keys.key(Key::escape).pause(1).then([&] { dropped_row_25 = r.m.row(25); });
    r.m.keys.pause(3).then([&] { dropped_entry = r.m.row(11); });
    // Typed again, refused again; once there is room, ENTER logs it.
    r.m.keys.type("QQ7XY\r5aon\r").pause(1).then([&] { disk.free_space(); });
    r.m.keys.enter().pause(1);
    r.run();
    EXPECT_EQ(refused,
              "Disk full: contact NOT logged. Free some space, then ENTER to retry, ESC to drop");
    EXPECT_NE(entry.find("QQ7XY"), std::string::npos) << entry;  // the entry is still there
    EXPECT_NE(entry.find("5A-ON"), std::string::npos) << entry;
    EXPECT_EQ(band_then, before);  // the short write was cut back to whole records
    EXPECT_EQ(after_other_key, refused);
    EXPECT_EQ(dropped_row_25, fit("contact dropped: QQ7XY", 80));
    EXPECT_EQ(dropped_entry.find("QQ7XY"), std::string::npos) << dropped_entry;

    EXPECT_FALSE(r.ended_by);
    EXPECT_EQ(r.band(), before + "QQ7XY   5A-ON    12:00");
    EXPECT_SCREEN_AT(r.m, 11, 5, "  188") << r.m.dump();
    EXPECT_SCREEN_AT(r.m, 25, 1, " F1=Help  F2=Log");
    EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
    for (const auto& e : fs::directory_iterator(r.m.tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A band change on a full disk: the listing's refusal asks alone, with the club's question
// and its ESC hint gone from the screen.
TEST(FullDisk, ARefusedListingAtTheBandPromptIsAskedWithoutTheClubsQuestion) {
    LoggerRun r;
    FullDisk disk(r.m.tmp.path());
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
    std::string asked, row_13, row_15;
    r.resume().pause(1).then([&] { disk.fill(); });
    r.m.keys.fkey(3).pause(1).type("y").pause(1).then([&] {
        asked = r.m.row(25);
        row_13 = r.m.row(13);
        row_15 = r.m.row(15);
        disk.free_space();
    });
    r.m.keys.enter().pause(1).type("\r").pause(1);
    r.run();
    EXPECT_EQ(asked.rfind("Disk full: DIR-FILE NOT saved.", 0), 0u) << asked;
    EXPECT_EQ(row_13.find("Accept as is?"), std::string::npos) << row_13;
    EXPECT_EQ(row_15.find("<ESC> to Abort"), std::string::npos) << row_15;
    EXPECT_SCREEN_AT(r.m, 7, 29, " is now logging 40-SSB ") << r.m.dump();
}

// The band file taken away while logging, something else put in its place: the contact stays
// on screen, told like a full disk, and is logged once the file is back.
TEST(FullDisk, ABandFileReplacedWhileLoggingIsToldAndTheContactTakenOnceItIsBack) {
    const std::string kinds[] = {"link out of the folder", "folder", "pipe"};
    for (const auto& kind : kinds) {
        LoggerRun r;
        r.contest();
        const std::string before = record("QQ1AA", "2A-ON", "10:00");
        r.records("40-SSB.BND", {before});
        const std::string band = r.m.tmp.file("40-SSB.BND");
        const std::string away = r.m.tmp.path() + "-away.BND";
        std::string refused, entry;
        r.resume().pause(1).then([&] {
            fs::rename(band, away);
            if (kind == "folder") fs::create_directory(band);
            if (kind == "pipe") {
                ASSERT_EQ(::mkfifo(band.c_str(), 0644), 0);
            }
            if (kind == "link out of the folder") fs::create_symlink(away, band);
        });
        r.m.keys.type("QQ7XY\r5aon\r").pause(1).then([&] {
            refused = r.m.row(25);
            entry = r.m.row(11);
            fs::remove(band);
            fs::rename(away, band);
        });
        r.m.keys.enter().pause(1);
        r.run();
        EXPECT_EQ(refused.substr(0, refused.find_last_not_of(' ') + 1),
                  "File replaced: contact NOT logged. Put the file back, ENTER retries, ESC drops")
            << kind;
        EXPECT_NE(entry.find("QQ7XY"), std::string::npos) << kind << ": " << entry;
        EXPECT_FALSE(r.ended_by) << kind;
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat")) << kind;
        EXPECT_EQ(r.band(), before + "QQ7XY   5A-ON    12:00") << kind;
        EXPECT_SCREEN_AT(r.m, 11, 5, "    3") << kind << r.m.dump();
    }
}

// The question may stand for minutes while space is freed: the clock and the time since the
// last contact run on meanwhile, the refused entry stays as it is.
TEST(FullDisk, TheClockRunsOnWhileTheQuestionStands) {
    LoggerRun r;
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
    const std::string band = r.m.tmp.file("40-SSB.BND"), away = band + "-away";
    std::string asked, clock_then, since_then, clock_later, since_later, entry_later;
    r.resume().pause(1).then([&] {
        fs::rename(band, away);
        fs::create_directory(band);
    });
    r.m.keys.type("QQ7XY\r5aon\r").pause(1).then([&] {
        asked = r.m.row(25);
        clock_then = r.m.row(11).substr(19, 8);
        since_then = r.m.row(14).substr(3, 9);
    });
    r.m.keys.pause(5).then([&] {
        clock_later = r.m.row(11).substr(19, 8);
        since_later = r.m.row(14).substr(3, 9);
        entry_later = r.m.row(11);
        fs::remove(band);
        fs::rename(away, band);
    });
    r.m.keys.enter().pause(1);
    r.run();
    EXPECT_EQ(asked.rfind("File replaced: contact NOT logged.", 0), 0u) << asked;
    EXPECT_NE(clock_later, clock_then) << "the clock stood still while the question stood";
    EXPECT_NE(since_later, since_then) << "the time since the last contact stood still";
    EXPECT_NE(entry_later.find("QQ7XY"), std::string::npos) << entry_later;
    EXPECT_NE(entry_later.find("5A-ON"), std::string::npos) << entry_later;
    EXPECT_EQ(r.band(), record("QQ1AA", "2A-ON", "10:00") + "QQ7XY   5A-ON    12:00");
}

// ESC drops the refused contact and row 25 says so at once, with its tone (the key line does
// not flash up between the question and the notice), while the clock runs on.
TEST(FullDisk, TheDroppedNoticeComesAtOnceAndTheClockRunsOn) {
    LoggerRun r;
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
    const std::string band = r.m.tmp.file("40-SSB.BND");
    r.resume().pause(1).then([&] {
        fs::remove(band);
        fs::create_directory(band);
    });
    std::string just_after, clock_then, clock_later, notice_later;
    r.m.keys.type("QQ7XY\r5aon\r").pause(1).key(Key::escape).pause(0.1).then([&] {
        just_after = r.m.row(25);
        clock_then = r.m.row(11).substr(19, 8);
    });
    // The clock runs on while the notice stands.
    r.m.keys.pause(2).then([&] {
        clock_later = r.m.row(11).substr(19, 8);
        notice_later = r.m.row(25);
    });
    r.m.keys.pause(4);
    r.run();
    EXPECT_EQ(just_after, fit("contact dropped: QQ7XY", 80));
    EXPECT_EQ(notice_later, just_after);
    EXPECT_NE(clock_later, clock_then);
}

TEST(FullDisk, EachReasonIsToldPlainlyOnOneRow) {
    struct Case {
        int err;
        const char* lost;
        const char* text;
    };
    const Case cases[] = {
        {EROFS, "contact NOT logged",
         "Read-only disk: contact NOT logged. Make it writable, ENTER retries, ESC drops"},
        {EACCES, "contact NOT logged",
         "No permission: contact NOT logged. Fix its rights, ENTER retries, ESC drops"},
        {EIO, "correction NOT saved",
         "Disk error: correction NOT saved. Check the disk, ENTER retries, ESC drops"},
        {ENOSPC, "PresBand.DAT NOT saved",
         "Disk full: PresBand.DAT NOT saved. Free some space, ENTER retries, ESC drops"},
        {EISDIR, "contact NOT logged",
         "File replaced: contact NOT logged. Put the file back, ENTER retries, ESC drops"},
    };
    for (const auto& c : cases) {
        const std::string text =
            storage_trouble_text(Failure(failure::disk_full, "", c.err), c.lost);
        EXPECT_EQ(text.size(), 80u);
        EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), c.text);
    }
}

}  // namespace
}  // namespace vt::test
