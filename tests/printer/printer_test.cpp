// SPDX-License-Identifier: GPL-3.0-or-later
// The real printer backends against real files, pipes and a recording print command.
#include "printer/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/failure.h"
#include "gtest/gtest.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

using test::TempDir;

using test::failure_code;

// Reads a named pipe until every writer has gone, as a printer that takes everything.
class PipeReader {
  public:
    explicit PipeReader(std::string path)
        : thread_([this, path] {
              int fd = ::open(path.c_str(), O_RDONLY);
              if (fd < 0) return;
              char buf[512];
              ssize_t n;
              while ((n = ::read(fd, buf, sizeof buf)) > 0) got_.append(buf, n);
              ::close(fd);
          }) {}
    // Waits for the writer to close, then gives what arrived.
    std::string finish() {
        thread_.join();
        return got_;
    }

  private:
    std::string got_;
    std::thread thread_;
};

std::string make_fifo(const TempDir& tmp) {
    std::string path = tmp.file("lp");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

TEST(DevicePrinter, PipeThatNobodyReadsIsATimeOut) {
    TempDir tmp;
    DevicePrinter p(make_fifo(tmp), 0.2);
    EXPECT_EQ(failure_code([&] { p.print("QQ1AB"); }), failure::device_timeout);
    EXPECT_EQ(p.column(), 1);  // nothing counted as printed
}

TEST(DevicePrinter, LinesArriveAtAPipeThatIsRead) {
    TempDir tmp;
    std::string path = make_fifo(tmp);
    PipeReader reader(path);
    {
        DevicePrinter p(path, 20);
        p.tab_to(5);
        p.print("QQ1AB");
        p.line_end();
        p.form_feed();
    }
    EXPECT_EQ(reader.finish(), "    QQ1AB\r\n\f");
}

// The program's wait as a test sees it: each call counted, then `step` run.
struct StepWaiter final : PrinterWaiter {
    std::function<void(int fd, short events)> step = [](int, short) {};
    int calls = 0;
    void printer_wait(int fd, short events, int) override {
        ++calls;
        step(fd, events);
    }
};

struct KeyLeft {};  // what a function key that goes elsewhere throws

TEST(DevicePrinter, ItemCutShortIsFinishedWhenSentAgain) {
    // Cut short by the time-out, or by a key that leaves the printer's wait.
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "a key" : "the time-out");
        TempDir tmp;
        std::string path = make_fifo(tmp);
        // A reader that holds the pipe open but reads only when told, with the smallest buffer.
        int rd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(rd, 0);
        int capacity = ::fcntl(rd, F_SETPIPE_SZ, 4096);
        ASSERT_GT(capacity, 0);
        std::string item(capacity + 1000, 'x');
        item.back() = 'y';

        DevicePrinter p(path, 0.2);
        auto waiter = std::make_shared<StepWaiter>();
        short waited_for = 0;
        waiter->step = [&](int, short events) {
            waited_for = events;
            throw KeyLeft{};
        };
        if (by_key) {
            p.set_waiter(waiter);
            EXPECT_THROW(p.print(item), KeyLeft);
            EXPECT_EQ(waited_for, POLLOUT);  // the wait ends as soon as the device takes more
        } else {
            EXPECT_EQ(failure_code([&] { p.print(item); }), failure::device_timeout);
        }
        std::string got(capacity * 2, '\0');
        ssize_t first = ::read(rd, got.data(), got.size());
        ASSERT_EQ(first, capacity);
        p.set_waiter({});
        p.print(item);
        ssize_t rest = ::read(rd, got.data() + first, got.size() - first);
        ASSERT_GT(rest, 0);
        got.resize(first + rest);
        ::close(rd);
        EXPECT_EQ(got, item);  // the part that went out is not printed twice
    }
}

// A device nobody reads is waited for in the program's wait, up to the time-out. A key served
// meanwhile cannot start another item: the one under way owns the printer.
TEST(DevicePrinter, WaitsInTheProgramsWaitAndTakesNoItemMeanwhile) {
    TempDir tmp;
    DevicePrinter p(make_fifo(tmp), 0.3);
    auto waiter = std::make_shared<StepWaiter>();
    int nested = -1;
    waiter->step = [&](int fd, short) {
        EXPECT_EQ(fd, -1);  // not open yet: nothing to watch, a step of time
        EXPECT_TRUE(p.waiting());
        p.flush();
        p.discard();
        nested = failure_code([&] { p.print("QQ2CD"); });
        ::poll(nullptr, 0, 20);
    };
    p.set_waiter(waiter);
    EXPECT_EQ(failure_code([&] { p.print("QQ1AB"); }), failure::device_timeout);
    EXPECT_GT(waiter->calls, 3);
    EXPECT_EQ(nested, failure::device_timeout);
    EXPECT_FALSE(p.waiting());
}

TEST(DevicePrinter, DeviceWithoutSpaceIsOutOfPaper) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    DevicePrinter p("/dev/full", 0.2);
    EXPECT_EQ(failure_code([&] { p.line_end(); }), failure::out_of_paper);
}

TEST(FilePrinter, WorkSheetIsAppendedWithFormFeeds) {
    TempDir tmp;
    tmp.write("sheet.txt", "earlier\r\n");
    {
        FilePrinter p(tmp.file("sheet.txt"));
        p.tab_to(11);
        p.print("   1");
        p.line_end();
        p.form_feed();
        p.flush();
    }
    EXPECT_EQ(tmp.read("sheet.txt"), "earlier\r\n             1\r\n\f");
}

// A target that can never take the work sheet is a time-out at once, told with the target and
// the reason; a full disk is out of paper, to be mended and tried again.
TEST(FilePrinter, TargetsThatCannotTakeTheSheetAreToldWithTheReason) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("folder"));
    struct Case {
        std::string path;
        int code;
        std::string what;
    } cases[] = {
        {tmp.file("missing/sheet.txt"), failure::device_timeout, ": no such folder"},
        {tmp.file("folder"), failure::device_timeout, ": is a folder"},
        {"/dev/full", failure::out_of_paper, ": disk full"},
    };
    for (const auto& c : cases) {
        if (c.path == "/dev/full" && ::access("/dev/full", W_OK) != 0) continue;
        FilePrinter p(c.path);
        try {
            p.print("x");
            ADD_FAILURE() << c.path << " took the sheet";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code, c.code) << c.path;
            EXPECT_EQ(std::string(f.what()), "file:" + c.path + c.what);
            EXPECT_NE(f.sys_errno, 0) << c.path;
        }
        EXPECT_EQ(p.column(), 1);
    }
}

// A print command that keeps each job it is given as job1, job2, ... and fails while the file
// "broken" exists.
class SpoolFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        script_ = tmp_.file("record-job");
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "[ -e \"$1/broken\" ] && exit 3\n"
                                  "n=$(ls \"$1\" | grep -c '^job')\n"
                                  "cat > \"$1/job$((n + 1))\"\n";
        ::chmod(script_.c_str(), 0755);
    }
    SpoolPrinter printer(double timeout = 10) {
        return SpoolPrinter({script_, tmp_.path()}, timeout);
    }
    int jobs() const {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(tmp_.path()))
            if (e.path().filename().string().rfind("job", 0) == 0) ++n;
        return n;
    }
    TempDir tmp_;
    std::string script_;
};

TEST_F(SpoolFixture, EachPageIsOneJobAndTheLastGoesAtFlush) {
    SpoolPrinter p = printer();
    p.line_end();
    p.flush();
    EXPECT_EQ(jobs(), 0);  // blank paper is no job
    p.print("page one");
    p.line_end();
    p.form_feed();
    p.line_end();
    EXPECT_EQ(jobs(), 0);  // the line end after a form feed may still be all there is
    p.print("page two");
    EXPECT_EQ(jobs(), 1);
    p.form_feed();
    p.line_end();
    p.flush();
    p.flush();  // nothing held: no empty job
    ASSERT_EQ(jobs(), 2);
    EXPECT_EQ(tmp_.read("job1"), "page one\r\n\f");
    // The last page's job holds everything to the end: no job of one line end, no sheet more.
    EXPECT_EQ(tmp_.read("job2"), "\r\npage two\f\r\n");
    p.print("begun");
    p.flush();
    ASSERT_EQ(jobs(), 3);
    EXPECT_EQ(tmp_.read("job3"), "begun");
}

TEST_F(SpoolFixture, FailingCommandIsAFaultAndThePageIsKeptForTheRetry) {
    SpoolPrinter p = printer();
    p.print("page one");
    p.form_feed();
    tmp_.write("broken", "");
    EXPECT_EQ(failure_code([&] { p.print("page two"); }), failure::device_fault);
    EXPECT_EQ(p.held_page(), "page one\f");
    EXPECT_EQ(failure_code([&] { p.flush(); }), failure::device_fault);
    std::filesystem::remove(tmp_.file("broken"));
    p.print("page two");
    p.flush();
    ASSERT_EQ(jobs(), 2);
    EXPECT_EQ(tmp_.read("job1"), "page one\f");
    EXPECT_EQ(tmp_.read("job2"), "page two");
}

TEST_F(SpoolFixture, CommandThatCannotStartDropsThePageOrNeverEnds) {
    // A command that is not there never will be: a time-out at once.
    SpoolPrinter missing({tmp_.file("no-such-command")});
    missing.print("x");
    EXPECT_EQ(failure_code([&] { missing.flush(); }), failure::device_timeout);

    // Ends without reading a page larger than the pipe holds: a fault, and no signal ends us.
    SpoolPrinter drops({"true"});
    drops.print(std::string(200000, 'x'));
    EXPECT_EQ(failure_code([&] { drops.flush(); }), failure::device_fault);

    SpoolPrinter hangs({"sleep", "30"}, 0.2);
    hangs.print("x");
    EXPECT_EQ(failure_code([&] { hangs.flush(); }), failure::device_timeout);
}

// A key that leaves while the print command runs: the command is ended and collected (no
// process is left behind), and the page stays held for the next try.
TEST_F(SpoolFixture, KeyThatLeavesTheWaitEndsTheCommandAndKeepsThePage) {
    const std::string pid_file = tmp_.file("pid");
    SpoolPrinter p({"sh", "-c", "echo $$ > " + pid_file + "; exec sleep 30"});
    auto waiter = std::make_shared<StepWaiter>();
    waiter->step = [&](int, short) {
        if (std::filesystem::exists(pid_file) && !tmp_.read("pid").empty()) throw KeyLeft{};
        ::poll(nullptr, 0, 10);
    };
    p.set_waiter(waiter);
    p.print("page");
    EXPECT_THROW(p.flush(), KeyLeft);
    const pid_t pid = std::stoi(tmp_.read("pid"));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(p.held_page(), "page");
}

TEST(PrinterSettings, EachFormNamesItsPrinter) {
    TempDir tmp;
    std::string sheet = tmp.file("sheet.txt");
    auto file = make_printer("file:" + sheet);
    file->print("QQ1AB");
    file->flush();
    EXPECT_EQ(tmp.read("sheet.txt"), "QQ1AB");

    EXPECT_NE(dynamic_cast<DevicePrinter*>(make_printer("device:/dev/usb/lp0").get()), nullptr);
    EXPECT_NE(dynamic_cast<SpoolPrinter*>(make_printer("spool:lp -d office").get()), nullptr);
    for (const char* none : {"none", "spool:", "device:", "file:", "lp0", "printer:x"}) {
        auto p = make_printer(none);
        EXPECT_EQ(failure_code([&] { p->print("x"); }), failure::device_timeout) << none;
        // Only "none" is meant: every other form is told, on one screen row.
        const std::string problem = p->setting_problem();
        EXPECT_EQ(problem.empty(), std::string(none) == "none") << none;
        EXPECT_LE(problem.size(), 80u) << none;
    }
    const std::string long_one =
        make_printer("/dev/usb/lp0\x1b]0;x" + std::string(40, 'y'))->setting_problem();
    EXPECT_EQ(long_one.find('\x1b'), std::string::npos);
    EXPECT_LE(long_one.size(), 80u);
    EXPECT_EQ(long_one.rfind("VT_PRINTER=/dev/usb/lp0?", 0), 0u) << long_one;
}

TEST(PrinterSettings, CommandWordsAreSplitAsGiven) {
    using W = std::vector<std::string>;
    EXPECT_EQ(split_command_words("lp -d office"), (W{"lp", "-d", "office"}));
    EXPECT_EQ(split_command_words("  lpr\t-P  hall "), (W{"lpr", "-P", "hall"}));
    EXPECT_EQ(split_command_words("lp 'a b'"), (W{"lp", "'a", "b'"}));  // no shell quoting
    EXPECT_EQ(split_command_words("   "), W{});
}

}  // namespace
}  // namespace vt
