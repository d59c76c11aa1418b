// SPDX-License-Identifier: GPL-3.0-or-later
// vt-club: sets a club of stations up on Syncthing and tells how it stands.
#include "club/club_tool.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "base/version.h"
#include "club/club.h"
#include "club/syncthing.h"
#include "export/shown_text.h"
#include "logfiles/club_layout.h"
#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"

namespace vt {

namespace fs = std::filesystem;

namespace {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that is wrong as typed: told with the way to the help, status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What Syncthing must not carry between laptops: the running logger's lock, the temporary
// files of a replace, the sort program's own listing, and CLUB.DAT, which each laptop writes
// for itself (two writers of one file would be a conflict).
const char* const ignore_lines[] = {"CLUB.DAT", ".vt-lock", ".*.tmp", "DIR-FILE.DAT"};

// A laptop is silent once nothing has come from it for this long.
constexpr std::time_t silent_after_s = 60;

// ---- files that came from other laptops: read within a bound, never through a link, never
// waiting on a FIFO or a device

struct Replica {
    enum State { missing, read, too_large, not_a_file, unreadable } state = missing;
    std::string text;          // when read
    std::string what;          // what it is instead of a file, or why it cannot be read
    long long size = 0;        // its size, as it stands
    std::time_t arrived = 0;   // when it was last written here (this laptop's clock)
    std::time_t modified = 0;  // its modification time, as its own laptop set it
};

std::string kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "not a regular file";
}

// `limit` bytes at most are read; a larger file is too large and nothing of it is read.
Replica read_replica(const std::string& path, size_t limit, bool whole = true) {
    Replica r;
    struct stat sb {};
    if (::lstat(path.c_str(), &sb) != 0) {
        if (errno != ENOENT) {
            r.state = Replica::unreadable;
            r.what = reason(errno);
        }
        return r;
    }
    if (S_ISLNK(sb.st_mode)) {
        char target[512];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        r.state = Replica::not_a_file;
        r.what = "a symbolic link" +
                 (n > 0 ? " to " + shown(std::string_view(target, static_cast<size_t>(n))) : "");
        return r;
    }
    if (!S_ISREG(sb.st_mode)) {
        r.state = Replica::not_a_file;
        r.what = kind_of(sb.st_mode);
        return r;
    }
    r.size = sb.st_size;
    r.arrived = sb.st_ctime;
    r.modified = sb.st_mtime;
    if (static_cast<unsigned long long>(sb.st_size) > limit) {
        r.state = Replica::too_large;
        return r;
    }
    r.state = Replica::read;
    if (!whole) return r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        r.state = Replica::unreadable;
        r.what = reason(errno);
        if (fd >= 0) ::close(fd);
        return r;
    }
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            r.state = Replica::unreadable;
            r.what = reason(errno);
            break;
        }
        if (got == 0) break;
        r.text.append(buf, static_cast<size_t>(got));
        if (r.text.size() > limit) {  // it grew while it was read
            r.state = Replica::too_large;
            r.text.clear();
            break;
        }
    }
    ::close(fd);
    return r;
}

// The quoted items of a state file, one a line, empty ones left out.
std::vector<std::string> items_of(const std::string& text) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        if (!item.empty()) items.push_back(item);
        at = text.find_first_not_of("\r\n", end);
        if (at == std::string::npos) break;
    }
    return items;
}

std::string quoted_items(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += "\"" + i + "\"\r\n";
    return out;
}

// A name this program writes into a file every laptop reads: no control character, no byte
// that is not UTF-8, no quote (the items are quoted).
bool is_plain_text(std::string_view s) {
    if (s.find('"') != std::string_view::npos) return false;
    std::string doubled;
    for (char c : s) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return shown(s) == doubled;
}

// A station's name is a folder name every laptop can hold: letters, digits, '-' and '_'.
bool is_station_name(std::string_view n) {
    if (n.empty() || n.size() > 16) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// The folder id every laptop gives the club folder: from its name, so each laptop's own
// `init` makes the same one.
std::string folder_id_for(const std::string& dir) {
    std::string base = fs::path(dir).lexically_normal().filename().string();
    if (base.empty()) base = fs::path(dir).lexically_normal().parent_path().filename().string();
    std::string id = "vt-";
    for (char c : base) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        id += ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? c : '-';
    }
    return id;
}

struct ClubFile {
    std::string name;
    std::string folder_id;
};

// CLUB.DAT as it is: a file that is not one (a FIFO, a link to a device) or that is far too
// large is told as what it is, and nothing of it is read.
std::optional<ClubFile> read_club_file(const std::string& dir) {
    const Replica r = read_replica(dir + "/" + club_marker_file, max_state_file_bytes);
    const std::string where = shown(dir) + "/" + club_marker_file;
    switch (r.state) {
        case Replica::missing:
            return std::nullopt;
        case Replica::read:
            break;
        case Replica::too_large:
            throw ToolError(where + " is " + std::to_string(r.size) + " bytes, far more than a " +
                            club_marker_file + " holds: it is not read");
        case Replica::not_a_file:
            throw ToolError(where + " is " + r.what + ", not a file: it is not read");
        case Replica::unreadable:
            throw ToolError(where + " cannot be read: " + r.what);
    }
    const auto items = items_of(r.text);
    ClubFile c;
    c.name = items.empty() ? std::string() : items[0];
    c.folder_id = items.size() > 1 ? items[1] : folder_id_for(dir);
    return c;
}

// A station's folder given for its club's (it is directly inside a folder holding CLUB.DAT):
// a club made there would be shared inside the club's own share.
void refuse_station_folder(const std::string& dir) {
    const std::string parent = fs::path(dir).parent_path().string();
    if (parent != dir && read_club_file(parent))
        throw ToolError(shown(dir) + " is a station of the club folder " + shown(parent) +
                        ": give that folder");
}

ClubFile club_of(const std::string& dir) {
    auto c = read_club_file(dir);
    if (c) return *c;
    refuse_station_folder(dir);
    throw ToolError(shown(dir) + " is no club folder (no " + club_marker_file +
                    "): set it up with vt-club init");
}

// The club's name as its stations have it (their replicated ClubName.DAT, the one most of them
// hold): a laptop that joins or replaces one takes the club's name from the club.
std::string club_name_from_stations(const std::string& dir) {
    std::map<std::string, int> votes;
    for (const auto& s : list_stations(dir)) {
        auto text = read_small_file(s.path + "/" + club_name_file);
        if (!text) continue;
        auto items = items_of(*text);
        if (!items.empty() && is_plain_text(items[0])) ++votes[items[0]];
    }
    std::string best;
    int most = 0;
    for (const auto& [name, n] : votes)
        if (n > most) {
            best = name;
            most = n;
        }
    return best;
}

void expect_ok(const CommandResult& r, const std::string& what) {
    if (r.status == 0) return;
    // Its first line only: a wrong name makes it add a page of its own help.
    std::string why = r.err.empty() ? r.out : r.err;
    why = why.substr(0, why.find_first_of("\r\n"));
    throw ToolError("syncthing could not " + what + (why.empty() ? "" : ": " + shown(why)));
}

Syncthing syncthing_for_user() {
    const char* home = std::getenv("VT_SYNCTHING_HOME");
    return Syncthing(home ? home : "");
}

void ensure_running(const Syncthing& st, std::ostream& out) {
    if (!st.installed())
        throw ToolError("syncthing is not installed: sudo apt-get install syncthing");
    if (st.running()) return;
    out << "Starting syncthing in the background (its log: " << shown(st.log_file()) << ")...\n";
    if (auto problem = st.start()) throw ToolError(*problem);
}

void write_ignores(const std::string& dir) {
    ContestDir club(dir);
    std::string have;
    if (club.exists(".stignore")) have = club.read_all(".stignore");
    std::string text = have;
    for (const char* line : ignore_lines) {
        bool found = false;
        for (const auto& l : items_of(have))
            if (l == line) found = true;
        if (!found) text += std::string(line) + "\n";
    }
    if (text != have) club.replace(".stignore", text);
}

std::vector<std::string> listed(const CommandResult& r) {
    return items_of(r.out);
}

bool folder_known(const Syncthing& st, const std::string& folder_id) {
    CommandResult folders = st.cli({"config", "folders", "list"});
    expect_ok(folders, "list its folders");
    const auto ids = listed(folders);
    return std::find(ids.begin(), ids.end(), folder_id) != ids.end();
}

std::string host_name() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return is_plain_text(host) ? std::string(host) : std::string();
}

// This laptop's addresses on the local network, for the ID@tcp://ADDRESS:PORT form.
std::vector<std::string> lan_addresses() {
    std::vector<std::string> out;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return out;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    ::freeifaddrs(all);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool is_help(const std::string& a) {
    return a == "-h" || a == "--help";
}

// ---- init

struct InitArgs {
    std::string dir, station, club_name;
    bool station_given = false, take_over = false;
};

InitArgs parse_init(const std::vector<std::string>& args) {
    InitArgs a;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* opt) {
            if (i + 1 >= args.size()) throw UsageError(std::string(opt) + " needs a value");
            return args[++i];
        };
        if (arg == "--station" || arg.rfind("--station=", 0) == 0) {
            a.station = arg == "--station" ? value("--station") : arg.substr(10);
            a.station_given = true;
        } else if (arg == "--club")
            a.club_name = value("--club");
        else if (arg.rfind("--club=", 0) == 0)
            a.club_name = arg.substr(7);
        else if (arg == "--take-over")
            a.take_over = true;
        else if (!arg.empty() && arg[0] == '-')
            throw UsageError("unknown option " + shown(arg));
        else if (a.dir.empty())
            a.dir = arg;
        else
            throw UsageError("one club folder only: " + shown(arg));
    }
    if (a.dir.empty())
        throw UsageError("init needs the club folder: vt-club init DIR [--station NAME]");
    if ((a.station_given || a.take_over) && !is_station_name(a.station))
        throw UsageError("--station needs a name of up to 16 letters, digits, - or _, as STN1");
    // Every laptop shows the club's name: nothing in it may act on a terminal.
    if (!a.club_name.empty() && !is_plain_text(a.club_name))
        throw UsageError("--club: the name " + shown(a.club_name) +
                         " holds a control character, a quote or a byte that is not UTF-8");
    return a;
}

// The items of the station's STATION.DAT; none when it has none or it cannot be read.
std::vector<std::string> claim_items(const ClubStation& s) {
    if (!s.claim_file) return {};
    const Replica r = read_replica(s.path + "/" + *s.claim_file, max_state_file_bytes);
    return r.state == Replica::read ? items_of(r.text) : std::vector<std::string>{};
}

bool claimed_by(const std::string& dir, const std::string& station, const std::string& me) {
    const auto s = read_club_station(dir, station);
    const auto items = s ? claim_items(*s) : std::vector<std::string>{};
    return items.size() >= 2 && items[1] == me;
}

// Whether `station` may be claimed by this laptop `me`: refused when another laptop's claim or
// band files of that name are in the club folder (a station whose STATION.DAT has not come yet
// is a station all the same), unless this laptop replaces that one.
void check_station_free(const std::string& dir, const InitArgs& a, const std::string& me) {
    for (const auto& s : list_stations(dir))
        if (s.name != a.station && iequals(s.name, a.station))
            throw ToolError("station " + shown(s.name) + " is in the club already; pick a name " +
                            "other than " + a.station);
    const auto s = read_club_station(dir, a.station);
    if (!s || !s->is_station() || a.take_over) return;
    const std::string advice =
        "; pick another --station name, or give --take-over on the laptop that replaces it";
    if (!s->claim_file)
        throw ToolError("station " + a.station + " is in the club already (its band files are " +
                        "here, its " + station_file + " has not arrived yet)" + advice);
    const auto items = claim_items(*s);
    if (items.size() >= 2 && items[1] == me) return;  // this laptop's own, set up again
    throw ToolError("station " + a.station + " belongs to laptop " +
                    (items.size() >= 2 ? shown(items[1]) : std::string("unknown")) +
                    (items.size() >= 4 ? " (" + shown(items[3]) + ")" : std::string()) + advice);
}

// The club folder in Syncthing with the settings a field needs: no internet, laptops found on
// the local network, changes sent a second after they are written, and a laptop that was cut
// off dialled again within 10 s of the network coming back (its default waits up to a minute).
void share_club_folder(const Syncthing& st, const std::string& dir, const ClubFile& club) {
    for (auto [option, value] :
         {std::pair{"global-ann-enabled", "false"}, std::pair{"relays-enabled", "false"},
          std::pair{"natenabled", "false"}, std::pair{"local-ann-enabled", "true"},
          std::pair{"reconnect-intervals", "10"}})
        expect_ok(st.cli({"config", "options", option, "set", value}),
                  std::string("set ") + option);
    if (!folder_known(st, club.folder_id)) {
        expect_ok(st.cli({"config", "folders", "add", "--id", club.folder_id, "--label", club.name,
                          "--path", dir, "--fswatcher-delays", "1", "--rescan-intervals", "60"}),
                  "add the club folder");
        return;
    }
    for (auto [attr, value] :
         {std::pair{"path", dir.c_str()}, std::pair{"fswatcher-enabled", "true"},
          std::pair{"fswatcher-delays", "1"}, std::pair{"rescan-intervals", "60"}})
        expect_ok(st.cli({"config", "folders", club.folder_id, attr, "set", value}),
                  std::string("set the folder's ") + attr);
}

// Seconds init waits for the club folder to arrive before it refuses to claim a station.
double arrival_wait_s() {
    const char* given = std::getenv("VT_CLUB_ARRIVAL_WAIT");
    return given && *given ? std::atof(given) : 60;
}

// A laptop claims a station only once it holds the club folder as another laptop has it:
// before, a name another laptop owns would look free. The one laptop that starts a club
// (with --club, sharing with nobody yet) claims at once.
void await_club_folder(const Syncthing& st, const std::string& dir, const ClubFile& club,
                       const InitArgs& a, std::ostream& out) {
    Syncthing::Arrival arrival = st.folder_arrival(club.folder_id);
    if (!arrival.shared_with_others) {
        if (!a.club_name.empty() && !a.take_over) return;
        throw ToolError("this laptop shares " + shown(dir) + " with no other laptop yet, so " +
                        a.station + " cannot be told free: join the club first (vt-club join " +
                        shown(dir) + " THEIR-DEVICE-ID...) and claim the station once the " +
                        "club folder has arrived; only the laptop that starts a new club gives " +
                        "--club NAME with --station");
    }
    const std::time_t until = std::time(nullptr) + static_cast<std::time_t>(arrival_wait_s());
    const bool waited = !arrival.arrived;
    if (waited) out << "Waiting for the club folder to arrive from another laptop..." << std::flush;
    while (!arrival.arrived && std::time(nullptr) < until) {
        ::sleep(1);
        arrival = st.folder_arrival(club.folder_id);
    }
    if (!arrival.arrived) {
        out << "\n";
        throw ToolError("the club folder has not arrived from another laptop yet, so " + a.station +
                        " cannot be told free: keep the laptops connected (see " +
                        "vt-club status " + shown(dir) + ") and run this again");
    }
    if (waited) out << " it has, from " << arrival.from << "\n";
}

void print_init(std::ostream& out, const std::string& dir, const ClubFile& club,
                const std::string& station, const std::string& device,
                const Syncthing::Listening& listening) {
    out << "Club folder  " << shown(dir) << " (" << shown(club.name) << ")\n";
    if (!station.empty())
        out << "Station      " << station << ", this laptop's folder: " << shown(dir) << "/"
            << station << "\n";
    else
        out << "Station      none claimed yet\n";
    out << "Device ID    " << device << "\n";
    // Listening on one address only, that one is the way in; on all, each of this laptop's.
    const bool every = listening.host.empty() || listening.host == "0.0.0.0" ||
                       listening.host == "::" || listening.host == "*";
    const auto addresses = every ? lan_addresses() : std::vector<std::string>{listening.host};
    const std::string port = listening.port > 0 ? std::to_string(listening.port) : "22000";
    for (const auto& address : addresses)
        out << "Address      " << device << "@tcp://"
            << (address.find(':') != std::string::npos ? "[" + address + "]" : address) << ":"
            << port << "\n";
    out << "\nGive this device ID to every other laptop of the club (where the laptops cannot\n"
        << "find each other by themselves, one of the addresses above), and on this laptop run\n"
        << "  vt-club join " << shown(dir) << " THEIR-DEVICE-ID...\n";
    if (!station.empty())
        out << "Then start the logger in " << shown(dir) << "/" << station << ".\n";
    else
        out << "Once the club folder has arrived from them, claim this laptop's station with\n"
            << "  vt-club init " << shown(dir) << " --station NAME\n";
}

int init(const std::vector<std::string>& args, std::ostream& out) {
    InitArgs a = parse_init(args);
    std::string dir = fs::absolute(a.dir).lexically_normal().string();
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string me = machine_identity();
    if (me.empty())
        throw ToolError(
            "this laptop has no identity: /etc/machine-id is missing (or set VT_MACHINE_ID)");
    // Refusing another laptop's station, or a station's folder taken for the club's, must
    // leave nothing changed.
    if (!read_club_file(dir)) refuse_station_folder(dir);
    if (!a.station.empty()) check_station_free(dir, a, me);

    const Syncthing st = syncthing_for_user();
    ensure_running(st, out);
    fs::create_directories(dir);
    ClubFile club = read_club_file(dir).value_or(ClubFile{"", folder_id_for(dir)});
    const std::string from_club = club_name_from_stations(dir);
    club.name = !a.club_name.empty() ? a.club_name
                : !from_club.empty() ? from_club
                : !club.name.empty() ? club.name
                                     : fs::path(dir).filename().string();
    ContestDir(dir).replace(club_marker_file, quoted_items({club.name, club.folder_id}));
    write_ignores(dir);
    share_club_folder(st, dir, club);
    const std::string device = st.device_id();
    if (device.empty()) throw ToolError("syncthing did not tell this laptop's device id");

    if (!a.station.empty()) {
        if (!claimed_by(dir, a.station, me)) {
            await_club_folder(st, dir, club, a, out);
            check_station_free(dir, a, me);  // now that the club's stations are here
            if (a.club_name.empty()) {
                if (auto name = club_name_from_stations(dir); !name.empty() && name != club.name) {
                    club.name = name;
                    ContestDir(dir).replace(club_marker_file,
                                            quoted_items({club.name, club.folder_id}));
                }
            }
        }
        const std::string folder = dir + "/" + a.station;
        fs::create_directories(folder);
        std::vector<std::string> claim{a.station, me, device};
        if (auto host = host_name(); !host.empty()) claim.push_back(host);
        ContestDir(folder).replace(station_file, quoted_items(claim));
    }
    print_init(out, dir, club, a.station, device, st.listening());
    return 0;
}

// ---- join

struct Peer {
    std::string id;                   // as Syncthing spells it, upper case
    std::string address = "dynamic";  // or where it is, where the laptops cannot find each other
};

// Every ID is checked before anything changes: a wrong one is a wrong command line.
std::vector<Peer> parse_peers(const std::vector<std::string>& args) {
    if (args.size() < 2)
        throw UsageError("join needs the club folder and device IDs: vt-club join DIR ID...");
    std::vector<Peer> peers;
    for (size_t i = 1; i < args.size(); ++i) {
        Peer p{args[i]};
        if (auto at = p.id.find('@'); at != std::string::npos) {
            p.address = p.id.substr(at + 1);
            p.id = p.id.substr(0, at);
        }
        for (auto& c : p.id)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (p.id.size() != 63 || std::count(p.id.begin(), p.id.end(), '-') != 7)
            throw UsageError(shown(args[i]) + " is no device ID (as vt-club init prints it)");
        if (p.address != "dynamic" &&
            (!(p.address.rfind("tcp", 0) == 0 || p.address.rfind("quic", 0) == 0) ||
             p.address.find("://") == std::string::npos || !is_plain_text(p.address)))
            throw UsageError(shown(p.address) + " is no address: give it as tcp://ADDRESS:PORT");
        peers.push_back(std::move(p));
    }
    return peers;
}

int join(const std::vector<std::string>& args, std::ostream& out) {
    const std::vector<Peer> peers = parse_peers(args);
    const std::string dir = fs::absolute(args[0]).lexically_normal().string();
    const ClubFile club = club_of(dir);
    const Syncthing st = syncthing_for_user();
    ensure_running(st, out);
    // A club folder made by hand is not in Syncthing until init has put it there.
    if (!folder_known(st, club.folder_id))
        throw ToolError("this laptop's syncthing does not share " + shown(dir) + " (no folder " +
                        shown(club.folder_id) + "): run vt-club init " + shown(dir) + " first");
    const std::string me = st.device_id();
    CommandResult devices = st.cli({"config", "devices", "list"});
    expect_ok(devices, "list its devices");
    const auto known = listed(devices);
    CommandResult shared = st.cli({"config", "folders", club.folder_id, "devices", "list"});
    expect_ok(shared, "list the devices of the club folder");
    const auto sharing = listed(shared);
    for (const auto& [id, address] : peers) {
        if (id == me) continue;
        if (std::find(known.begin(), known.end(), id) == known.end())
            expect_ok(
                st.cli({"config", "devices", "add", "--device-id", id, "--auto-accept-folders"}),
                "add device " + id);
        if (address != "dynamic") {
            CommandResult have = st.cli({"config", "devices", id, "dump-json"});
            if (have.out.find("\"" + address + "\"") == std::string::npos)
                expect_ok(st.cli({"config", "devices", id, "addresses", "add", address}),
                          "add the address " + address + " of " + id);
        }
        if (std::find(sharing.begin(), sharing.end(), id) == sharing.end())
            expect_ok(
                st.cli({"config", "folders", club.folder_id, "devices", "add", "--device-id", id}),
                "share the club folder with " + id);
        out << "Sharing " << shown(dir) << " with " << id << "\n";
    }
    return 0;
}

// ---- status

std::string clock_text(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// "1 contact", "3 contacts": a status line is read by the log keeper as it stands.
std::string contacts_text(long long n) {
    return std::to_string(n) + (n == 1 ? " contact" : " contacts");
}

std::string ago(std::time_t now, std::time_t then) {
    const long long s = now > then ? static_cast<long long>(now - then) : 0;
    return s < 120 ? std::to_string(s) + " s ago" : std::to_string(s / 60) + " min ago";
}

struct BandCount {
    std::string file;  // as spelt
    Replica replica;   // its state; its bytes only for the newest
    long long contacts = 0;
};

struct ConflictCopy {
    std::string file, of;  // the copy and the file it stands for, in the station's folder
    bool band = false;
    Replica replica;
    long long contacts = 0;
    std::vector<ContactRecord> not_in_own;  // its contacts the station's own file lacks
};

struct StationView {
    ClubStation listed;
    Replica claim;  // STATION.DAT
    std::vector<std::string> items;
    std::vector<BandCount> bands;
    std::vector<ConflictCopy> conflicts;
    long long total = 0;
    std::time_t last_arrival = 0;
    std::string newest_stamp;  // the time of its newest contact
    std::time_t newest_arrival = 0, newest_modified = 0;

    std::string machine() const { return items.size() > 1 ? items[1] : ""; }
    std::string device() const { return items.size() > 2 ? items[2] : ""; }
    std::string host() const { return items.size() > 3 ? items[3] : ""; }
};

std::vector<ContactRecord> records_of(const std::string& bytes) {
    std::vector<ContactRecord> out;
    for (size_t at = 0; at + record_size <= bytes.size(); at += record_size)
        out.push_back(ContactRecord::from_bytes(std::string_view(bytes).substr(at, record_size)));
    return out;
}

// The time of record `n` (the last) of a band file: that record alone is read.
std::string last_record_time(const std::string& path, long long n) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat sb {};
    char record[record_size];
    const bool got = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) &&
                     ::pread(fd, record, sizeof record, (n - 1) * record_size) == record_size;
    ::close(fd);
    return got ? ContactRecord::from_bytes(std::string_view(record, sizeof record)).time
               : std::string();
}

// A band file counted by its size: whole records only, a file over the cap not read at all.
void count_bands(StationView& v) {
    for (const auto& f : v.listed.band_files) {
        BandCount b{f, read_replica(v.listed.path + "/" + f, max_band_file_bytes, false), 0};
        if (b.replica.state == Replica::read) {
            b.contacts = b.replica.size / record_size;
            v.total += b.contacts;
        }
        if (b.replica.state != Replica::missing)
            v.last_arrival = std::max(v.last_arrival, b.replica.arrived);
        if (b.contacts > 0 && b.replica.modified > v.newest_modified) {
            v.newest_modified = b.replica.modified;
            v.newest_arrival = b.replica.arrived;
            v.newest_stamp = last_record_time(v.listed.path + "/" + f, b.contacts);
        }
        v.bands.push_back(std::move(b));
    }
}

// A conflict copy is named for what it is; of a band file, the contacts it holds that the
// station's own file does not are kept for the log keeper to decide on.
void read_conflicts(StationView& v) {
    for (const auto& f : v.listed.conflict_copies) {
        ConflictCopy c;
        c.file = f;
        c.of = conflict_copy_of(f).value_or(f);
        c.band = c.of.size() > 4 && iequals(std::string_view(c.of).substr(c.of.size() - 4), ".BND");
        c.replica = read_replica(v.listed.path + "/" + f,
                                 c.band ? max_band_file_bytes : max_state_file_bytes, c.band);
        if (c.band && c.replica.state == Replica::read) {
            std::set<std::string> own;
            const Replica mine = read_replica(v.listed.path + "/" + c.of, max_band_file_bytes);
            for (const auto& r : records_of(mine.text)) own.insert(r.bytes());
            const auto theirs = records_of(c.replica.text);
            c.contacts = static_cast<long long>(theirs.size());
            for (const auto& r : theirs)
                if (!own.count(r.bytes())) c.not_in_own.push_back(r);
        }
        v.conflicts.push_back(std::move(c));
    }
}

StationView read_station(const ClubStation& s) {
    StationView v;
    v.listed = s;
    if (s.claim_file) {
        v.claim = read_replica(s.path + "/" + *s.claim_file, max_state_file_bytes);
        if (v.claim.state == Replica::read) v.items = items_of(v.claim.text);
        if (v.claim.state != Replica::missing) v.last_arrival = v.claim.arrived;
    }
    count_bands(v);
    read_conflicts(v);
    return v;
}

// When bytes last came from each laptop: Syncthing counts what it received on a connection but
// keeps no time of it, so each status run notes the count and when it was first seen there.
struct Heard {
    std::map<std::string, std::pair<long long, std::time_t>> first_seen;  // device -> count, time
};

Heard note_heard(const Syncthing& st, const std::vector<Syncthing::Link>& links, std::time_t now) {
    Heard before;
    const std::string path = st.folder() + "/vt-club-heard";
    if (auto text = read_small_file(path, 1 << 16)) {
        size_t at = 0;
        while (at < text->size()) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            char id[80] = {};
            long long count = 0, when = 0;
            if (std::sscanf(text->substr(at, end - at).c_str(), "%79s %lld %lld", id, &count,
                            &when) == 3)
                before.first_seen[id] = {count, static_cast<std::time_t>(when)};
            at = end + 1;
        }
    }
    Heard after;
    std::string text;
    for (const auto& l : links) {
        if (!l.connected) continue;
        auto was = before.first_seen.find(l.device);
        const std::time_t since = was != before.first_seen.end() && was->second.first == l.in_bytes
                                      ? was->second.second
                                      : now;
        after.first_seen[l.device] = {l.in_bytes, since};
        text += l.device + " " + std::to_string(l.in_bytes) + " " +
                std::to_string(static_cast<long long>(since)) + "\n";
    }
    try {
        ContestDir(st.folder()).replace("vt-club-heard", text);
    } catch (const std::exception&) {
        // Only the silence of a laptop is told later than it could be.
    }
    // A count seen for the first time just now tells nothing of when it came.
    for (auto it = after.first_seen.begin(); it != after.first_seen.end();) {
        auto was = before.first_seen.find(it->first);
        if (was == before.first_seen.end()) {
            it = after.first_seen.erase(it);
        } else {
            ++it;
        }
    }
    return after;
}

struct LaptopView {
    std::string machine, host, device;
    std::vector<std::string> stations;
    std::time_t last_arrival = 0;  // of any of its stations' files
};

std::string laptop_name(const std::string& machine, const std::string& host) {
    const std::string id = shown(machine.substr(0, 12));
    return host.empty() ? id : shown(host) + " (" + id + ")";
}

struct SyncView {
    bool up = false;
    std::string me_device;
    std::vector<Syncthing::Link> links;
    Heard heard;
};

SyncView sync_view(const Syncthing& st, std::time_t now) {
    SyncView s;
    s.up = st.installed() && st.running();
    if (!s.up) return s;
    s.me_device = st.device_id();
    s.links = st.connections();
    s.heard = note_heard(st, s.links, now);
    return s;
}

// "connected", "silent", "not connected" or "connection unknown", and when anything last came.
std::string link_state(const SyncView& s, const LaptopView& l, std::time_t now) {
    if (!s.up) return "";
    const Syncthing::Link* link = nullptr;
    for (const auto& k : s.links)
        if (k.device == l.device) link = &k;
    std::time_t heard = l.last_arrival;
    bool known_quiet = false;
    if (auto h = s.heard.first_seen.find(l.device); h != s.heard.first_seen.end()) {
        heard = std::max(heard, h->second.second);
        known_quiet = true;
    }
    std::string state = !link                                         ? "connection unknown"
                        : !link->connected                            ? "not connected"
                        : known_quiet && now - heard > silent_after_s ? "silent"
                                                                      : "connected";
    if (heard > 0) state += ", last heard " + clock_text(heard) + " UTC (" + ago(now, heard) + ")";
    return state;
}

void print_conflicts(std::ostream& out, const std::vector<StationView>& views) {
    bool any = false;
    for (const auto& v : views)
        for (const auto& c : v.conflicts) {
            if (!any)
                out << "\nConflict copies: two laptops wrote the same file; nothing of them is "
                       "counted\n";
            any = true;
            const std::string at = shown(v.listed.name) + "/";
            out << "  " << at << shown(c.file) << ": a conflict copy of " << at << shown(c.of);
            if (iequals(c.of, station_file)) {
                out << ": two laptops claimed " << shown(v.listed.name)
                    << "; only one may log there\n";
            } else if (c.band && c.replica.state == Replica::too_large) {
                out << ", too large to read\n";
            } else if (c.band) {
                out << ", " << contacts_text(c.contacts) << ", " << c.not_in_own.size()
                    << " of them not in " << shown(c.of)
                    << (c.not_in_own.empty() ? "\n" : " (for the log keeper to decide on):\n");
                for (const auto& r : c.not_in_own)
                    out << "    " << shown(r.call) << " " << shown(r.section) << " "
                        << shown(r.time) << "\n";
            } else {
                out << "\n";
            }
        }
}

std::string claim_text(const StationView& v, const std::string& me, const SyncView& s,
                       const std::map<std::string, LaptopView>& laptops, std::time_t now) {
    if (v.claim.state == Replica::missing)
        return "not claimed yet (its " + std::string(station_file) + " has not arrived)";
    if (v.claim.state == Replica::too_large)
        return std::string(station_file) + " is " + std::to_string(v.claim.size) +
               " bytes, far more than one holds: not read";
    if (v.claim.state != Replica::read)
        return std::string(station_file) + " is " + v.claim.what + ": not read";
    if (v.machine().empty()) return std::string(station_file) + " names no laptop";
    if (v.machine() == me) return "this laptop";
    std::string text = "laptop " + laptop_name(v.machine(), v.host());
    if (auto l = laptops.find(v.machine()); l != laptops.end()) {
        const std::string state = link_state(s, l->second, now);
        const size_t comma = state.find(',');
        if (!state.empty()) text += ", " + state.substr(0, comma);
    }
    return text;
}

void print_station(std::ostream& out, const StationView& v, const std::string& claim,
                   std::time_t now) {
    out << "\n" << shown(v.listed.name) << ": " << claim << "\n";
    for (const auto& b : v.bands) {
        const std::string stem = shown(b.file.substr(0, b.file.size() - 4));
        const std::string pad(10 - std::min<size_t>(9, stem.size()), ' ');
        if (b.replica.state == Replica::too_large)
            out << "  " << stem << pad << "not read: " << b.replica.size
                << " bytes, more than a band file of " << max_contacts << " contacts\n";
        else if (b.replica.state != Replica::read)
            out << "  " << stem << pad << "not read: " << b.replica.what << "\n";
        else if (b.contacts > 0)
            out << "  " << stem << pad << b.contacts << "\n";
    }
    if (v.total == 0) {
        out << "  no contacts yet\n";
        return;
    }
    out << "  last arrived " << clock_text(v.newest_arrival) << " UTC ("
        << (now - v.newest_arrival) / 60 << " min ago), " << contacts_text(v.total) << "\n";
}

// A contact is stamped by its laptop's clock; one that arrived lately should carry about the
// time it arrived here.
std::optional<std::string> clock_warning(const StationView& v, std::time_t now) {
    if (v.newest_stamp.size() != 5 || now - v.newest_arrival >= 15 * 60L) return std::nullopt;
    const int stamped =
        std::atoi(v.newest_stamp.c_str()) * 60 + std::atoi(v.newest_stamp.c_str() + 3);
    std::tm tm{};
    ::gmtime_r(&v.newest_arrival, &tm);
    int diff = stamped - (tm.tm_hour * 60 + tm.tm_min);
    if (diff > 720) diff -= 1440;
    if (diff < -720) diff += 1440;
    if (diff <= 2 && diff >= -2) return std::nullopt;
    return shown(v.listed.name) + "'s newest contact is stamped " + shown(v.newest_stamp) +
           " but arrived here at " + clock_text(v.newest_arrival).substr(0, 5) +
           " UTC: its clock and this laptop's differ by about " +
           std::to_string(diff < 0 ? -diff : diff) + " minutes";
}

std::map<std::string, LaptopView> laptops_of(const std::vector<StationView>& views,
                                             const std::string& me) {
    std::map<std::string, LaptopView> laptops;
    for (const auto& v : views) {
        if (v.machine().empty() || v.machine() == me) continue;
        LaptopView& l = laptops[v.machine()];
        l.machine = v.machine();
        if (l.host.empty()) l.host = v.host();
        if (l.device.empty()) l.device = v.device();
        l.stations.push_back(v.listed.name);
        l.last_arrival = std::max(l.last_arrival, v.last_arrival);
    }
    return laptops;
}

void print_laptops(std::ostream& out, const std::map<std::string, LaptopView>& laptops,
                   const SyncView& s, std::time_t now) {
    if (laptops.empty() || !s.up) return;
    out << "\nOther laptops (silent: nothing from it for a minute):\n";
    for (const auto& [machine, l] : laptops) {
        out << "  " << laptop_name(machine, l.host) << ": " << link_state(s, l, now) << "; ";
        for (size_t i = 0; i < l.stations.size(); ++i)
            out << (i ? ", " : "") << shown(l.stations[i]);
        out << "\n";
    }
}

int status(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) throw UsageError("status needs the club folder: vt-club status DIR");
    const std::string dir = fs::absolute(args[0]).lexically_normal().string();
    const ClubFile club = club_of(dir);
    const std::string me = machine_identity();
    const std::time_t now = std::time(nullptr);
    const SyncView sync = sync_view(syncthing_for_user(), now);

    std::vector<StationView> views;
    for (const auto& s : list_stations(dir)) views.push_back(read_station(s));
    const auto laptops = laptops_of(views, me);

    out << "Club " << shown(club.name) << " in " << shown(dir) << "\n";
    if (!sync.up)
        out << "syncthing is not running here: the other stations' files do not arrive "
               "(start it with vt-club start)\n";
    print_conflicts(out, views);
    std::map<std::string, long long> club_counts;
    long long total = 0;
    std::vector<std::string> warnings;
    for (const auto& v : views) {
        print_station(out, v, claim_text(v, me, sync, laptops, now), now);
        total += v.total;
        for (const auto& b : v.bands)
            if (b.contacts > 0)
                club_counts[to_upper(b.file.substr(0, b.file.size() - 4))] += b.contacts;
            else if (b.replica.state == Replica::too_large)
                warnings.push_back(shown(v.listed.name) + "/" + shown(b.file) +
                                   " is too large to be a band file: not read, not counted");
        if (auto w = clock_warning(v, now)) warnings.push_back(*w);
    }
    out << "\nClub total " << contacts_text(total);
    if (!club_counts.empty()) {
        out << ":";
        for (const auto& [band, count] : club_counts) out << " " << shown(band) << " " << count;
    }
    out << "\n";
    print_laptops(out, laptops, sync, now);
    if (!sync.me_device.empty()) out << "This laptop's device ID " << sync.me_device << "\n";
    for (const auto& w : warnings) out << "warning: " << w << "\n";
    return 0;
}

// ---- start and stop: Syncthing does not come back by itself after a reboot

int start(const std::vector<std::string>& args, std::ostream& out) {
    if (!args.empty()) throw UsageError("start takes no folder: vt-club start");
    const Syncthing st = syncthing_for_user();
    if (st.installed() && st.running()) {
        out << "syncthing runs already (its log: " << shown(st.log_file()) << ")\n";
        return 0;
    }
    ensure_running(st, out);
    out << "syncthing runs (its log: " << shown(st.log_file()) << ")\n";
    return 0;
}

int stop(const std::vector<std::string>& args, std::ostream& out) {
    if (!args.empty()) throw UsageError("stop takes no folder: vt-club stop");
    const Syncthing st = syncthing_for_user();
    if (!st.installed() || !st.running()) {
        out << "syncthing is not running\n";
        return 0;
    }
    if (!st.stop() || st.database_held())
        throw ToolError("syncthing did not stop; see its log, " + st.log_file());
    out << "syncthing stopped: the club folder is not shared until vt-club start\n";
    return 0;
}

}  // namespace

std::string club_tool_help() {
    return R"(Usage: vt-club COMMAND ...
Sets up a club of stations for the Field Day logger: one club folder kept
identical on every laptop by Syncthing, with one station folder per laptop's
station.

Commands:
  init DIR [--station NAME] [--club "CLUB NAME"] [--take-over]
             makes the club folder DIR, makes sure Syncthing runs, shares DIR
             with the settings a field needs and prints this laptop's device ID
             and addresses to give to the others. With --station it claims the
             station folder DIR/NAME for this laptop: the laptop that starts the
             club gives --club too; a laptop that joins one claims only once the
             club folder has arrived from another laptop (it waits up to a
             minute) and never a name that is there already, unless --take-over,
             for a laptop that replaces that station's one
  join DIR DEVICE-ID...
             shares DIR with the other laptops (each side joins the other's ID);
             an ID may be given as ID@tcp://ADDRESS:PORT where laptops cannot
             find each other
  status DIR
             conflict copies first, then every station, its laptop (silent after
             a minute without anything from it), when its files last arrived,
             its contacts per band-mode, the club's total and clock warnings
  start      starts Syncthing in the background (it does not come back by itself
             after a reboot)
  stop       stops this laptop's Syncthing: nothing is shared until it runs
             again
  board DIR [--listen ADDRESS:PORT]
             serves the club's scoreboard to browsers, read-only (default
             127.0.0.1:8073; --listen 0.0.0.0:8073 for the field's network)
  wsjtx DIR [--listen ADDRESS:PORT]
             logs the contacts WSJT-X logs into the station folder DIR

Options:
  -h, --help     show this help (after init, join, status, start or stop too);
                 board and wsjtx have a help of their own
      --version  show the version

Environment:
  VT_SYNCTHING_HOME     Syncthing's configuration folder, which keeps its log,
                        syncthing.log (default: the user's own)
  VT_MACHINE_ID         this laptop's identity (default: /etc/machine-id)
  VT_CLUB_ARRIVAL_WAIT  seconds init --station waits for the club folder to
                        arrive (default 60)

Exit status: 0 done; 1 it could not be done (the reason on standard error);
2 a wrong command line.
)";
}

int run_club_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto usage = [&](const std::string& why) {
        err << "vt-club: " << why << "\nTry 'vt-club --help' for more information.\n";
        return 2;
    };
    if (args.empty()) return usage("a command is needed");
    const std::string& cmd = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool known =
        cmd == "init" || cmd == "join" || cmd == "status" || cmd == "start" || cmd == "stop";
    if (is_help(cmd) || (known && std::any_of(rest.begin(), rest.end(), is_help))) {
        out << club_tool_help();
        return out.flush() ? 0 : 1;
    }
    if (cmd == "--version") {
        out << "vt-club " << version << "\n";
        return out.flush() ? 0 : 1;
    }
    try {
        if (cmd == "init") return init(rest, out);
        if (cmd == "join") return join(rest, out);
        if (cmd == "status") return status(rest, out);
        if (cmd == "start") return start(rest, out);
        if (cmd == "stop") return stop(rest, out);
    } catch (const UsageError& e) {
        return usage(e.what());
    } catch (const std::exception& e) {
        err << "vt-club: " << e.what() << "\n";
        return 1;
    }
    return usage("unknown command " + shown(cmd));
}

}  // namespace vt
