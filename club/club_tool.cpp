// vt-club: sets a club of stations up on Syncthing and tells how it stands.
#include "club/club_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>

#include "base/version.h"
#include "club/club.h"
#include "club/syncthing.h"
#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"

namespace vt {

namespace fs = std::filesystem;

namespace {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What Syncthing must not carry between laptops: the running logger's lock, the temporary
// files of a replace, the sort program's own listing, and CLUB.DAT, which each laptop writes
// for itself (two writers of one file would be a conflict).
const char* const ignore_lines[] = {"CLUB.DAT", ".vt-lock", ".*.tmp", "DIR-FILE.DAT"};

std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A station's name is a folder name every laptop can hold: letters, digits, '-' and '_'.
bool is_station_name(std::string_view n) {
    if (n.empty() || n.size() > 16) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::string quoted_items(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += "\"" + i + "\"\r\n";
    return out;
}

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

std::optional<std::vector<std::string>> read_items(const ContestDir& dir, std::string_view f) {
    try {
        if (!dir.exists(f)) return std::nullopt;
        return items_of(dir.read_all(f));
    } catch (const std::exception&) {
        return std::nullopt;
    }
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

ClubFile read_club(const std::string& dir) {
    auto items = read_items(ContestDir(dir), club_marker_file);
    if (!items)
        throw ToolError(printable(dir) + " is no club folder (no " + club_marker_file +
                        "): set it up with vt-club init");
    ClubFile c;
    c.name = items->empty() ? std::string() : (*items)[0];
    c.folder_id = items->size() > 1 ? (*items)[1] : folder_id_for(dir);
    return c;
}

void expect_ok(const CommandResult& r, const std::string& what) {
    if (r.status == 0) return;
    std::string why = r.err.empty() ? r.out : r.err;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    throw ToolError("syncthing could not " + what + (why.empty() ? "" : ": " + why));
}

Syncthing syncthing_for_user() {
    const char* home = std::getenv("VT_SYNCTHING_HOME");
    return Syncthing(home ? home : "");
}

void ensure_running(const Syncthing& st, std::ostream& out) {
    if (!st.installed())
        throw ToolError("syncthing is not installed: sudo apt-get install syncthing");
    if (st.running()) return;
    out << "Starting syncthing in the background...\n";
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

// ---- the commands

int init(const std::vector<std::string>& args, std::ostream& out) {
    std::string dir, station, club_name;
    bool take_over = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* opt) {
            if (i + 1 >= args.size()) throw ToolError(std::string(opt) + " needs a value");
            return args[++i];
        };
        if (a == "--station")
            station = value("--station");
        else if (a.rfind("--station=", 0) == 0)
            station = a.substr(10);
        else if (a == "--club")
            club_name = value("--club");
        else if (a.rfind("--club=", 0) == 0)
            club_name = a.substr(7);
        else if (a == "--take-over")
            take_over = true;
        else if (!a.empty() && a[0] == '-')
            throw ToolError("unknown option " + printable(a));
        else if (dir.empty())
            dir = a;
        else
            throw ToolError("one club folder only: " + printable(a));
    }
    if (dir.empty()) throw ToolError("init needs the club folder: vt-club init DIR --station NAME");
    if (!is_station_name(station))
        throw ToolError("--station needs a name of up to 16 letters, digits, - or _, as STN1");
    fs::create_directories(dir);
    dir = fs::absolute(dir).lexically_normal().string();
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string own = dir + "/" + station;

    // The station folder first: refusing another laptop's station must leave nothing changed.
    const std::string me = machine_identity();
    if (me.empty())
        throw ToolError(
            "this laptop has no identity: /etc/machine-id is missing (or set VT_MACHINE_ID)");
    if (fs::exists(own)) {
        // A laptop that replaces the station's own takes it over only when told to.
        if (auto claim = read_station_claim(ContestDir(own));
            claim && claim->machine != me && !take_over)
            throw ToolError("station " + printable(station) + " belongs to laptop " +
                            printable(claim->machine) +
                            "; pick another --station name, or give --take-over on the laptop "
                            "that replaces it");
    }
    const Syncthing st = syncthing_for_user();
    ensure_running(st, out);

    ClubFile club;
    if (auto items = read_items(ContestDir(dir), club_marker_file)) {
        club.name = items->empty() ? "" : (*items)[0];
        club.folder_id = items->size() > 1 ? (*items)[1] : folder_id_for(dir);
    } else {
        club.folder_id = folder_id_for(dir);
    }
    if (!club_name.empty()) club.name = club_name;
    if (club.name.empty()) club.name = fs::path(dir).filename().string();
    ContestDir(dir).replace(club_marker_file, quoted_items({club.name, club.folder_id}));
    write_ignores(dir);
    fs::create_directories(own);

    // The settings a field needs: no internet, laptops found on the local network, changes
    // sent a second after they are written.
    for (auto [option, value] :
         {std::pair{"global-ann-enabled", "false"}, std::pair{"relays-enabled", "false"},
          std::pair{"natenabled", "false"}, std::pair{"local-ann-enabled", "true"}})
        expect_ok(st.cli({"config", "options", option, "set", value}),
                  std::string("set ") + option);
    CommandResult folders = st.cli({"config", "folders", "list"});
    expect_ok(folders, "list its folders");
    bool have = false;
    for (const auto& f : items_of(folders.out))
        if (f == club.folder_id) have = true;
    if (!have) {
        expect_ok(st.cli({"config", "folders", "add", "--id", club.folder_id, "--label", club.name,
                          "--path", dir, "--fswatcher-delays", "1", "--rescan-intervals", "60"}),
                  "add the club folder");
    } else {
        for (auto [attr, value] :
             {std::pair{"path", dir.c_str()}, std::pair{"fswatcher-enabled", "true"},
              std::pair{"fswatcher-delays", "1"}, std::pair{"rescan-intervals", "60"}})
            expect_ok(st.cli({"config", "folders", club.folder_id, attr, "set", value}),
                      std::string("set the folder's ") + attr);
    }
    const std::string device = st.device_id();
    if (device.empty()) throw ToolError("syncthing did not tell this laptop's device id");
    ContestDir(own).replace(station_file, quoted_items({station, me, device}));

    out << "Club folder  " << dir << " (" << club.name << ")\n"
        << "Station      " << station << ", this laptop's folder: " << own << "\n"
        << "Device ID    " << device << "\n\n"
        << "Give this device ID to every other laptop of the club, and on this laptop run\n"
        << "  vt-club join " << dir << " THEIR-DEVICE-ID...\n"
        << "Then start the logger in " << own << ".\n";
    return 0;
}

int join(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2)
        throw ToolError("join needs the club folder and device IDs: vt-club join DIR ID...");
    const std::string dir = fs::absolute(args[0]).lexically_normal().string();
    const ClubFile club = read_club(dir);
    const Syncthing st = syncthing_for_user();
    ensure_running(st, out);
    const std::string me = st.device_id();
    CommandResult devices = st.cli({"config", "devices", "list"});
    expect_ok(devices, "list its devices");
    const auto known = items_of(devices.out);
    CommandResult shared = st.cli({"config", "folders", club.folder_id, "devices", "list"});
    expect_ok(shared, "find the club folder " + club.folder_id + " (run vt-club init first)");
    const auto sharing = items_of(shared.out);
    for (size_t i = 1; i < args.size(); ++i) {
        // ID, or ID@ADDRESS where the laptops cannot find each other by themselves.
        std::string id = args[i], address = "dynamic";
        if (auto at = id.find('@'); at != std::string::npos) {
            address = id.substr(at + 1);
            id = id.substr(0, at);
        }
        for (auto& c : id)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (id.size() != 63 || std::count(id.begin(), id.end(), '-') != 7)
            throw ToolError(printable(args[i]) + " is no device ID (as vt-club init prints it)");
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
        out << "Sharing " << dir << " with " << id << "\n";
    }
    return 0;
}

std::string clock_text(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

int status(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) throw ToolError("status needs the club folder: vt-club status DIR");
    const std::string dir = fs::absolute(args[0]).lexically_normal().string();
    const ClubFile club = read_club(dir);
    const Syncthing st = syncthing_for_user();
    const bool up = st.installed() && st.running();
    const std::string me_device = up ? st.device_id() : "";
    const auto links = up ? st.connections() : std::vector<std::pair<std::string, bool>>{};
    const std::string me = machine_identity();
    const std::time_t now = std::time(nullptr);

    out << "Club " << club.name << " in " << dir << "\n";
    if (!up) out << "syncthing is not running here: the other stations' files do not arrive\n";
    std::map<std::string, int> club_counts;
    int total = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.empty() || n[0] == '.' || !e.is_directory()) continue;
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        const ContestDir station(dir + "/" + n);
        auto claim = read_station_claim(station);
        auto items = read_items(station, station_file);
        const std::string device = items && items->size() > 2 ? (*items)[2] : "";
        std::string laptop, link;
        if (claim && claim->machine == me) {
            laptop = "this laptop";
        } else if (claim) {
            laptop = "laptop " + claim->machine.substr(0, 12);
            link = "connection unknown";
            for (const auto& [id, connected] : links)
                if (id == device) link = connected ? "connected" : "not connected";
        } else {
            laptop = "not claimed yet";
        }
        out << "\n" << n << ": " << laptop << (link.empty() ? "" : ", " + link) << "\n";
        std::time_t newest = 0, newest_arrival = 0;
        std::string newest_stamp;
        int station_total = 0;
        for (const auto& f : station.names_with_extension("BND")) {
            struct stat sb {};
            if (::lstat((station.path() + "/" + f).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
                continue;
            const int count = static_cast<int>(sb.st_size / record_size);
            if (count == 0) continue;
            out << "  " << f.substr(0, f.size() - 4)
                << std::string(10 - std::min<size_t>(9, f.size() - 4), ' ') << count << "\n";
            club_counts[to_upper(f.substr(0, f.size() - 4))] += count;
            station_total += count;
            if (sb.st_mtime > newest) {
                newest = sb.st_mtime;
                newest_arrival = sb.st_ctime;  // when it was written here: this laptop's clock
                try {
                    BandFile b(station, f);
                    newest_stamp = b.read_record(count).time;
                } catch (const std::exception&) {
                    newest_stamp.clear();
                }
            }
        }
        total += station_total;
        if (station_total == 0) {
            out << "  no contacts yet\n";
            continue;
        }
        out << "  last arrived " << clock_text(newest_arrival) << " UTC ("
            << (now - newest_arrival) / 60 << " min ago), " << station_total << " contacts\n";
        // A contact is stamped by its laptop's clock; one that arrived lately should carry
        // about the time it arrived here.
        if (newest_stamp.size() == 5 && now - newest_arrival < 15 * 60L) {
            const int stamped =
                std::atoi(newest_stamp.c_str()) * 60 + std::atoi(newest_stamp.c_str() + 3);
            std::tm tm{};
            ::gmtime_r(&newest_arrival, &tm);
            const int arrived = tm.tm_hour * 60 + tm.tm_min;
            int diff = stamped - arrived;
            if (diff > 720) diff -= 1440;
            if (diff < -720) diff += 1440;
            if (diff > 2 || diff < -2)
                warnings.push_back(n + "'s newest contact is stamped " + newest_stamp +
                                   " but arrived here at " +
                                   clock_text(newest_arrival).substr(0, 5) +
                                   " UTC: its clock and this laptop's differ by about " +
                                   std::to_string(diff < 0 ? -diff : diff) + " minutes");
        }
    }
    out << "\nClub total " << total << " contacts";
    if (!club_counts.empty()) {
        out << ":";
        for (const auto& [band, count] : club_counts) out << " " << band << " " << count;
    }
    out << "\n";
    if (!me_device.empty()) out << "This laptop's device ID " << me_device << "\n";
    for (const auto& w : warnings) out << "warning: " << w << "\n";
    return 0;
}

}  // namespace

std::string club_tool_help() {
    return R"(Usage: vt-club COMMAND ...
Sets up a club of stations for the Field Day logger: one club folder kept identical on every
laptop by Syncthing, with one station folder per laptop's station.

Commands:
  init DIR --station NAME [--club "CLUB NAME"] [--take-over]
             makes the club folder DIR and this laptop's station folder DIR/NAME, makes
             sure Syncthing runs, shares DIR with the settings a field needs and prints
             this laptop's device ID to give to the others; --take-over claims a station
             of another laptop, for a laptop that replaces it
  join DIR DEVICE-ID...
             shares DIR with the other laptops (each side joins the other's ID); an ID may
             be given as ID@tcp://ADDRESS:PORT where laptops cannot find each other
  status DIR every station, its laptop, whether it is connected, when its files last
             arrived, its contacts per band-mode, the club's total and clock warnings
  board DIR [--listen ADDRESS:PORT]
             serves the club's scoreboard to browsers, read-only (default
             127.0.0.1:8073; --listen 0.0.0.0:8073 for the field's network)

Options:
  -h, --help     show this help
      --version  show the version

Environment:
  VT_SYNCTHING_HOME  Syncthing's configuration folder (default: the user's own)
  VT_MACHINE_ID      this laptop's identity (default: /etc/machine-id)

Exit status: 0 done; 1 it could not be done (the reason on standard error); 2 a wrong command.
)";
}

int run_club_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "vt-club: a command is needed\nTry 'vt-club --help'.\n";
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "-h" || cmd == "--help") {
        out << club_tool_help();
        return out.flush() ? 0 : 1;
    }
    if (cmd == "--version") {
        out << "vt-club " << version << "\n";
        return out.flush() ? 0 : 1;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (cmd == "init") return init(rest, out);
        if (cmd == "join") return join(rest, out);
        if (cmd == "status") return status(rest, out);
    } catch (const ToolError& e) {
        err << "vt-club: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "vt-club: " << e.what() << "\n";
        return 1;
    }
    err << "vt-club: unknown command " << printable(cmd) << "\nTry 'vt-club --help'.\n";
    return 2;
}

}  // namespace vt
