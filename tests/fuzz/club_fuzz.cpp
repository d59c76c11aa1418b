// The club's reading of the other stations' files, which come from other laptops and may be
// anything: band files of any size and bytes, STATION.DAT and CLUB.DAT of any bytes, station
// folders of any name, files replaced by rename, written in place, grown, cut, made huge, turned
// into links, FIFOs or folders between two refreshes.
//
// The input is a program of steps, each a command byte and its operands (see `step`). After
// every refresh: what the club finds and counts is exactly what a fresh whole read of every
// replica finds (a model written here from the folder's rule, not from the club's code); the
// club wrote nothing anywhere; nothing it held grew with a file's size (a huge allocation is
// libFuzzer's malloc limit).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "club/club.h"
#include "logfiles/club_layout.h"
#include "logfiles/log_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vt;

const char* const band_names[] = {"40-SSB.BND", "20-CW.BND", "40-ssb.bnd", "15-SSB.BND",
                                  "20-CW.sync-conflict-20270624-181500-ABCDEF7.BND"};
const char* const calls[] = {"QQ1AA", "QQ2BB", "QQ3CC", "QQ4DD", "QQ5EE", "QQ6FF", "QQ7GG"};
constexpr int band_count = sizeof band_names / sizeof band_names[0];
constexpr int call_count = sizeof calls / sizeof calls[0];

struct Input {
    const uint8_t* at;
    const uint8_t* end;
    bool empty() const { return at == end; }
    uint8_t byte() { return at == end ? 0 : *at++; }
    std::string bytes(size_t n) {
        n = std::min<size_t>(n, static_cast<size_t>(end - at));
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n;
        return s;
    }
};

std::string club_folder() {
    static const std::string f = fuzz::Scratch::get().root() + "/club";
    return f;
}
std::string own_folder() {
    return club_folder() + "/STN1";
}

// The station folders a program works on: three fixed names and one of its own bytes.
std::string station_name(Input& in, int pick) {
    static const char* const fixed[] = {"STN2", "GOTA", "EVIL8"};
    if (pick < 3) return fixed[pick];
    std::string name = in.bytes(in.byte() % 12);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "X";
    return name;
}

// Records from the call pool, or any bytes: a replica of another program's.
std::string records(Input& in) {
    const uint8_t kind = in.byte();
    if (kind & 0x80) return in.bytes(in.byte());
    std::string out;
    for (int i = 0, n = kind % 8; i < n; ++i)
        out += make_record(calls[in.byte() % call_count], "1A-NH", "12:00").bytes();
    if (kind & 0x40) out += "QQ9";  // a cut-off tail
    return out;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// As the replication engine delivers: a new file renamed over the old.
void replace_by_rename(const std::string& path, const std::string& bytes) {
    const std::string tmp = fs::path(path).parent_path().string() + "/.syncthing.tmp";
    write_file(tmp, bytes);
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) fs::remove(tmp, ec);
}

void step(Input& in) {
    std::error_code ec;
    const uint8_t op = in.byte();
    const std::string station = station_name(in, (op >> 4) % 4);
    const std::string dir = club_folder() + "/" + station;
    const std::string band = dir + "/" + band_names[in.byte() % band_count];
    fs::create_directory(dir, ec);
    switch (op % 10) {
        case 0:
            replace_by_rename(band, records(in));
            break;
        case 1: {  // written in place from a record boundary: a correction, a kill, a copy tool
            // Never waits: a FIFO of that name, made by an earlier step, has no reader.
            const int fd = ::open(band.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
            if (fd >= 0) {
                const std::string bytes = records(in);
                (void)!::pwrite(fd, bytes.data(), bytes.size(),
                                static_cast<off_t>(in.byte() % 8) * record_size);
                if (in.byte() & 1) (void)!::ftruncate(fd, (in.byte() % 8) * record_size);
                ::close(fd);
            }
            break;
        }
        case 2: {  // cut or grown, a sparse giant among them
            static const long long sizes[] = {
                0, 5, 22, 44, 66, 9999LL * 22 + 21, 9999LL * 22 + 22, 1100000000000LL};
            (void)!::truncate(band.c_str(), sizes[in.byte() % 8]);
            break;
        }
        case 3:
            fs::remove(band, ec);
            break;
        case 4: {  // no band file at all: a link, a FIFO, a folder of that name
            fs::remove_all(band, ec);
            const uint8_t k = in.byte() % 3;
            if (k == 0) fs::create_symlink(own_folder() + "/40-SSB.BND", band, ec);
            if (k == 1) ::mkfifo(band.c_str(), 0644);
            if (k == 2) fs::create_directory(band, ec);
            break;
        }
        case 5:
            replace_by_rename(dir + "/STATION.DAT", in.bytes(in.byte()));
            break;
        case 6:
            replace_by_rename(club_folder() + "/CLUB.DAT", in.bytes(in.byte()));
            if (in.byte() & 1) (void)!::truncate((club_folder() + "/CLUB.DAT").c_str(), 10LL << 30);
            break;
        case 7:
            fs::remove_all(dir, ec);
            break;
        case 8: {  // a station folder that is a link to another
            fs::remove_all(dir, ec);
            fs::create_directory_symlink(club_folder() + "/STN2", dir, ec);
            break;
        }
        case 9:
            replace_by_rename(dir + "/StarTime.DAT", in.bytes(in.byte() % 16));
            break;
    }
}

// A fresh whole read of every replica, by the club's rule.
struct Model {
    std::map<std::string, int> counts;
    std::map<std::string, std::pair<std::string, int>> first;  // band key + call -> station, no.
};

Model model() {
    Model m;
    std::error_code ec;
    std::vector<std::string> stations;
    for (const auto& e : fs::directory_iterator(club_folder(), ec)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || name == "STN1" || !e.is_directory(ec) || e.is_symlink(ec)) continue;
        stations.push_back(name);
    }
    std::sort(stations.begin(), stations.end());
    for (const auto& name : stations) {
        const std::string dir = club_folder() + "/" + name;
        std::map<std::string, std::string> files;  // key -> first name of that key
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string f = e.path().filename().string();
            if (!is_band_file_name(f)) continue;
            auto& slot = files[to_upper(f)];
            if (slot.empty() || f < slot) slot = f;
        }
        for (const auto& [key, f] : files) {
            struct stat st {};
            if (::lstat((dir + "/" + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_size > static_cast<long long>(max_band_file_bytes))
                continue;
            std::ifstream in(dir + "/" + f, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            const size_t whole = bytes.size() / record_size;
            if (whole) m.counts[key] += static_cast<int>(whole);
            for (size_t r = 0; r < whole; ++r) {
                const std::string call = bytes.substr(r * record_size, call_width);
                m.first.emplace(key + "|" + call, std::make_pair(name, static_cast<int>(r + 1)));
            }
        }
    }
    return m;
}

// Every name, size and time of the club folder: the club only ever reads.
std::string snapshot() {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(club_folder(), ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        out += it->path().string() + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return out;
}

void check(const Club& club) {
    const Model m = model();
    if (club.counts() != m.counts) {
        std::string got, want;
        for (const auto& [k, n] : club.counts()) got += " " + k + "=" + std::to_string(n);
        for (const auto& [k, n] : m.counts) want += " " + k + "=" + std::to_string(n);
        fuzz::fail("the club counts" + got + " where a fresh read counts" + want);
    }
    for (const char* band : band_names) {
        if (!is_band_file_name(band)) continue;
        for (const char* call : calls) {
            const std::string key = to_upper(band) + "|" + fit(call, call_width);
            const auto hit = club.find(band, fit(call, call_width));
            const auto want = m.first.find(key);
            const std::string got_text =
                hit ? hit->station + " " + std::to_string(hit->number) : "none";
            const std::string want_text =
                want != m.first.end()
                    ? want->second.first + " " + std::to_string(want->second.second)
                    : "none";
            if (got_text != want_text)
                fuzz::fail(std::string("finds ") + call + " on " + band + " at " + got_text +
                           " where a fresh read finds " + want_text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InScratch here;
    std::error_code ec;
    fs::remove_all(club_folder(), ec);
    fs::create_directories(own_folder());
    write_file(club_folder() + "/CLUB.DAT", "\"Fuzz Club\"\r\n");
    write_file(own_folder() + "/40-SSB.BND", make_record("QQ1AA", "1A-NH", "12:00").bytes());
    auto club = Club::of(own_folder());
    if (!club) fuzz::fail("the club folder is no club");
    Input in{data, data + size};
    while (!in.empty()) {
        // A refresh every step or every few: changes pile up between two looks.
        const int steps = 1 + in.byte() % 4;
        for (int i = 0; i < steps && !in.empty(); ++i) step(in);
        const std::string before = snapshot();
        club->refresh();
        (void)club->club_name();
        (void)club->too_large();
        (void)club->earliest_start();
        if (snapshot() != before) fuzz::fail("a refresh changed the club folder");
        check(*club);
    }
    const std::string stray = fuzz::Scratch::get().stray_files({"club"});
    if (!stray.empty()) fuzz::fail("written outside the club folder:" + stray);
    return 0;
}
