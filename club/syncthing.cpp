#include "club/syncthing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vt {

namespace {

double now_s() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void sleep_s(double s) {
    timespec t{static_cast<time_t>(s),
               static_cast<long>((s - static_cast<double>(static_cast<time_t>(s))) * 1e9)};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Syncthing::Syncthing(std::string home) : home_(std::move(home)) {}

std::vector<std::string> Syncthing::home_args() const {
    if (home_.empty()) return {};
    return {"--home=" + home_};
}

CommandResult Syncthing::run(const std::vector<std::string>& args, double timeout_s) const {
    CommandResult r;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    std::vector<std::string> words{"syncthing"};
    words.insert(words.end(), args.begin(), args.end());
    auto argv = argv_of(words);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::execvp("syncthing", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    const double deadline = now_s() + timeout_s;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    bool timed_out = false;
    while (open_fds > 0) {
        const double left = deadline - now_s();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        int n = ::poll(fds, 2, static_cast<int>(left * 1000) + 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        for (auto& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = ::read(p.fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open_fds;
            } else {
                (p.fd == fds[0].fd ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    for (auto& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = timed_out ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (timed_out)
        r.err += "syncthing did not answer within " + std::to_string(int(timeout_s)) + " s";
    return r;
}

CommandResult Syncthing::cli(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"cli"};
    for (auto& h : home_args()) all.push_back(h);
    all.insert(all.end(), args.begin(), args.end());
    return run(all);
}

bool Syncthing::installed() const {
    return run({"--version"}, 10).status == 0;
}

bool Syncthing::running() const {
    CommandResult r = cli({"show", "system"});
    return r.status == 0 && r.out.find("\"myID\"") != std::string::npos;
}

std::optional<std::string> Syncthing::start(double wait_s) const {
    // Its first start makes its keys and settings; no default folder, only the club's.
    std::vector<std::string> serve{"syncthing",    "serve",        "--no-browser",
                                   "--no-restart", "--no-upgrade", "--no-default-folder"};
    for (auto& h : home_args()) serve.push_back(h);
    if (!home_.empty()) {
        ::mkdir(home_.c_str(), 0700);
        serve.push_back("--logfile=" + home_ + "/syncthing.log");
    }
    auto argv = argv_of(serve);
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("cannot start syncthing: ") + std::strerror(errno);
    if (pid == 0) {
        // Detached twice over: its own session, no terminal, and not this program's child,
        // so it keeps running after vt-club ends and after the terminal is closed.
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execvp("syncthing", argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double deadline = now_s() + wait_s;
    while (now_s() < deadline) {
        if (running()) return std::nullopt;
        sleep_s(0.5);
    }
    return std::string("syncthing was started but does not answer; see its log") +
           (home_.empty() ? std::string() : " in " + home_ + "/syncthing.log");
}

std::string Syncthing::device_id() const {
    CommandResult r = cli({"show", "system"});
    return r.status == 0 ? json_value(r.out, "myID") : std::string();
}

// A device id: eight groups of seven letters and digits joined by hyphens.
static bool looks_like_device_id(const std::string& s) {
    if (s.size() != 63) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i % 8 == 7 ? c != '-' : !((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')))
            return false;
    }
    return true;
}

std::vector<std::pair<std::string, bool>> Syncthing::connections() const {
    std::vector<std::pair<std::string, bool>> out;
    CommandResult r = cli({"show", "connections"});
    if (r.status != 0) return out;
    // Each device is a key of the "connections" object: "ID": { ... "connected": true ... }
    for (size_t at = r.out.find("\": {"); at != std::string::npos;
         at = r.out.find("\": {", at + 1)) {
        const size_t open = r.out.rfind('"', at - 1);
        if (open == std::string::npos) continue;
        std::string key = r.out.substr(open + 1, at - open - 1);
        if (looks_like_device_id(key))
            out.emplace_back(key, json_value(r.out, "connected", at) == "true");
    }
    return out;
}

std::string json_value(const std::string& json, const std::string& key, size_t from) {
    const std::string quoted = "\"" + key + "\"";
    size_t at = json.find(quoted, from);
    if (at == std::string::npos) return {};
    at = json.find(':', at + quoted.size());
    if (at == std::string::npos) return {};
    at = json.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos) return {};
    if (json[at] == '"') {
        size_t end = json.find('"', at + 1);
        return end == std::string::npos ? std::string() : json.substr(at + 1, end - at - 1);
    }
    size_t end = json.find_first_of(",}\r\n", at);
    std::string v = json.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

}  // namespace vt
