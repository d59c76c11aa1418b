// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/board_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "club/board_figures.h"
#include "club/board_page.h"
#include "export/shown_text.h"

namespace vt {

namespace {

// A bounded pool of workers serves every client; a connection serves one request, so a page
// left open on a phone holds a worker only while it asks. There are enough for the idle
// connections browsers open ahead of need (each held until it speaks or times out), and
// connections beyond the queue wait in the kernel's backlog rather than in the board's memory.
constexpr size_t worker_threads = 32;
// Counts only the connections that wait for a worker; those being served come on top, so up to 128
// + 32 = 160 are held at once.
constexpr size_t queued_connections = 128;
constexpr time_t io_timeout_seconds = 3;
constexpr size_t request_body_limit = 4096;

// The server hands each connection to enqueue() and the workers take them in order of arrival. One
// mutex guards the queue and the shutdown flag; ready_ wakes workers when there is a job, room_
// wakes the caller of enqueue() when there is space.
class BoundedPool : public httplib::TaskQueue {
  public:
    BoundedPool(size_t threads, size_t limit) : limit_(limit) {
        // Started in the constructor's body, when the members declared after threads_ are built
        // too: work() uses the mutex and the queue at once.
        for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Blocks the accepting thread while the queue is full, which is what leaves further
        // connections in the backlog. Testing shutdown_ as well lets a caller stuck here go on
        // when the pool closes.
        room_.wait(lock, [&] { return jobs_.size() < limit_ || shutdown_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            // The flag is set under the mutex so that a worker between testing its condition and
            // falling asleep cannot miss the wake-up. The lock is let go before the joins, since
            // the workers need it to leave.
            std::lock_guard<std::mutex> lock(mutex_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (auto& t : threads_) t.join();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                // Woken with nothing queued means shutdown. Jobs still queued at shutdown are run
                // first, so a worker leaves only once the queue is empty.
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                room_.notify_one();
            }
            // Run outside the lock: a slow client holds up its own worker, not the queue.
            fn();
        }
    }
    const size_t limit_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    bool shutdown_ = false;
};

// The quotes belong to the ETag syntax. The tag depends on the body alone, so figures read again
// but unchanged keep their tag. std::hash need only agree within one run of the program: after a
// restart a client may have to fetch the same figures once more.
std::string etag_of(const std::string& body) {
    return "\"" + std::to_string(std::hash<std::string>{}(body)) + "\"";
}

}  // namespace

// Shared by the request handlers, which run on the pool's threads: the mutex guards the reader,
// current, club and taken.
struct BoardServer::Impl {
    Impl(const std::string& folder, std::chrono::milliseconds refresh)
        : reader(folder), refresh_interval(refresh) {}

    // The figures, read again when they are older than the refresh interval; one client's
    // request reads for all that ask meanwhile.
    struct Snapshot {
        std::string json, etag, page;
    };
    // The lock is held through the reading, so clients that ask meanwhile wait and then find the
    // new figures. The pointer returned keeps its snapshot alive after a later request has
    // replaced current.
    std::shared_ptr<const Snapshot> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        // At 250 ms, two phones asking 100 ms apart share one reading. The age counts from before
        // the reading began: when that takes 100 ms, the next is due 150 ms after it ended. The
        // steady clock keeps this right when the laptop's clock is set.
        if (!current || now - taken >= refresh_interval) {
            const BoardFigures f = reader.refresh(std::time(nullptr));
            auto next = std::make_shared<Snapshot>();
            next->json = board_json(f);
            next->etag = etag_of(next->json);
            // The page depends on the club's name alone and is built again only when that changes.
            // The test of current matters on the first call, when club is still empty and would
            // equal an empty name.
            next->page = current && club == f.club ? current->page : board_page(f.club);
            // Replaced only once the new snapshot is complete: a reading that throws leaves the
            // old state, and the next request tries again.
            club = f.club;
            current = std::move(next);
            taken = now;
        }
        return current;
    }

    BoardReader reader;
    // How old the figures may be when asked for: the page asks every 0.75 s.
    const std::chrono::milliseconds refresh_interval;
    std::mutex mutex;
    std::shared_ptr<const Snapshot> current;
    std::string club;
    std::chrono::steady_clock::time_point taken;
    // Declared last, so destroyed first, while the state its handlers use still exists.
    httplib::Server server;
};

BoardServer::BoardServer(const std::string& folder, std::chrono::milliseconds refresh)
    : impl_(std::make_unique<Impl>(folder, refresh)) {
    auto& s = impl_->server;
    s.new_task_queue = [] { return new BoundedPool(worker_threads, queued_connections); };
    // Reused at once after a restart, but never shared with a board already listening there
    // (the library's default lets two share a port and split its clients between them).
    s.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The pool's sizes count on this: the connection closes after one answer, and a client's next
    // request queues anew.
    s.set_keep_alive_max_count(1);
    // A response is written in pieces: without this each would wait for the last one's ACK.
    s.set_tcp_nodelay(true);
    s.set_read_timeout(io_timeout_seconds, 0);
    s.set_write_timeout(io_timeout_seconds, 0);
    s.set_payload_max_length(request_body_limit);
    s.set_default_headers({{"Content-Security-Policy", board_content_policy()},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Referrer-Policy", "no-referrer"},
                           {"X-Frame-Options", "DENY"}});
    // Read-only: nothing but GET and HEAD, whatever the path.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Unhandled passes the request on to the routes below; the library serves HEAD through the
        // GET routes.
        if (req.method == "GET" || req.method == "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        // The error handler below leaves this text as it is, because the body is not empty.
        res.set_content("405 only GET and HEAD here\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        auto snap = impl_->snapshot();
        res.set_header("Cache-Control", "no-cache");
        res.set_content(snap->page, "text/html; charset=utf-8");
    });
    s.Get("/club.json", [this](const httplib::Request& req, httplib::Response& res) {
        // Held for the whole request, so the tag and the figures come from one reading even when
        // another request refreshes in between.
        auto snap = impl_->snapshot();
        res.set_header("Cache-Control", "no-cache");
        res.set_header("ETag", snap->etag);
        // An unchanged board costs a polling page only headers. Without the header the value is
        // empty and never equals a tag, which has at least its quotes.
        if (req.get_header_value("If-None-Match") == snap->etag) {
            res.status = 304;
            return;
        }
        res.set_content(snap->json, "application/json; charset=utf-8");
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Keeps the texts set for 405 and 500; other errors get a line with their number, such as
        // "413".
        if (!res.body.empty()) return;
        const std::string text = res.status == 404
                                     ? "404 no such page: the board has / and /club.json\n"
                                     : std::to_string(res.status) + "\n";
        res.set_content(text, "text/plain; charset=utf-8");
    });
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
            res.status = 500;
            res.set_content("500 the board could not read the club folder\n",
                            "text/plain; charset=utf-8");
        });
}

// Does not wait for a run() in another thread: that must have returned before the object goes.
BoardServer::~BoardServer() {
    stop();
}

int BoardServer::bind(const std::string& host, int port) {
    // The library gives the chosen port in one case and only success or failure in the other; both
    // become a port, or -1 for failure.
    int bound = port == 0 ? impl_->server.bind_to_any_port(host)
                          : (impl_->server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    return bound;
}

void BoardServer::run() {
    // Blocks the caller, and uses the socket that bind() opened, so bind() must have succeeded
    // first.
    impl_->server.listen_after_bind();
}

void BoardServer::stop() {
    if (impl_) impl_->server.stop();
}

namespace {

struct ListenAddress {
    std::string host;
    int port = 8073;
};

std::optional<ListenAddress> parse_listen(const std::string& text) {
    // The last colon parts the port, since an IPv6 address has colons of its own: "[::1]:8073"
    // gives "::1" and 8073. ":8073", with no address, is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    ListenAddress a;
    a.host = text.substr(0, colon);
    if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']')
        a.host = a.host.substr(1, a.host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // With at most five digits and nothing else, std::stoi cannot throw; 65536 to 99999 still get
    // through and are refused below.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    a.port = std::stoi(port);
    if (a.port > 65535) return std::nullopt;
    in6_addr v6{};
    in_addr v4{};
    // Numeric addresses only: a name such as "localhost" is refused, not looked up.
    if (inet_pton(AF_INET, a.host.c_str(), &v4) != 1 &&
        inet_pton(AF_INET6, a.host.c_str(), &v6) != 1)
        return std::nullopt;
    return a;
}

std::string url(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

// This laptop's addresses on its networks, for a board open to all of them.
std::vector<std::string> own_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // A failure gives an empty list: the board still runs, only the hints of where to open it are
    // missing.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char buf[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) continue;
        if (std::string(buf).rfind("127.", 0) == 0) continue;
        out.push_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace

std::string board_help() {
    // The default address and port stand here as text and again in run_board(): change them
    // together.
    return R"(Usage: vt-club board DIR [--listen ADDRESS:PORT]
Serves the club's scoreboard over HTTP, read-only, for phones and a big screen
on the field's network: DIR is a club folder, a station folder or a contest
folder of its own. It prints the address to open and runs until interrupted
(Ctrl-C). The page at / shows the club's contacts and points, the projection,
each station's contacts per band-mode, contacts per hour, the rates and the last
contacts; /?kiosk=1 is the page for a screen in the tent; /club.json gives its
figures. Nothing is fetched from outside, nothing of the folder is written.

Options:
  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8073, this laptop
                         only; 0.0.0.0:8073 for the field's network; port 0 any
                         free port)
  -h, --help             show this help

Exit status: 0 ended by Ctrl-C or SIGTERM; 1 it could not start (the reason on
standard error); 2 a wrong command line.
)";
}

int run_board(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto usage = [&](const std::string& why) {
        err << "vt-club: " << why << "\nTry 'vt-club board --help' for more information.\n";
        return 2;
    };
    std::string dir;
    ListenAddress listen{"127.0.0.1", 8073};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << board_help();
            // Help that could not be written, as to a full disk, gives 1.
            return out.flush() ? 0 : 1;
        }
        std::string value;
        if (a == "--listen") {
            if (i + 1 >= args.size()) return usage("--listen needs ADDRESS:PORT, as 0.0.0.0:8073");
            value = args[++i];
        } else if (a.rfind("--listen=", 0) == 0) {
            value = a.substr(9);
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option for board: " + shown(a));
        } else if (dir.empty()) {
            dir = a;
            // A folder skips the parsing below, which is for the value of --listen.
            continue;
        } else {
            return usage("board serves one folder");
        }
        auto parsed = parse_listen(value);
        if (!parsed)
            return usage(
                "--listen needs ADDRESS:PORT with a numeric address, as 127.0.0.1:8073 or "
                "0.0.0.0:8073");
        // A later --listen replaces an earlier one.
        listen = *parsed;
    }
    if (dir.empty())
        return usage("board needs the club folder: vt-club board DIR [--listen ADDRESS:PORT]");
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "vt-club: " << dir << " is no folder\n";
        return 1;
    }

    // The signals end the board through one thread that waits for them; every other thread
    // has them blocked.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // Ended by them even when started with them ignored (a background job of a script).
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // Done before the server or the waiter starts a thread, because a new thread inherits its
    // creator's mask. A signal that comes early stays pending until the waiter takes it.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    BoardServer server(dir);
    int port = 0;
    try {
        port = server.bind(listen.host, listen.port);
    } catch (const std::exception& e) {
        err << "vt-club: " << e.what() << "\n";
        return 1;
    }
    // These mean every interface and are no address to open, so the loopback address is shown
    // instead.
    const bool everywhere = listen.host == "0.0.0.0" || listen.host == "::";
    out << "The club board of " << dir << " is at "
        << url(everywhere ? "127.0.0.1" : listen.host, port) << "\n";
    if (everywhere)
        for (const auto& a : own_addresses())
            out << "On the field's network open " << url(a, port) << "\n";
    // Flushed because run() blocks next, and the address must be seen even when the output goes to
    // a pipe.
    out << "Ctrl-C ends it.\n" << std::flush;

    std::mutex m;
    bool done = false;
    std::thread waiter([&] {
        const timespec tick{0, 200L * 1000 * 1000};
        bool ending_now = false;
        for (;;) {
            siginfo_t info{};
            // Gives up after 200 ms without a signal, so that the loop also notices done when the
            // server ended by itself.
            const int sig = sigtimedwait(&ending, &info, &tick);
            std::lock_guard<std::mutex> lock(m);
            if (done) return;
            // Taking a signal uses it up and later rounds only time out, so the flag remembers it
            // and stop() is repeated every 200 ms.
            if (sig == SIGINT || sig == SIGTERM) ending_now = true;
            // Again until it ends: a signal before the server listens would find nothing to stop.
            if (ending_now) server.stop();
        }
    });
    server.run();
    {
        // Under the same lock as the waiter's test of done and its stop(): once done is set,
        // stop() is not called again.
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    // The waiter refers to this function's locals, the server among them, so it must have ended
    // before they go.
    waiter.join();
    out << "The club board has ended.\n";
    return 0;
}

}  // namespace vt
