// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_rig.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/fd_io.h"

namespace vt {
namespace {

// Reads the VT_RIG setting and builds from it a radio reached over TCP without holding up the
// caller. parse_rig_setting fills a RigSetting, from which make_rig gives null, an UnusableRig
// carrying the problem text, or a TcpRig. A TcpRig owns a TcpLink and the RigctldRig that drives
// it: connect() is called again while it gives waiting, and once it gives done, send() and
// receive() use the same fd_. A host name is resolved on a detached thread that shares only a
// Lookup with the link.
bool numeric_port(std::string_view p) {
    if (p.empty() || p.size() > 5) return false;
    long n = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 65535;
}

// A host name resolved on a thread of its own: a resolver that hangs (no network on the
// field) holds up nothing. The answer is taken when it has come.
struct Lookup {
    std::mutex m;
    bool done = false;
    // Owned here until address() takes it and leaves null behind; the destructor frees an answer
    // that nobody took.
    addrinfo* result = nullptr;
    ~Lookup() {
        if (result) ::freeaddrinfo(result);
    }
};

// AF_UNSPEC asks for IPv4 and IPv6 alike; SOCK_STREAM keeps an address from being listed once per
// socket type.
addrinfo hints(int flags) {
    addrinfo h{};
    h.ai_family = AF_UNSPEC;
    h.ai_socktype = SOCK_STREAM;
    h.ai_flags = flags;
    return h;
}

class TcpLink final : public RigLink {
  public:
    TcpLink(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}
    ~TcpLink() override { close(); }
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Each address of the host in turn (a name may give ::1 before 127.0.0.1, and the daemon
    // listen on one of them only), until one connects or all have failed.
    Step connect() override {
        // An open fd_ means an earlier call began a connect to candidate_: its outcome is judged
        // first, and only a failure moves on to the next address.
        if (fd_ >= 0) {
            const Step s = connected();
            if (s != Step::failed) return s;
            close();
            candidate_ = candidate_ ? candidate_->ai_next : nullptr;
            if (!candidate_) return Step::failed;
        } else {
            addrinfo* first = address();
            if (!first) return lookup_ ? Step::waiting : Step::failed;
            candidate_ = first;
        }
        for (; candidate_; candidate_ = candidate_->ai_next) {
            const addrinfo* ai = candidate_;
            fd_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           ai->ai_protocol);
            if (fd_ < 0) continue;
            if (::connect(fd_, ai->ai_addr, ai->ai_addrlen) == 0) return Step::done;
            // After either error the kernel goes on connecting by itself; fd_ stays open and the
            // next call polls it.
            if (errno == EINPROGRESS || errno == EINTR) return Step::waiting;
            close();
        }
        return Step::failed;
    }

    Step send(std::string_view bytes) override {
        // A full send buffer or a short send counts as failed, so no rest is kept to send later.
        // MSG_NOSIGNAL turns a connection closed by the peer into an error instead of a SIGPIPE.
        const ssize_t n = retrying(
            [&] { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
        return n == static_cast<ssize_t>(bytes.size()) ? Step::done : Step::failed;
    }

    long receive(char* buf, long size) override {
        const ssize_t n =
            retrying([&] { return ::recv(fd_, buf, static_cast<size_t>(size), MSG_DONTWAIT); });
        // The meaning of 0 changes here: recv() gives 0 when the peer has closed, which becomes
        // -1, while 0 to the caller means nothing has come yet.
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        // The -1 makes a second close() harmless and tells connect() to start again from the first
        // address. A lookup under way is left alone, and a later connect() can still take its
        // answer.
        fd_ = -1;
    }

  private:
    Step connected() {
        pollfd p{fd_, POLLOUT, 0};
        // The zero timeout only looks. A socket turns writable when its connect ends, well or
        // badly, so SO_ERROR below has to tell which.
        if (::poll(&p, 1, 0) <= 0) return Step::waiting;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return Step::failed;
        return Step::done;
    }

    // The address to connect to: a numeric one at once, a name once its lookup has come
    // (null until then, and with the lookup cleared when it found nothing).
    addrinfo* address() {
        if (!numeric_) {
            // With these flags getaddrinfo only converts text and asks no resolver, so it can run
            // on the caller's thread. A host name fails here and goes to start_lookup(). Once
            // numeric_ is set it is kept, and reconnects use the same list.
            const addrinfo h = hints(AI_NUMERICHOST | AI_NUMERICSERV);
            addrinfo* found = nullptr;
            if (::getaddrinfo(host_.c_str(), port_.c_str(), &h, &found) == 0) {
                numeric_.reset(found, ::freeaddrinfo);
            } else if (!lookup_) {
                start_lookup();
                return nullptr;
            }
        }
        if (numeric_) return numeric_.get();
        std::lock_guard<std::mutex> g(lookup_->m);
        if (!lookup_->done) return nullptr;
        addrinfo* r = lookup_->result;
        if (!r) {
            lookup_.reset();  // looked up again at the next try
            return nullptr;
        }
        lookup_->result = nullptr;
        numeric_.reset(r, ::freeaddrinfo);
        lookup_.reset();
        return numeric_.get();
    }

    void start_lookup() {
        lookup_ = std::make_shared<Lookup>();
        // The thread gets copies of the strings and its own share of the Lookup, nothing of this
        // object, because it may still be running when the link is gone.
        std::thread([l = lookup_, host = host_, port = port_] {
            const addrinfo h = hints(AI_NUMERICSERV);
            addrinfo* found = nullptr;
            if (::getaddrinfo(host.c_str(), port.c_str(), &h, &found) != 0) found = nullptr;
            // Locked only after the resolver has returned, so address() does not wait for a slow
            // lookup. A null result with done set means the name was not found.
            std::lock_guard<std::mutex> g(l->m);
            l->result = found;
            l->done = true;
        }).detach();
    }

    std::string host_, port_;
    int fd_ = -1;
    const addrinfo* candidate_ = nullptr;  // the address being tried, in numeric_
    std::shared_ptr<addrinfo> numeric_;
    std::shared_ptr<Lookup> lookup_;
};

// A setting that names no radio that can be asked: never answers.
class UnusableRig final : public Rig {
  public:
    explicit UnusableRig(std::string problem) : problem_(std::move(problem)) {}
    // Told but not answering, the same pair RigctldRig sets after a failure.
    RigReading read() override { return RigReading{true, false, 0, {}}; }
    std::string setting_problem() const override { return problem_; }

  private:
    std::string problem_;
};

class TcpRig final : public Rig {
  public:
    TcpRig(const RigSetting& s, Clock& clock, bool am_apart)
        : link_(s.host, s.port), rig_(link_, clock, am_apart) {}
    RigReading read() override { return rig_.read(); }
    bool am_apart() const override { return rig_.am_apart(); }

  private:
    // Declared before rig_, which refers to it and may close it in its destructor: members are
    // destroyed in reverse order, so the link outlives its user.
    TcpLink link_;
    RigctldRig rig_;
};

}  // namespace

RigSetting parse_rig_setting(std::string_view text) {
    RigSetting s;
    if (text.empty() || text == "none") return s;
    // Set before the checks, so that a malformed setting still gives a rig that can report its
    // problem, not null as for "none".
    s.wanted = true;
    constexpr std::string_view daemon = "rigctld";
    if (text.substr(0, daemon.size()) != daemon ||
        (text.size() > daemon.size() && text[daemon.size()] != ':')) {
        s.problem = "VT_RIG is rigctld or rigctld:HOST:PORT";
        return s;
    }
    if (text == daemon) return s;
    std::string_view rest = text.substr(daemon.size() + 1);
    std::string_view host = rest, port = "4532";
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            s.problem = "VT_RIG's IPv6 address lacks its \"]\"";
            return s;
        }
        // "[::1]:4533" has its bracket at 4, so the host is the 3 characters "::1" and the port
        // what follows the colon, "4533". With nothing after the bracket the default port stays.
        host = rest.substr(1, close - 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                s.problem = "VT_RIG is rigctld:HOST:PORT";
                return s;
            }
            port = after.substr(1);
        }
    } else if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        // Split at the first colon: a bare "::1" leaves the host empty and "fe80::1" leaves the
        // port ":1", so both are refused below.
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || !numeric_port(port)) {
        s.problem = "VT_RIG is rigctld:HOST:PORT, PORT a number up to 65535";
        return s;
    }
    s.host = std::string(host);
    s.port = std::string(port);
    return s;
}

std::unique_ptr<Rig> make_rig(const RigSetting& s, Clock& clock, bool am_apart) {
    if (!s.wanted) return nullptr;
    if (!s.problem.empty()) return std::make_unique<UnusableRig>(s.problem);
    return std::make_unique<TcpRig>(s, clock, am_apart);
}

std::unique_ptr<Rig> make_rig_from_environment(Clock& clock) {
    const char* setting = std::getenv("VT_RIG");
    // Only the exact word "apart" turns this on; unset or any other value leaves it off.
    const char* am = std::getenv("VT_RIG_AM");
    return make_rig(parse_rig_setting(setting ? setting : ""), clock,
                    am && std::string_view(am) == "apart");
}

}  // namespace vt
