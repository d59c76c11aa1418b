// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/wsjtx_bridge.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <ostream>

#include "base/failure.h"
#include "export/band_mode.h"
#include "logfiles/folder_lock.h"
#include "logfiles/log_files.h"

namespace vt::wsjtx {

namespace {

// The lock's holder as a logger refused in the folder names it.
const char* const program_name = "vt-club wsjtx";
// A refused write is tried again this often, until it goes through or the bridge is ended.
constexpr int retry_ms = 2000;
// How long "QSO Logged" waits for its "Logged ADIF" (WSJT-X sends them together), and how long
// after one half the other counts as its own.
constexpr long long hold_ms = 1000, pair_ms = 3000;

long long monotonic_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A call as sent, for telling the two halves of one contact: upper case, blanks dropped.
std::string call_key(std::string_view call) {
    std::string k;
    for (char c : call)
        if (c != ' ') k += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return k;
}

std::string trimmed_field(const std::string& s) {
    std::string t = s;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

bool digital_band_file_of(std::string_view name, const std::string& band_name) {
    auto bm = parse_band_mode(name);
    return bm && bm->mode.group == ModeGroup::digital && bm->band.adif == band_name;
}

volatile std::sig_atomic_t stop_signal = 0;
extern "C" void on_stop(int sig) {
    stop_signal = sig;
}

struct Listen {
    in_addr address{};
    int port = 2237;
    std::string text = "127.0.0.1:2237";
};

std::optional<Listen> parse_listen(const std::string& s) {
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return std::nullopt;
    Listen l;
    if (::inet_pton(AF_INET, s.substr(0, colon).c_str(), &l.address) != 1) return std::nullopt;
    const std::string p = s.substr(colon + 1);
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    l.port = std::stoi(p);
    if (l.port < 1 || l.port > 65535) return std::nullopt;
    l.text = s;
    return l;
}

bool is_multicast(const in_addr& a) {
    return IN_MULTICAST(ntohl(a.s_addr));
}

// The socket bound to the address; for a group, joined on every interface that is up, so
// WSJT-X reaches it whichever interface it sends on. Gives the reason on failure.
int open_socket(const Listen& l, std::string& why) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return -1;
    }
    const bool group = is_multicast(l.address);
    if (group) {
        // A group is there to be shared with the other programs that listen to WSJT-X.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(l.port));
    sa.sin_addr = l.address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        why = "cannot listen on " + l.text + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (group) {
        int joined = 0;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) == 0) {
            for (ifaddrs* i = list; i; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
                    continue;
                ip_mreq m{};
                m.imr_multiaddr = l.address;
                m.imr_interface = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
                if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0) ++joined;
            }
            ::freeifaddrs(list);
        }
        if (joined == 0) {
            ip_mreq m{};
            m.imr_multiaddr = l.address;
            m.imr_interface.s_addr = htonl(INADDR_ANY);
            if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
                why = "cannot join the group " + l.text + ": " + std::strerror(errno);
                ::close(fd);
                return -1;
            }
        }
    }
    return fd;
}

std::string sender_text(const sockaddr_in& from) {
    char buf[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(from.sin_port));
}

}  // namespace

Bridge::Bridge(ContestDir dir, std::unique_ptr<Club> club)
    : dir_(std::move(dir)), club_(std::move(club)) {}

std::string Bridge::band_file_for(const Contact& c) const {
    // The folder's own digital file of the band, whatever its spelling; else the club's;
    // else the usual name.
    std::string usual = c.band + "-DIG.BND";
    std::vector<std::string> own;
    for (const auto& n : dir_.names_with_extension("BND"))
        if (is_band_file_name(n) && digital_band_file_of(n, c.band_name)) own.push_back(n);
    for (const auto& n : own)
        if (iequals(n, usual)) return n;
    if (!own.empty()) return own.front();
    if (club_)
        for (const auto& [n, count] : club_->counts())
            if (count > 0 && is_band_file_name(n) && digital_band_file_of(n, c.band_name)) return n;
    return usual;
}

bool Bridge::first_of_club() const {
    for (const auto& n : dir_.names_with_extension("BND"))
        if (is_band_file_name(n) && dir_.size(n) >= record_size) return false;
    for (const auto& [n, count] : club_->counts())
        if (count > 0) return false;
    return true;
}

Bridge::Result Bridge::log(const Contact& c) {
    Result r;
    try {
        if (club_) club_->refresh();
        const std::string file = band_file_for(c);
        r.band_mode = file.substr(0, file.size() - 4);
        const std::string call = fit(c.call, call_width);
        std::string dup;
        {
            BandFile band(dir_, file);
            const int n = band.record_count();
            for (int i = 1; i <= n; ++i) {
                const ContactRecord rec = band.read_record(i);
                if (rec.call != call) continue;
                // Both messages of one contact carry the same end time.
                if (rec.time == c.time && trimmed_field(rec.section) == c.exchange) {
                    r.kind = Result::Kind::same_again;
                    return r;
                }
                if (dup.empty())
                    dup = "duplicate of " +
                          (club_ ? printable(club_->station()) + " " : std::string()) + "#" +
                          std::to_string(i);
            }
            if (dup.empty() && club_) {
                // Another station's file of this band, whichever spelling it has.
                std::vector<std::string> names{file};
                for (const auto& [name, count] : club_->counts())
                    if (!iequals(name, file) && digital_band_file_of(name, c.band_name))
                        names.push_back(name);
                for (const auto& name : names)
                    if (auto hit = club_->find(name, call)) {
                        dup = "duplicate of " + printable(hit->station) + " #" +
                              std::to_string(hit->number);
                        break;
                    }
            }
            if (n >= max_contacts) {
                r.kind = Result::Kind::refused;
                r.line = c.call + " not logged: " + file.substr(0, file.size() - 4) + " holds " +
                         std::to_string(n) + " contacts, the most a band file takes";
                return r;
            }
            const bool first_of_event = n == 0 && club_ && first_of_club();
            const int number = band.append_record(make_record(c.call, c.exchange, c.time));
            band.close();
            // The club's start, for its projection, as a logger sets it by the first contact of
            // the event; best effort: the contact is written.
            if (first_of_event && !dir_.exists(start_time_file)) {
                try {
                    write_state_number(dir_, start_time_file, c.seconds_of_day);
                } catch (const std::exception&) {
                }
            }
            std::string name = file.substr(0, file.size() - 4);
            r.kind = Result::Kind::logged;
            r.line = name + "  #" + std::to_string(number) + "  " + c.call + "  " + c.exchange +
                     "  " + c.time + (dup.empty() ? "" : "  " + dup);
        }
    } catch (const Failure& f) {
        r.kind = Result::Kind::failed;
        r.line = failure_detail(f);
    } catch (const std::exception& e) {
        r.kind = Result::Kind::failed;
        r.line = e.what();
    }
    return r;
}

std::string bridge_help() {
    return R"(Usage: vt-club wsjtx DIR [--listen ADDRESS:PORT]
Logs the contacts WSJT-X logs into the station or contest folder DIR, as the
logger writes its own: each into the band file of its band and the digital mode
(20-DIG.BND), so the other stations of a club refuse them as duplicates and
count them. One line per contact logged, one per message refused with its
reason. Runs until interrupted (Ctrl-C).

In WSJT-X: File, Settings, Reporting, UDP Server: the address and port the
bridge listens on (127.0.0.1 and 2237 are the defaults of both). Settings,
Advanced, Special operating activity: ARRL Field Day, with your class and
section: WSJT-X then supplies the exchange.

Options:
  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:2237, loopback
                         only); a multicast address (224.0.0.1:2237) joins that
                         group
  -h, --help             show this help

Exit status: 0 ended by Ctrl-C or SIGTERM; 1 it could not start, or a contact
could not be written by then (each named on standard error); 2 a wrong command
line.
)";
}

int run_bridge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto usage = [&](const std::string& why) {
        err << "vt-club: " << why << "\nTry 'vt-club wsjtx --help' for more information.\n";
        return 2;
    };
    std::string dir_arg;
    Listen listen;
    (void)::inet_pton(AF_INET, "127.0.0.1", &listen.address);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << bridge_help();
            return out.flush() ? 0 : 1;
        }
        std::string value;
        if (a == "--listen") {
            if (i + 1 >= args.size())
                return usage("--listen needs ADDRESS:PORT, as 127.0.0.1:2237");
            value = args[++i];
        } else if (a.rfind("--listen=", 0) == 0) {
            value = a.substr(9);
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option " + printable(a));
        } else if (dir_arg.empty()) {
            dir_arg = a;
            continue;
        } else {
            return usage("one folder only: " + printable(a));
        }
        auto l = parse_listen(value);
        if (!l)
            return usage("--listen " + printable(value) +
                         " is no IPv4 ADDRESS:PORT, as 127.0.0.1:2237");
        listen = *l;
    }
    if (dir_arg.empty())
        return usage("wsjtx needs the contest or station folder: vt-club wsjtx DIR");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir_arg, ec)) {
        err << "vt-club: " << printable(dir_arg) << " is no folder\n";
        return 1;
    }
    const std::string path = std::filesystem::absolute(dir_arg, ec).lexically_normal().string();
    const ContestDir dir(path);

    // The club folder holds the stations' folders, never a log of its own.
    if (dir.exists(club_marker_file)) {
        err << "vt-club: " << printable(path, 200)
            << " is the club folder: give the station's folder, as " << printable(path, 200)
            << "/FT8 (vt-club init " << printable(path, 200) << " --station FT8 makes it)\n";
        return 1;
    }
    // As the logger starts in a folder: another laptop's station is refused before anything is
    // written into it, then the folder's lock, then the station claimed for this laptop.
    auto club = Club::of(path);
    const std::string me = machine_identity();
    std::optional<StationClaim> claim = club ? read_station_claim(dir) : std::nullopt;
    if (claim && claim->machine != me) {
        err << "vt-club: station folder " << printable(claim->station) << " belongs to laptop "
            << printable(claim->machine) << "; this laptop is " << printable(me) << "\n";
        return 1;
    }
    FolderLock lock;
    if (auto holder = lock.acquire(path, program_name)) {
        if (holder->in_use)
            err << "vt-club: this contest folder is in use by " << printable(holder->text, 200)
                << "\n";
        else
            err << "vt-club: the folder's lock cannot be taken: " << printable(holder->text, 200)
                << "\n";
        return 1;
    }
    if (club && !claim) {
        try {
            dir.replace(station_file, station_claim_text({club->station(), me}));
        } catch (const std::exception& e) {
            err << "vt-club: " << station_file << " not saved: " << e.what() << "\n";
            return 1;
        }
    }

    // Signals only end the wait: blocked but while waiting, so none is missed between checks.
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    sigset_t stops, waiting;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stops, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);

    std::string why;
    const int fd = open_socket(listen, why);
    if (fd < 0) {
        err << "vt-club: " << why << "\n";
        return 1;
    }
    const std::string station = club ? " (station " + club->station() + ")" : "";
    Bridge bridge(dir, std::move(club));
    out << "Listening for WSJT-X on " << listen.text << ", logging into " << printable(path, 200)
        << station << ". Ctrl-C ends.\n"
        << std::flush;

    std::deque<Contact> pending;  // refused by the disk, in the order they came
    std::string told;             // the disk's refusal last said
    // WSJT-X sends each contact twice, "QSO Logged" and then "Logged ADIF": one line for both.
    // The first is held a moment for the second, and the one that can be used is; a refusal
    // of a message whose other half has spoken already says nothing more.
    struct Arrival {
        Decoded d;
        std::string from;
        long long at_ms = 0;
    };
    std::optional<Arrival> held;
    std::string last_call;  // the contact last settled, and when
    long long last_at_ms = -pair_ms;

    auto take = [&](const Contact& c) {
        if (!pending.empty()) {
            pending.push_back(c);
            return;
        }
        const Bridge::Result r = bridge.log(c);
        if (r.kind == Bridge::Result::Kind::logged || r.kind == Bridge::Result::Kind::refused) {
            out << r.line << "\n" << std::flush;
        } else if (r.kind == Bridge::Result::Kind::failed) {
            out << c.call << " on " << r.band_mode << " NOT logged yet: " << printable(r.line, 200)
                << " (trying again every " << retry_ms / 1000 << " s)\n"
                << std::flush;
            told = r.line;
            pending.push_back(c);
        }
    };
    auto settle = [&](const Arrival& a) {
        const std::string key = call_key(a.d.call);
        if (a.d.kind == Decoded::Kind::refused && !key.empty() && key == last_call &&
            a.at_ms - last_at_ms < pair_ms)
            return;  // the other half of a contact settled already
        if (a.d.kind == Decoded::Kind::contact)
            take(a.d.contact);
        else
            out << "refused from " << a.from << ": " << a.d.reason << "\n" << std::flush;
        last_call = key;
        last_at_ms = a.at_ms;
    };
    auto arrive = [&](Arrival a) {
        const bool halves = held && a.d.type == logged_adif && !a.d.call.empty() &&
                            call_key(a.d.call) == call_key(held->d.call);
        if (held && !halves && a.d.kind != Decoded::Kind::ignored) {
            settle(*held);
            held.reset();
        }
        if (a.d.kind == Decoded::Kind::ignored) return;
        if (halves) {
            const Arrival five = std::move(*held);
            held.reset();
            const bool use_five =
                a.d.kind != Decoded::Kind::contact && five.d.kind == Decoded::Kind::contact;
            settle(use_five ? five : a);
            return;
        }
        if (a.d.type == qso_logged && !a.d.call.empty()) {
            held = std::move(a);
            return;
        }
        settle(a);
    };

    std::string buf(65536, '\0');
    int status = 0;
    while (!stop_signal) {
        pollfd p{fd, POLLIN, 0};
        // While a contact waits for the disk, the socket's queue keeps the rest in order.
        long long wait_ms = pending.empty() ? -1 : retry_ms;
        if (held) {
            const long long left = std::max(0LL, held->at_ms + hold_ms - monotonic_ms());
            wait_ms = wait_ms < 0 ? left : std::min(wait_ms, left);
        }
        const timespec wait{static_cast<time_t>(wait_ms / 1000),
                            static_cast<long>(wait_ms % 1000 * 1000000)};
        const int rc = ::ppoll(pending.empty() ? &p : nullptr, pending.empty() ? 1 : 0,
                               wait_ms < 0 ? nullptr : &wait, &waiting);
        if (rc < 0 && errno != EINTR) {
            err << "vt-club: " << std::strerror(errno) << "\n";
            status = 1;
            break;
        }
        if (stop_signal) break;
        if (held && monotonic_ms() >= held->at_ms + hold_ms) {
            const Arrival alone = std::move(*held);
            held.reset();
            settle(alone);
        }
        if (!pending.empty()) {
            while (!pending.empty()) {
                const Bridge::Result r = bridge.log(pending.front());
                if (r.kind == Bridge::Result::Kind::failed) {
                    if (r.line != told) {
                        out << pending.front().call << " on " << r.band_mode
                            << " NOT logged yet: " << printable(r.line, 200) << "\n"
                            << std::flush;
                        told = r.line;
                    }
                    break;
                }
                if (r.kind != Bridge::Result::Kind::same_again) out << r.line << "\n" << std::flush;
                pending.pop_front();
                told.clear();
            }
            continue;
        }
        if (rc <= 0 || !(p.revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) continue;
        const size_t size = static_cast<size_t>(n);
        Arrival a;
        a.from = sender_text(from);
        a.at_ms = monotonic_ms();
        if (size > buf.size()) {
            // A datagram larger than the buffer comes cut: its size alone refuses it.
            a.d.kind = Decoded::Kind::refused;
            a.d.reason = "message of " + std::to_string(size) + " bytes is too long";
        } else {
            a.d = decode(std::string_view(buf.data(), size), std::time(nullptr));
        }
        arrive(std::move(a));
    }
    // A contact WSJT-X has logged is written before the end.
    if (held) settle(*held);
    ::close(fd);
    if (!pending.empty()) {
        // What the operator must log by hand: each contact whole, where it belongs.
        for (const auto& c : pending)
            err << "vt-club: NOT logged: " << c.call << " " << c.exchange << " " << c.time << " on "
                << c.band_name << " digital (" << printable(told, 200) << ")\n";
        return 1;
    }
    out << "Ended.\n" << std::flush;
    return status;
}

}  // namespace vt::wsjtx
