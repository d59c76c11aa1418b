// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real logger on a pseudo-terminal and prints what an operator's laptop pays for it:
// idle CPU share, terminal bytes and updates at the call-sign prompt, key-to-echo latency, a long
// paste, start-up and loading times, peak memory. Figures only; nothing here passes or fails.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef VT_BINARY_DIR
#define VT_BINARY_DIR "build"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secs(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string out;  // everything read so far

    // Reads what is there, waiting at most `ms`; returns the bytes read.
    size_t pump(int ms) {
        pollfd p{fd, POLLIN, 0};
        size_t got = 0;
        if (::poll(&p, 1, ms) > 0) {
            char buf[65536];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                got = static_cast<size_t>(n);
            }
        }
        return got;
    }
    // Waits until `text` appears after `from`; false after `seconds`.
    bool wait_for(const std::string& text, size_t from, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (out.find(text, from) == std::string::npos) {
            if (Clock::now() > end) return false;
            pump(20);
        }
        return true;
    }
    void send(const std::string& keys) {
        if (::write(fd, keys.data(), keys.size()) < 0) std::perror("write");
    }
    // CPU time in seconds: the scheduler's nanosecond count where there is one, else the
    // clock-tick count of /proc/PID/stat.
    double cpu_seconds() const {
        std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
        double ns = 0;
        if (sched >> ns) return ns / 1e9;
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), {});
        size_t close = s.rfind(')');
        std::vector<std::string> fields;
        size_t i = close + 2;
        while (i < s.size()) {
            size_t j = s.find(' ', i);
            if (j == std::string::npos) j = s.size();
            fields.push_back(s.substr(i, j - i));
            i = j + 1;
        }
        long ticks = sysconf(_SC_CLK_TCK);
        return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(ticks);
    }
    long peak_kb() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }
};

Child start(const std::string& program, const std::string& folder, const std::string& rig = "",
            const char* term = "xterm-256color") {
    Child c;
    winsize ws{25, 80, 0, 0};
    c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("TERM", term, 1);
        setenv("VT_SOUND", "off", 1);
        setenv("VT_PRINTER", "none", 1);
        if (!rig.empty()) setenv("VT_RIG", rig.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return c;
}

void stop(Child& c) {
    kill(c.pid, SIGTERM);
    int st = 0;
    for (int i = 0; i < 100 && waitpid(c.pid, &st, WNOHANG) == 0; ++i) c.pump(20);
    close(c.fd);
}

std::string folder_with(int contacts) {
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("vt-bench-" + std::to_string(getpid()) + "-" + std::to_string(contacts)))
                          .string();
    std::filesystem::create_directories(dir);
    auto put = [&](const std::string& name, const std::string& body) {
        std::ofstream(dir + "/" + name, std::ios::binary) << body;
    };
    put("ClubName.DAT", "\"Bench Radio Club\"\r\n");
    put("PresBand.DAT", "\"40-SSB.BND\"\r\n");
    put("StarTime.DAT", "3600\r\n");
    std::string band;
    for (int i = 1; i <= contacts; ++i) {
        char rec[32];
        std::snprintf(rec, sizeof rec, "QQ%-6d5A-ON    12:00", i);
        band.append(rec, 22);
    }
    put("40-SSB.BND", band);
    put("DIR-FILE", "\r\n Volume\r\n Directory of  " + dir + "\r\n\r\n" + "40-SSB    BND" +
                        std::string(9 - std::to_string(band.size()).size(), ' ') +
                        std::to_string(band.size()) + " \r\n 1 File(s)\r\n");
    return dir;
}

// A radio's daemon that takes `delay` to answer each "f" and "m", on a port of 127.0.0.1 of
// its own, one connection at a time, until the program ends.
struct SlowRadio {
    int listener = -1;
    int port = 0;
    explicit SlowRadio(double delay) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("radio socket");
            return;
        }
        port = ntohs(a.sin_port);
        std::thread([l = listener, delay] {
            for (;;) {
                const int c = ::accept(l, nullptr, nullptr);
                if (c < 0) return;
                std::string got;
                char buf[256];
                for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) {
                    got.append(buf, static_cast<size_t>(n));
                    if (got.find("m\n") == std::string::npos) continue;
                    got.clear();
                    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                    const std::string answer = "14250000\nUSB\n2400\n";
                    if (::send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) break;
                }
                ::close(c);
            }
        }).detach();
    }
};

// What an idle stretch at the prompt costs: the program's CPU share, the terminal bytes and
// the updates a second. An update is a burst of output after a quiet moment: each one wakes
// the terminal emulator.
struct Idle {
    double cpu_share = 0, bytes_per_second = 0, updates_per_second = 0;
};
Idle idle_for(Child& c, double seconds) {
    const double cpu0 = c.cpu_seconds();
    const size_t bytes0 = c.out.size();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int updates = 0;
    auto last_output = Clock::now() - std::chrono::seconds(1);
    while (Clock::now() < end) {
        if (c.pump(100) == 0) continue;
        if (Clock::now() - last_output > std::chrono::milliseconds(50)) ++updates;
        last_output = Clock::now();
    }
    Idle i;
    i.cpu_share = (c.cpu_seconds() - cpu0) / seconds * 100.0;
    i.bytes_per_second = static_cast<double>(c.out.size() - bytes0) / seconds;
    i.updates_per_second = updates / seconds;
    return i;
}

// Started in `folder` and answered up to the call-sign prompt, settled there.
bool at_prompt(Child& c) {
    if (!c.wait_for("PRINTER", 0, 10)) return false;
    c.send("\r");
    if (!c.wait_for("clocks", 0, 10)) return false;
    const size_t mark = c.out.size();
    c.send("\r");
    if (!c.wait_for("F1=Help", mark, 10)) return false;
    for (int i = 0; i < 20; ++i) c.pump(50);
    return true;
}

// Hamlib's own daemon with its dummy radio (rigctld -m 1) on a free port of 127.0.0.1, when
// it is installed; ended by its process id.
struct DummyRigctld {
    pid_t pid = -1;
    int port = 0;
    DummyRigctld() {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        if (port == 0) return;
        pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            const std::string p = std::to_string(port);
            execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", p.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // Up once it takes a connection.
        for (int i = 0; i < 50; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool up = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(c);
            int st = 0;
            if (up) return;
            if (waitpid(pid, &st, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        stop();
    }
    bool running() const { return pid > 0; }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
    }
    ~DummyRigctld() { stop(); }
    DummyRigctld(const DummyRigctld&) = delete;
    DummyRigctld& operator=(const DummyRigctld&) = delete;
};

// Key to echo at the call-sign prompt, in ms, sorted: a letter and its rubout, `n` keys.
std::vector<double> echo_times(Child& c, int n) {
    std::vector<double> lat;
    for (int i = 0; i < n; ++i) {
        const bool letter = i % 2 == 0;
        const size_t from = c.out.size();
        const auto k0 = Clock::now();
        c.send(letter ? "A" : "\x7f");
        const std::string want = letter ? "A" : "_";
        while (c.out.find(want, from) == std::string::npos) {
            if (secs(Clock::now() - k0) > 2) break;
            c.pump(5);
        }
        lat.push_back(secs(Clock::now() - k0) * 1000.0);
    }
    std::sort(lat.begin(), lat.end());
    return lat;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program =
        std::filesystem::absolute(argc > 1 ? argv[1] : std::string(VT_BINARY_DIR) + "/VT-COLOR")
            .string();
    signal(SIGPIPE, SIG_IGN);

    // Start-up to the first question, then loading 9,999 contacts to the call-sign prompt.
    std::string big = folder_with(9999);
    auto t0 = Clock::now();
    Child c = start(program, big);
    if (!c.wait_for("PRINTER", 0, 10)) {
        std::fprintf(stderr, "no start-up question from %s\n", program.c_str());
        return 1;
    }
    double to_question = secs(Clock::now() - t0);
    c.send("\r");
    if (!c.wait_for("clocks", 0, 10)) return 1;
    size_t mark = c.out.size();
    auto t1 = Clock::now();
    c.send("\r");
    if (!c.wait_for("F1=Help", mark, 30)) return 1;
    double load = secs(Clock::now() - t1);
    stop(c);
    std::filesystem::remove_all(big);

    // Idle at the prompt, then key to echo.
    std::string small = folder_with(3);
    c = start(program, small);
    at_prompt(c);
    const double idle_seconds = 30;  // a minute's turn of the clock falls in about half the runs
    const Idle idle = idle_for(c, idle_seconds);

    std::vector<double> lat;
    for (int i = 0; i < 1000; ++i) {
        bool letter = i % 2 == 0;
        size_t from = c.out.size();
        auto k0 = Clock::now();
        c.send(letter ? "A" : "\x7f");
        const std::string want = letter ? "A" : "_";
        while (c.out.find(want, from) == std::string::npos) {
            if (secs(Clock::now() - k0) > 2) break;
            c.pump(5);
        }
        lat.push_back(secs(Clock::now() - k0) * 1000.0);
    }
    std::sort(lat.begin(), lat.end());

    // A paste of 10,000 characters into the call-sign field, to its contact on disk. Written
    // in pieces while the output is read, so neither side of the terminal fills up.
    const std::string paste = "QQ7XY" + std::string(9990, 'Z') + "\r5aon\r";
    const std::string band_file = small + "/40-SSB.BND";
    auto p0 = Clock::now();
    for (size_t at = 0; at < paste.size(); at += 256) {
        c.send(paste.substr(at, 256));
        c.pump(0);
    }
    while (std::filesystem::file_size(band_file) < 4 * 22 && secs(Clock::now() - p0) < 300)
        c.pump(5);
    double paste_seconds = secs(Clock::now() - p0);
    long peak = c.peak_kb();
    stop(c);

    // The idle bytes on each kind of terminal, 10 s each.
    std::string by_term;
    for (const char* term : {"xterm-256color", "xterm", "screen", "linux", "vt220"}) {
        c = start(program, small, "", term);
        at_prompt(c);
        const Idle on_term = idle_for(c, 10);
        char figure[64];
        std::snprintf(figure, sizeof figure, " %s %.1f", term, on_term.bytes_per_second);
        by_term += figure;
        stop(c);
    }
    std::filesystem::remove_all(small);

    // The same prompt with a radio whose daemon answers at once: asked twice a second, the
    // same answer each time, nothing on the screen changes.
    SlowRadio prompt_radio(0);
    std::string with_radio = folder_with(3);
    c = start(program, with_radio, "rigctld:127.0.0.1:" + std::to_string(prompt_radio.port));
    at_prompt(c);
    const bool prompt_shown = c.wait_for("14.250 USB", 0, 10);
    for (int i = 0; i < 20; ++i) c.pump(50);
    const Idle radio_idle = idle_for(c, idle_seconds);
    stop(c);

    // And with a daemon that takes 1.2 s for every answer: the keys' echo does not wait for it.
    SlowRadio radio(1.2);
    c = start(program, with_radio, "rigctld:127.0.0.1:" + std::to_string(radio.port));
    at_prompt(c);
    const bool radio_shown = c.wait_for("14.250 USB", 0, 10);
    const Idle slow_idle = idle_for(c, idle_seconds);
    const std::vector<double> radio_lat = echo_times(c, 400);
    stop(c);

    // Hamlib's dummy radio through the real rigctld.
    DummyRigctld dummy;
    Idle dummy_idle;
    bool dummy_shown = false;
    if (dummy.running()) {
        c = start(program, with_radio, "rigctld:127.0.0.1:" + std::to_string(dummy.port));
        at_prompt(c);
        dummy_shown = c.wait_for("145.000 FM", 0, 10);
        for (int i = 0; i < 20; ++i) c.pump(50);
        dummy_idle = idle_for(c, idle_seconds);
        stop(c);
        dummy.stop();
    }
    std::filesystem::remove_all(with_radio);

    std::printf("program                         %s\n", program.c_str());
    std::printf("start to first question         %.3f s\n", to_question);
    std::printf("load 9,999 contacts to prompt   %.3f s (includes the %.2f s opening sweep)\n",
                load, 3.06 / 18.2);
    std::printf("idle CPU at the call prompt     %.3f %% of one core over %.0f s\n", idle.cpu_share,
                idle_seconds);
    std::printf("terminal bytes per idle second  %.1f\n", idle.bytes_per_second);
    std::printf("updates per idle second         %.1f\n", idle.updates_per_second);
    std::printf("idle bytes per second by TERM  %s\n", by_term.c_str());
    std::printf("key to echo, median             %.2f ms (the key click of 0.2 ticks is %.1f ms)\n",
                lat[lat.size() / 2], 0.2 / 18.2 * 1000);
    std::printf("key to echo, 99th percentile    %.2f ms\n", lat[lat.size() * 99 / 100]);
    std::printf("paste of 10,000 characters      %.3f s to the contact on disk\n", paste_seconds);
    std::printf("peak resident memory            %.1f MB\n", peak / 1024.0);
    std::printf("with a radio answering at once  %s\n",
                prompt_shown ? "(its frequency shown)" : "(its frequency NOT shown)");
    std::printf("  idle CPU at the call prompt   %.3f %% of one core over %.0f s\n",
                radio_idle.cpu_share, idle_seconds);
    std::printf("  terminal bytes, updates       %.1f a second, %.1f a second\n",
                radio_idle.bytes_per_second, radio_idle.updates_per_second);
    std::printf("with a radio answering in 1.2 s %s\n",
                radio_shown ? "(its frequency shown)" : "(its frequency NOT shown)");
    std::printf("  idle CPU at the call prompt   %.3f %% of one core over %.0f s\n",
                slow_idle.cpu_share, idle_seconds);
    std::printf("  terminal bytes, updates       %.1f a second, %.1f a second\n",
                slow_idle.bytes_per_second, slow_idle.updates_per_second);
    std::printf("  key to echo, median           %.2f ms\n", radio_lat[radio_lat.size() / 2]);
    std::printf("  key to echo, 99th percentile  %.2f ms\n",
                radio_lat[radio_lat.size() * 99 / 100]);
    if (dummy_shown) {
        std::printf("with rigctld -m 1 (dummy radio)\n");
        std::printf("  idle CPU at the call prompt   %.3f %% of one core over %.0f s\n",
                    dummy_idle.cpu_share, idle_seconds);
        std::printf("  terminal bytes, updates       %.1f a second, %.1f a second\n",
                    dummy_idle.bytes_per_second, dummy_idle.updates_per_second);
    } else {
        std::printf("with rigctld -m 1                %s\n",
                    dummy.port == 0 ? "(no free port)" : "(not installed, or nothing shown)");
    }
    return 0;
}
