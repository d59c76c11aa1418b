// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/syncthing.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/fd_io.h"

namespace vt {

namespace {

// Drives a Syncthing instance from outside, through its command line, its REST interface and the
// lock on its database. Each command goes through run, which forks the program and collects its
// output and exit status; cli adds the home option on the way, and the query methods pick values
// out of the printed JSON with json_value. rest_get first asks the command line for the address
// and API key, then speaks plain HTTP over its own socket. stop and start both watch the database
// lock, so that one instance has ended before the next opens the same folder.
double now_s() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void sleep_s(double s) {
    // The fraction has to be split off because tv_nsec must stay below one second: 0.5 gives 0 s
    // and 500000000 ns, 2.25 gives 2 s and 250000000 ns.
    timespec t{static_cast<time_t>(s),
               static_cast<long>((s - static_cast<double>(static_cast<time_t>(s))) * 1e9)};
    // On a signal nanosleep writes the time left back into t, so the next round sleeps the
    // remainder and not the whole span again.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The pointers lead into the strings of `words`, so that vector must outlive the result and must
// not grow or change afterwards. exec needs the closing null pointer to find the end.
std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Syncthing::Syncthing(std::string home) : home_(std::move(home)) {}

// An empty home_ adds no option and leaves the choice of folder to Syncthing itself.
std::vector<std::string> Syncthing::home_args() const {
    if (home_.empty()) return {};
    return {"--home=" + home_};
}

// Reads both pipes in one poll loop, since a child that fills one pipe while the other is being
// read would block for good. The status is the child's exit code, or -1 when it ran out of time or
// was ended by a signal; a failed pipe or fork returns the result as it was constructed.
CommandResult Syncthing::run(const std::vector<std::string>& args, double timeout_s) const {
    CommandResult r;
    int out[2], err[2];
    // Close-on-exec drops the original pipe ends in the child at exec, while the dup2 copies on 1
    // and 2 stay open. The parent closes its own write ends after the fork, or it would not see
    // end of file.
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    std::vector<std::string> words{"syncthing"};
    words.insert(words.end(), args.begin(), args.end());
    // Built before the fork, so that the child has nothing left to allocate and only makes system
    // calls until exec.
    auto argv = argv_of(words);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        int null = ::open("/dev/null", O_RDONLY);
        // With /dev/null as its input, a command that tries to read gets end of file at once and
        // does not wait on the terminal.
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
        // The added millisecond keeps a remainder such as 0.0004 s from becoming a timeout of 0,
        // which would spin until the deadline.
        const int n = ::poll(fds, 2, static_cast<int>(left * 1000) + 1);
        if (n <= 0) continue;  // interrupted too: the time left is reckoned again
        for (auto& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = read_retrying(p.fd, buf, sizeof buf);
            if (got <= 0) {
                ::close(p.fd);
                // poll skips entries with a negative descriptor, so a finished pipe stays in the
                // array without being reported again. The closing loop below relies on the same
                // mark to avoid a second close.
                p.fd = -1;
                --open_fds;
            } else {
                (p.fd == fds[0].fd ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    for (auto& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    // The kill must come before the wait, which would otherwise last as long as the unanswering
    // child does.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    waitpid_retrying(pid, &status);
    r.status = timed_out ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (timed_out)
        r.err += "syncthing did not answer within " + std::to_string(int(timeout_s)) + " s";
    return r;
}

CommandResult Syncthing::cli(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"cli"};
    // The home option goes between "cli" and the subcommand, so callers pass just the subcommand
    // and its words.
    for (auto& h : home_args()) all.push_back(h);
    all.insert(all.end(), args.begin(), args.end());
    return run(all);
}

// A program that cannot be executed makes the child exit with 127, so a missing syncthing shows up
// here as a status other than 0.
bool Syncthing::installed() const {
    return run({"--version"}, 10).status == 0;
}

// Exit status 0 is not enough: the reply must also hold the "myID" key, which shows that an
// instance really answered.
bool Syncthing::running() const {
    CommandResult r = cli({"show", "system"});
    return r.status == 0 && r.out.find("\"myID\"") != std::string::npos;
}

// A given home wins, then the answer remembered in folder_, and then Syncthing is asked. The
// answer is kept because database_held calls this in polling loops, where a new process each time
// would be costly.
std::string Syncthing::folder() const {
    if (!home_.empty()) return home_;
    if (!folder_.empty()) return folder_;
    // Its own default, as it tells it: the folder of "Configuration file:".
    CommandResult r = run({"serve", "--paths"}, 10);
    const std::string key = "Configuration file:";
    if (size_t at = r.out.find(key); r.status == 0 && at != std::string::npos) {
        size_t from = r.out.find_first_not_of(" \t\r\n", at + key.size());
        size_t end = from == std::string::npos ? from : r.out.find_first_of("\r\n", from);
        if (from != std::string::npos) {
            std::string file = r.out.substr(from, end == std::string::npos ? end : end - from);
            // Cuts the file name off: "/home/u/st/config.xml" gives "/home/u/st". A path without a
            // slash, or with its only slash in front, is not taken, and the fallback below
            // applies.
            if (size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0)
                folder_ = file.substr(0, slash);
        }
    }
    if (folder_.empty()) {
        // An XDG_CONFIG_HOME that is set but empty counts as unset.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        folder_ = config && *config ? std::string(config) + "/syncthing"
                                    : std::string(home ? home : "") + "/.config/syncthing";
    }
    return folder_;
}

bool Syncthing::database_held() const {
    // Its database takes an exclusive flock on LOCK for as long as the instance lives.
    const std::string lock = folder() + "/index-v0.14.0.db/LOCK";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // The lock is tried without waiting. EWOULDBLOCK means that another open file holds it; other
    // errors count as not held, as does a LOCK file that cannot be opened.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // and with it any lock taken here
    return held;
}

// The command returns before the instance has ended, hence the wait for the lock. True means that
// the shutdown request was accepted, even if the lock is still held when wait_s runs out.
bool Syncthing::stop(double wait_s) const {
    if (cli({"operations", "shutdown"}).status != 0) return false;
    const double deadline = now_s() + wait_s;
    while (database_held() && now_s() < deadline) sleep_s(0.1);
    return true;
}

std::optional<std::string> Syncthing::start(double wait_s) const {
    // Its first start makes its keys and settings; no default folder, only the club's. Its
    // log is kept in its own folder, so that an error can name where to look.
    std::vector<std::string> serve{"syncthing",    "serve",        "--no-browser",
                                   "--no-restart", "--no-upgrade", "--no-default-folder"};
    for (auto& h : home_args()) serve.push_back(h);
    const std::string dir = folder();
    // Creates the folder one level at a time, "/home", "/home/u" and so on, with the full path
    // last, when find returns npos. Levels that exist make mkdir fail harmlessly.
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        ::mkdir(dir.substr(0, at).c_str(), 0700);
        if (at == std::string::npos) break;
    }
    serve.push_back("--logfile=" + log_file());
    // One that is still ending holds the database: a second would exit at once.
    for (const double until = now_s() + 10; database_held() && now_s() < until;) sleep_s(0.1);
    // Must follow the last push_back, because growing the vector may move the strings that argv
    // points into.
    auto argv = argv_of(serve);
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("cannot start syncthing: ") + std::strerror(errno);
    if (pid == 0) {
        // Detached twice over: its own session, no terminal, and not this program's child,
        // so it keeps running after vt-club ends and after the terminal is closed.
        ::setsid();
        // The middle process exits at once, which hands the one that becomes syncthing over to the
        // system to be reaped.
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
    // Collects the middle process, so no zombie is left. Its status says nothing about syncthing,
    // which is why the loop below asks running().
    waitpid_retrying(pid, &status);
    const double deadline = now_s() + wait_s;
    while (now_s() < deadline) {
        if (running()) return std::nullopt;
        sleep_s(0.5);
    }
    return "syncthing was started but does not answer; see its log, " + log_file();
}

std::string Syncthing::device_id() const {
    CommandResult r = cli({"show", "system"});
    return r.status == 0 ? json_value(r.out, "myID") : std::string();
}

// A device id: eight groups of seven letters and digits joined by hyphens.
static bool looks_like_device_id(const std::string& s) {
    // Eight groups of seven make 56 characters, plus seven hyphens, 63 in all. The hyphens sit at
    // indexes 7, 15 and so on up to 55, where i % 8 is 7.
    if (s.size() != 63) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i % 8 == 7 ? c != '-' : !((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')))
            return false;
    }
    return true;
}

Syncthing::Listening Syncthing::listening() const {
    // The addresses it listens on are the keys of "connectionServiceStatus", as
    // "tcp://0.0.0.0:22000"; "default" in its settings is that one.
    Listening l;
    CommandResult r = cli({"show", "system"});
    if (r.status != 0) return l;
    for (size_t at = r.out.find("\"tcp://"); at != std::string::npos;
         at = r.out.find("\"tcp://", at + 1)) {
        const size_t end = r.out.find('"', at + 1);
        if (end == std::string::npos) break;
        const std::string address = r.out.substr(at + 7, end - at - 7);
        const size_t colon = address.rfind(':');
        const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
        if (port <= 0 || port >= 65536) continue;
        l.host = address.substr(0, colon);
        if (l.host.size() > 1 && l.host.front() == '[')
            l.host = l.host.substr(1, l.host.size() - 2);
        l.port = port;
        return l;
    }
    return l;
}

std::vector<Syncthing::Link> Syncthing::connections() const {
    std::vector<Link> out;
    CommandResult r = cli({"show", "connections"});
    if (r.status != 0) return out;
    // Each device is a key of the "connections" object: "ID": { ... "connected": true ... }
    for (size_t at = r.out.find("\": {"); at != std::string::npos;
         at = r.out.find("\": {", at + 1)) {
        // `at` stands on the closing quote of a key, so the nearest quote before it opens that
        // key. Keys of other objects, such as "connections" itself, fail the id check.
        const size_t open = r.out.rfind('"', at - 1);
        if (open == std::string::npos) continue;
        std::string key = r.out.substr(open + 1, at - open - 1);
        if (!looks_like_device_id(key)) continue;
        Link l;
        l.device = key;
        // Searching from `at` makes the first match the one in this device's own object, past
        // those of earlier devices.
        l.connected = json_value(r.out, "connected", at) == "true";
        l.in_bytes = std::atoll(json_value(r.out, "inBytesTotal", at).c_str());
        out.push_back(l);
    }
    return out;
}

namespace {

// A connected socket to HOST:PORT within `timeout_s`, or -1.
int connect_to(const std::string& host, const std::string& port, double timeout_s) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded. On failure the loop goes on to the next address found.
        if (errno == EINPROGRESS && ::poll(&p, 1, static_cast<int>(timeout_s * 1000)) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            break;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

// The trimmed standard output of a command that printed one value.
std::string one_line(const CommandResult& r) {
    if (r.status != 0) return {};
    std::string v = r.out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
    // Output of more than one line is not a single value and counts as none, like a failed
    // command.
    return v.find('\n') == std::string::npos ? v : std::string();
}

}  // namespace

std::optional<std::string> Syncthing::rest_get(const std::string& path) const {
    const std::string address = one_line(cli({"config", "gui", "raw-address", "get"}));
    const std::string key = one_line(cli({"config", "gui", "apikey", "get"}));
    const size_t colon = address.rfind(':');
    if (address.empty() || key.empty() || colon == std::string::npos) return std::nullopt;
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    // Takes the brackets off an IPv6 host, which getaddrinfo expects bare: "[::]:8384" gives
    // "[::]", then "::", and below "::1".
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    // Listening on every address: this machine's own is one of them.
    if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    const int fd = connect_to(host, port, 5);
    if (fd < 0) return std::nullopt;
    // HTTP/1.0 with "Connection: close" lets the end of the connection mark the end of the reply,
    // so no chunked body has to be decoded.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + address +
                                "\r\nX-API-Key: " + key + "\r\nConnection: close\r\n\r\n";
    std::string reply;
    // The socket is non-blocking, so a partial send is possible; it counts as failure and no reply
    // is read. MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that
    // would end the program.
    bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size());
    const double deadline = now_s() + 10;
    while (sent && now_s() < deadline && reply.size() < (1u << 20)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[4096];
        const ssize_t got = read_retrying(fd, buf, sizeof buf);
        if (got <= 0) break;
        reply.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    const size_t body = reply.find("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the status code starts at index 9. The length is tested first because
    // compare throws when its start lies past the end of the string.
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12 || reply.compare(9, 3, "200") != 0 ||
        body == std::string::npos)
        return std::nullopt;
    return reply.substr(body + 4);
}

// Answers in steps and returns early with what is known so far: a failed query leaves `arrived` as
// Arrival sets it. The first other device with a usable sequence is named in `from`, and the rest
// are not asked.
Syncthing::Arrival Syncthing::folder_arrival(const std::string& folder_id) const {
    Arrival a;
    const std::string me = device_id();
    CommandResult shared = cli({"config", "folders", folder_id, "devices", "list"});
    if (shared.status != 0) return a;
    std::vector<std::string> others;
    for (size_t at = 0; at < shared.out.size();) {
        size_t end = shared.out.find('\n', at);
        if (end == std::string::npos) end = shared.out.size();
        std::string id = shared.out.substr(at, end - at);
        while (!id.empty() && (id.back() == '\r' || id.back() == ' ')) id.pop_back();
        if (looks_like_device_id(id) && id != me) others.push_back(id);
        at = end + 1;
    }
    a.shared_with_others = !others.empty();
    if (others.empty()) return a;
    // Nothing still to fetch here...
    auto local = rest_get("/rest/db/status?folder=" + folder_id);
    if (!local || json_value(*local, "state") != "idle" ||
        json_value(*local, "needTotalItems") != "0")
        return a;
    // ...and the index of at least one other device has come (its sequence is past 0).
    for (const auto& id : others) {
        auto c = rest_get("/rest/db/completion?folder=" + folder_id + "&device=" + id);
        if (!c) continue;
        const std::string seq = json_value(*c, "sequence");
        if (!seq.empty() && seq != "0") {
            a.arrived = true;
            a.from = id;
            return a;
        }
    }
    return a;
}

// Scans text and does not parse it: takes the first quoted `key` at or after `from`, at whatever
// depth, so callers choose `from` to land in the right object. A missing key gives an empty
// string, the same as an empty value.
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
    // Numbers and literals end at a comma, brace or line end and come back as text:
    // `"needTotalItems": 0,` gives "0", which is why callers compare with strings.
    size_t end = json.find_first_of(",}\r\n", at);
    std::string v = json.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

}  // namespace vt
