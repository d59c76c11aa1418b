// SPDX-License-Identifier: GPL-3.0-or-later
// The club's reading of the other stations' files, which come from other laptops and may be
// anything: band files of any size and bytes, STATION.DAT and CLUB.DAT of any bytes, station
// folders of any name, files replaced by rename, written in place, grown, cut, made huge, turned
// into links, FIFOs or folders between two refreshes.
//
// The input is a program of steps, each a command byte and its operands (see `step`). The
// club folder is the fake machine's, in memory: a sparse terabyte costs nothing, and the
// clock moves only between refreshes (by the round byte), so changes within one tick of the
// file system's clock come as often as changes long after. After every refresh: what the club
// finds and counts is exactly what a fresh whole read of every replica finds (a model written
// here from the folder's rule, not from the club's code); the club changed nothing, in memory
// or on the disk; nothing it held grew with a file's size (a huge allocation is libFuzzer's
// malloc limit).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "club/club.h"
#include "logfiles/club_layout.h"
#include "logfiles/log_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_folders.h"

namespace {

using namespace vt;
using vt::test::FakeFolders;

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

// Under the scratch folder, so a read that left the memory would find nothing there.
std::string club_folder() {
    static const std::string f = fuzz::Scratch::get().root() + "/club";
    return f;
}
std::unique_ptr<FakeFolders> folders;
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

void step(Input& in) {
    FakeFolders& f = *folders;
    const uint8_t op = in.byte();
    const std::string station = station_name(in, (op >> 4) % 4);
    const std::string dir = club_folder() + "/" + station;
    const std::string band = dir + "/" + band_names[in.byte() % band_count];
    f.make_folder(dir);
    switch (op % 10) {
        case 0:  // as the replication engine delivers: a new file renamed over the old
            f.replace(band, records(in));
            break;
        case 1: {  // written in place from a record boundary: a correction, a kill, a copy tool
            const std::string bytes = records(in);
            f.write_at(band, (in.byte() % 8) * static_cast<long long>(record_size), bytes);
            if (in.byte() & 1) f.truncate(band, (in.byte() % 8) * record_size);
            break;
        }
        case 2: {  // cut or grown, a sparse giant among them
            static const long long sizes[] = {
                0, 5, 22, 44, 66, 9999LL * 22 + 21, 9999LL * 22 + 22, 1100000000000LL};
            f.truncate(band, sizes[in.byte() % 8]);
            break;
        }
        case 3:
            if (f.status(band, false) && f.status(band, false)->kind != EntryKind::folder)
                f.remove(band);
            break;
        case 4: {  // no band file at all: a link, a FIFO, a folder of that name
            f.remove(band);
            const uint8_t k = in.byte() % 3;
            if (k == 0) f.make_link(band, own_folder() + "/40-SSB.BND");
            if (k == 1) f.make_fifo(band);
            if (k == 2) f.make_folder(band);
            break;
        }
        case 5:
            f.replace(dir + "/STATION.DAT", in.bytes(in.byte()));
            break;
        case 6:
            f.replace(club_folder() + "/CLUB.DAT", in.bytes(in.byte()));
            if (in.byte() & 1) f.truncate(club_folder() + "/CLUB.DAT", 10LL << 30);
            break;
        case 7:
            f.remove(dir);
            break;
        case 8:  // a station folder that is a link to another
            f.remove(dir);
            f.make_link(dir, club_folder() + "/STN2");
            break;
        case 9:
            f.replace(dir + "/StarTime.DAT", in.bytes(in.byte() % 16));
            break;
    }
}

// A fresh whole read of every replica, by the club's rule.
struct Model {
    std::map<std::string, int> counts;
    std::map<std::string, std::pair<std::string, int>> first;  // band key + call -> station, no.
};

Model model() {
    const FakeFolders& f = *folders;
    Model m;
    const auto club = f.list(club_folder(), 1 << 20, false);
    if (!club) return m;
    for (const auto& e : club->entries) {  // sorted by name
        if (e.name[0] == '.' || e.name == "STN1" || e.kind != EntryKind::folder) continue;
        const std::string dir = club_folder() + "/" + e.name;
        std::map<std::string, std::string> files;  // key -> first name of that key
        const auto listing = f.list(dir, 1 << 20, false);
        for (const auto& b : listing->entries) {
            if (!is_band_file_name(b.name)) continue;
            auto& slot = files[to_upper(b.name)];
            if (slot.empty() || b.name < slot) slot = b.name;
        }
        for (const auto& [key, name] : files) {
            const auto st = f.status(dir + "/" + name, false);
            if (!st || st->kind != EntryKind::file ||
                st->size > static_cast<long long>(max_band_file_bytes))
                continue;
            const std::string bytes = f.bytes(dir + "/" + name);
            const size_t whole = bytes.size() / record_size;
            if (whole) m.counts[key] += static_cast<int>(whole);
            for (size_t r = 0; r < whole; ++r) {
                const std::string call = bytes.substr(r * record_size, call_width);
                m.first.emplace(key + "|" + call, std::make_pair(e.name, static_cast<int>(r + 1)));
            }
        }
    }
    return m;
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
    folders = std::make_unique<FakeFolders>(club_folder());
    folders->make_folder(own_folder());
    folders->write(club_folder() + "/CLUB.DAT", "\"Fuzz Club\"\r\n");
    folders->write(own_folder() + "/40-SSB.BND", make_record("QQ1AA", "1A-NH", "12:00").bytes());
    auto club = Club::of(own_folder(), *folders);
    if (!club) fuzz::fail("the club folder is no club");
    Input in{data, data + size};
    while (!in.empty()) {
        // A refresh every step or every few: changes pile up between two looks; and up to 3 s
        // pass before the look, within the file system's tick or past it.
        const uint8_t round = in.byte();
        for (int i = 0, steps = 1 + round % 4; i < steps && !in.empty(); ++i) step(in);
        folders->advance((round >> 2) % 4);
        const long long before = folders->changes();
        club->refresh();
        (void)club->club_name();
        (void)club->too_large();
        (void)club->earliest_start();
        if (folders->changes() != before) fuzz::fail("a refresh changed the club folder");
        check(*club);
    }
    club.reset();
    folders.reset();
    const std::string stray = fuzz::Scratch::get().stray_files({});
    if (!stray.empty()) fuzz::fail("written on the disk:" + stray);
    return 0;
}
