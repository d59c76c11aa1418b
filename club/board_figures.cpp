// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/board_figures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

#include "base/day_projection.h"
#include "base/format.h"
#include "base/timebase.h"
#include "club/board_club.h"
#include "export/band_mode.h"
#include "export/contest_log.h"
#include "export/formats.h"
#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"

namespace vt {

namespace {

// Turns a club folder's band files into the figures a scoreboard shows, and those into JSON. A
// refresh rereads the club and hashes its stations, start and records; when that signature
// changes, the records are parsed, put in time order, scored and cached. Rates, silent stations,
// clock marks, chart hours and the projection are then worked out from the cache and the given
// time. Cached times are minutes from a base minute, so contacts past midnight still compare in
// order, and the per-contact vectors share the index of the time-ordered log.
constexpr int minutes_per_day = 1440;

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Minutes outside one day are wrapped first, negative ones too: -1 becomes (-1 + 1440) % 1440 =
// 1439, printed 23:59.
std::string hhmm(int minute_of_day) {
    minute_of_day = ((minute_of_day % minutes_per_day) + minutes_per_day) % minutes_per_day;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minute_of_day / 60, minute_of_day % 60);
    return buf;
}

// The band-mode a band file holds, as the board names it: its name without ".BND".
std::string band_key(const std::string& file) {
    return to_upper(file.substr(0, file.size() >= 4 ? file.size() - 4 : file.size()));
}

// Chained, so the order of the parts counts as well as their content. std::hash need not give the
// same value in another run, so the result is fit for memory but not for a file.
std::uint64_t mix(std::uint64_t h, std::string_view s) {
    return (h ^ std::hash<std::string_view>{}(s)) * 0x100000001b3ULL + s.size();
}

// The minutes two clocks are apart when a contact stamped `stamp` arrived at `arrived` (minute
// of the day), the nearer way round midnight.
int minutes_apart(int stamp, int arrived) {
    // Stamp 23:59 (1439) arriving at 00:02 (2) differs by 1437, more than half a day, so it
    // becomes -3 and the answer is 3.
    int diff = stamp - arrived;
    if (diff > 720) diff -= minutes_per_day;
    if (diff < -720) diff += minutes_per_day;
    return diff < 0 ? -diff : diff;
}

}  // namespace

// The club's contacts as last scored: kept while the band files stay as they were, so a
// refresh that finds nothing new only brings the time-bound figures up to date.
struct BoardReader::Scored {
    ContestLog log;
    Score score;
    std::optional<double> start;
    std::vector<std::string> stations;      // by folder index
    std::vector<int> offset;                // per contact: minutes after the start minute
    std::vector<bool> repeat;               // per contact
    std::vector<std::string> bands;         // band-modes in the chart's order
    std::vector<int> band;                  // per contact: its band-mode's index in `bands`
    std::vector<std::optional<int>> apart;  // per station: clock minutes apart
    std::vector<std::time_t> newest_arrival;
    int base = 0;  // the minute of the day offsets count from
};

BoardReader::BoardReader(const std::string& folder) : club_(std::make_unique<BoardClub>(folder)) {}
BoardReader::~BoardReader() = default;

// Builds a new Scored beside the old one and swaps it in at the end, so an exception on the way
// leaves the former result in place. refresh() calls it once the club has been brought up to date.
void BoardReader::rescore() {
    auto s = std::make_unique<Scored>();
    s->stations = club_->stations();
    for (const auto& name : s->stations) {
        StationFolder f;
        f.path = club_->folder() + "/" + name;
        f.label = name;
        f.in_club = true;
        s->log.folders.push_back(f);
    }
    s->start = club_->start();
    EventStart start{0, false, false};
    if (s->start) {
        // Splits the start into its minute and whether it falls on the minute: 64800.4 s gives
        // minute 1080 with 0.4 s left, so true; 64830 s gives 1080 with 30 s left, so false.
        const double whole = std::floor(*s->start / 60);
        start = {static_cast<int>(whole), *s->start - whole * 60 < 1.0, true};
    }
    s->apart.assign(s->stations.size(), std::nullopt);
    s->newest_arrival.assign(s->stations.size(), 0);
    std::vector<long long> newest_mtime(s->stations.size(), -1);

    // First the times of every record, in the stations' order, the band files' and their own;
    // the contacts are then made once, in time order.
    struct Entry {
        int absolute;  // day * 1440 + minute
        std::uint32_t source, index;
        bool time_known;
    };
    std::vector<Entry> entries;
    // These views are read again after each_band_file has returned, so the club must not be
    // refreshed before the contacts are made.
    std::vector<std::string_view> views;  // per source: its records
    club_->each_band_file([&](const std::string& station, const std::string& file,
                              std::string_view records) {
        auto bm = parse_band_mode(file);
        // The division drops a partial record at the end. Files without a whole record leave here,
        // so minutes.back() further down has an element.
        const size_t count = records.size() / record_size;
        if (!bm || count == 0) return;
        // A binary search, which relies on the station names being sorted; a station not in the
        // list is passed over.
        const size_t folder =
            static_cast<size_t>(std::lower_bound(s->stations.begin(), s->stations.end(), station) -
                                s->stations.begin());
        if (folder >= s->stations.size() || s->stations[folder] != station) return;
        const auto source = static_cast<std::uint32_t>(s->log.sources.size());
        s->log.sources.push_back({file, station + "/" + file, *bm, folder});
        views.push_back(records);
        std::vector<std::optional<int>> minutes(count);
        for (size_t i = 0; i < count; ++i)
            minutes[i] =
                parse_hhmm(records.substr(i * record_size + call_width + class_width, time_width));
        const auto days = assign_days(minutes, start);
        std::optional<int> last;
        for (size_t i = 0; i < count; ++i) {
            // A record without a readable time takes the minute of the last readable one before it
            // in its file, or the start minute if there is none.
            if (minutes[i]) last = minutes[i];
            // Day 1 at 00:05 becomes 1440 + 5 = 1445 and so sorts after day 0 at 23:59, which is
            // 1439.
            entries.push_back({days[i] * minutes_per_day + (last ? *last : start.minute), source,
                               static_cast<std::uint32_t>(i), minutes[i].has_value()});
        }
        // The clock check of `vt-club status`: the newest band file's last contact against
        // the time it arrived here.
        struct stat st {};
        if (::lstat((club_->folder() + "/" + station + "/" + file).c_str(), &st) == 0) {
            const long long mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
            if (mtime > newest_mtime[folder]) {
                newest_mtime[folder] = mtime;
                // The modification time picks the file, but the status-change time serves as its
                // arrival: this system's clock sets it, while a copy can carry the modification
                // time over from the other machine.
                s->newest_arrival[folder] = st.st_ctime;
                s->apart[folder].reset();
                if (minutes.back()) {
                    std::tm tm{};
                    ::gmtime_r(&st.st_ctime, &tm);
                    const int diff = minutes_apart(*minutes.back(), tm.tm_hour * 60 + tm.tm_min);
                    if (diff > 2) s->apart[folder] = diff;
                }
            }
        }
    });

    // Time order, as the export's: contacts of one minute keep the stations' order, the band
    // files' and their own.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.absolute < b.absolute; });
    s->log.contacts.reserve(entries.size());
    for (const Entry& e : entries) {
        const std::string_view r =
            views[e.source].substr(static_cast<size_t>(e.index) * record_size, record_size);
        Contact& c = s->log.contacts.emplace_back();
        // This pointer holds because no source is added after this point, and handing over the
        // unique_ptr at the end doesn't move the log itself.
        c.source = &s->log.sources[e.source];
        c.number = static_cast<int>(e.index + 1);
        c.call = printable(trim_right(r.substr(0, call_width)));
        c.exchange = split_class_section(printable(trim_right(r.substr(call_width, class_width))));
        c.minute = e.absolute % minutes_per_day;
        c.day = e.absolute / minutes_per_day;
        c.time_known = e.time_known;
    }

    s->score = score_log(s->log, 1, 0);
    s->repeat.assign(s->log.contacts.size(), false);
    for (const auto& d : s->score.duplicates) s->repeat[d.repeat] = true;

    // Offsets from the start, or from the hour of the first contact when no start is known.
    s->base =
        start.known ? start.minute : (entries.empty() ? 0 : entries.front().absolute / 60 * 60);
    // With base 1080 (18:00), a contact on day 1 at 00:05 has offset 1445 - 1080 = 365. One
    // stamped before the start is held at 0 and counts in the first hour.
    s->offset.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        s->offset[i] = std::max(0, entries[i].absolute - s->base);

    // The band-modes, low bands first, and each source's place among them.
    std::vector<std::pair<std::pair<int, int>, std::string>> bands;
    std::vector<std::string> keys;
    for (const auto& src : s->log.sources) {
        keys.push_back(band_key(src.name));
        // The sort below compares band order, then mode group, then name. A band-mode worked at
        // several stations gets one entry, ranked by the first file that has it.
        std::pair<int, int> rank{src.band_mode.band.order,
                                 static_cast<int>(src.band_mode.mode.group)};
        if (std::none_of(bands.begin(), bands.end(),
                         [&](auto& b) { return b.second == keys.back(); }))
            bands.push_back({rank, keys.back()});
    }
    std::sort(bands.begin(), bands.end());
    for (auto& b : bands) s->bands.push_back(b.second);
    std::vector<int> band_of_source;
    band_of_source.reserve(keys.size());
    for (const auto& k : keys)
        band_of_source.push_back(
            static_cast<int>(std::find(s->bands.begin(), s->bands.end(), k) - s->bands.begin()));
    s->band.reserve(entries.size());
    for (const Entry& e : entries) s->band.push_back(band_of_source[e.source]);
    scored_ = std::move(s);
}

BoardFigures BoardReader::refresh(std::time_t now) {
    BoardFigures f;
    if (!*club_) return f;
    club_->refresh();
    std::uint64_t sig = 0xcbf29ce484222325ULL;
    for (const auto& name : club_->stations()) sig = mix(sig, name);
    // A start written anew (STARTAGN) moves every contact's hour.
    if (auto start = club_->start()) sig = mix(sig, std::to_string(*start));
    club_->each_band_file(
        [&](const std::string& station, const std::string& file, std::string_view records) {
            sig = mix(mix(mix(sig, station), file), records);
        });
    // The time of day isn't in the signature, so unchanged records reuse the score. The signature
    // is stored after rescore() returns; if that throws, the next refresh tries again.
    if (!scored_ || sig != signature_) {
        rescore();
        signature_ = sig;
    }
    const Scored& s = *scored_;

    std::string name = club_->club_name();
    if (name.empty()) {
        // A folder of no club: the club name the logger keeps, else the folder's own name.
        try {
            ContestDir dir(club_->folder() + "/" + (s.stations.empty() ? "" : s.stations[0]));
            // The kept name is read for a lone station. With several stations and no club name the
            // name stays empty, and the page falls back to its own heading.
            if (s.stations.size() == 1 && dir.exists(club_name_file))
                name = std::string(trim_right(read_state_item(dir, club_name_file)));
        } catch (const std::exception&) {
            name.clear();
        }
        if (name.empty() && s.stations.size() == 1) name = s.stations[0];
    }
    f.club = name;

    std::tm tm{};
    ::gmtime_r(&now, &tm);
    const int now_second = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    f.now = now_second / 60;
    f.total = s.score.contacts;
    f.points = s.score.points;
    f.duplicates = static_cast<int>(s.score.duplicates.size());
    f.logged = static_cast<int>(s.log.contacts.size());
    f.bands = s.bands;

    // Where now falls among the contacts' offsets: the wrapped time since the start, a day on
    // when the contacts have gone past midnight twice.
    int now_offset = ((f.now - s.base) % minutes_per_day + minutes_per_day) % minutes_per_day;
    // Offsets never decrease along the contacts, so the last is the newest. Now is on the same
    // scale: 00:30 with base 1080 wraps to 30 - 1080 + 1440 = 390.
    const int newest = s.offset.empty() ? 0 : s.offset.back();
    while (now_offset + minutes_per_day <= newest + 5) now_offset += minutes_per_day;

    if (s.start) {
        f.start = static_cast<int>(*s.start / 60);
        const double elapsed = now_second - *s.start;
        // The projection starts from the logged count, duplicates included. Without a known start,
        // or in the first hour, it stays empty and is served as null.
        if (!in_first_hour(elapsed))
            if (auto p = day_projection(elapsed, f.logged))
                f.projection = std::lround(std::floor(*p));
    }

    // The stations.
    for (size_t i = 0; i < s.stations.size(); ++i) {
        BoardStation st;
        st.name = s.stations[i];
        // Only of a contact that arrived lately, as `vt-club status` judges it.
        const std::time_t since = now - s.newest_arrival[i];
        // Judged at each refresh, so a mark goes out 15 minutes after the arrival without a new
        // scoring. A station with no band file has arrival 0, far outside the window.
        st.clock_apart = since > -15L * 60 && since < 15L * 60 ? s.apart[i] : std::nullopt;
        f.stations.push_back(std::move(st));
    }
    std::vector<int> last_offset(s.stations.size(), -1);
    // The chart reaches the later of now and the newest contact: 365 minutes give 365 / 60 + 1 = 7
    // hours.
    const int hours = std::min(board_max_hours, std::max(newest, now_offset) / 60 + 1);
    const size_t nb = s.bands.size(), ns = s.stations.size();
    // Counted in tables first, made into the figures' maps once.
    std::vector<int> station_bands(ns * nb), hour_bands(static_cast<size_t>(hours) * nb),
        hour_stations(static_cast<size_t>(hours) * ns);
    for (size_t i = 0; i < s.log.contacts.size(); ++i) {
        const Contact& c = s.log.contacts[i];
        const size_t folder = c.source->folder;
        BoardStation& st = f.stations[folder];
        // Comes before the duplicate test, so a repeated contact still renews the station's last
        // time and keeps it from being silent.
        last_offset[folder] = std::max(last_offset[folder], s.offset[i]);
        if (s.repeat[i]) {
            ++st.duplicates;
            continue;
        }
        const auto band = static_cast<size_t>(s.band[i]);
        ++st.total;
        ++station_bands[folder * nb + band];
        // A contact beyond the chart's last hour is left out of the hour tables but still counts
        // in the totals.
        if (const int h = s.offset[i] / 60; h < hours) {
            ++hour_bands[static_cast<size_t>(h) * nb + band];
            ++hour_stations[static_cast<size_t>(h) * ns + folder];
        }
        // Sixty whole minutes including the current one: at offset 390, those from 331 to 390.
        // Contacts stamped later than now stay out of both rates.
        if (s.offset[i] <= now_offset && s.offset[i] > now_offset - 60) {
            ++f.rate60;
            // Ten minutes are a sixth of an hour, so each contact adds six: 3 contacts show as 18
            // an hour.
            if (s.offset[i] > now_offset - 10) f.rate10 += 6;
        }
    }
    for (int h = 0; h < hours; ++h) {
        // Base 1080 with h = 6 gives 1440 % 1440 = 0, an hour beginning at 00:00. Counts of zero
        // get no key in the maps, which the page's script reads as none.
        BoardHour hour{(s.base + h * 60) % minutes_per_day, {}, {}};
        for (size_t b = 0; b < nb; ++b)
            if (int n = hour_bands[static_cast<size_t>(h) * nb + b]) hour.bands[s.bands[b]] = n;
        for (size_t k = 0; k < ns; ++k)
            if (int n = hour_stations[static_cast<size_t>(h) * ns + k])
                hour.stations[s.stations[k]] = n;
        f.hours.push_back(std::move(hour));
    }
    for (size_t k = 0; k < ns; ++k)
        for (size_t b = 0; b < nb; ++b)
            if (int n = station_bands[k * nb + b]) f.stations[k].bands[s.bands[b]] = n;
    for (size_t i = 0; i < f.stations.size(); ++i) {
        BoardStation& st = f.stations[i];
        // -1 stands for a station without contacts, which has no last time and is silent. A gap of
        // exactly 15 minutes is not yet silent.
        if (last_offset[i] >= 0) st.last = (s.base + last_offset[i]) % minutes_per_day;
        st.silent = last_offset[i] < 0 || now_offset - last_offset[i] > 15;
    }
    const size_t n = std::min(board_last_contacts, s.log.contacts.size());
    for (size_t k = 0; k < n; ++k) {
        const Contact& c = s.log.contacts[s.log.contacts.size() - 1 - k];
        std::string exchange = c.exchange.cls;
        if (!c.exchange.section.empty()) exchange += "-" + c.exchange.section;
        f.last.push_back(
            {c.minute, s.stations[c.source->folder], c.call, exchange, band_key(c.source->name)});
    }
    return f;
}

std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    auto escape = [&](unsigned code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", code);
        out += buf;
    };
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '"')
                out += "\\\"";
            else if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&')
                escape(c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole, shortest-form UTF-8 sequence of a character other than a surrogate.
        size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 0;
        // The payload bits of the lead byte. Stray continuation bytes, 0xc0, 0xc1 and bytes above
        // 0xf4 have len 0 and are refused on the next line, whatever this gives.
        unsigned code = len == 2 ? c & 0x1fu : len == 3 ? c & 0x0fu : c & 0x07u;
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) ok = false;
            code = (code << 6) | (p[i + k] & 0x3fu);
        }
        // The bytes e0 80 80 decode to 0, a longer form than needed, and are refused. Two-byte
        // forms need no such test, as the least lead, 0xc2, already gives 0x80 or more.
        if (ok && ((len == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
                   (len == 4 && (code < 0x10000 || code > 0x10ffff))))
            ok = false;
        if (!ok) {
            // One byte is passed over and the next looked at afresh: 0xe2 followed by A gives
            // U+FFFD and then A.
            out += "\\ufffd";
            ++i;
        } else if (code == 0x2028 || code == 0x2029) {
            // Both are legal in a JSON string but end the line in older JavaScript string
            // literals.
            escape(code);
            i += len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out + "\"";
}

std::string html_escaped(std::string_view text) {
    std::string out;
    // Each character is looked at once, so the ampersand of an entity just written isn't escaped
    // again. Bytes that aren't valid UTF-8 pass through unchanged.
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Equal figures give equal text, as the fields come in a fixed order and the maps are sorted; the
// page compares the text to skip a redraw.
std::string board_json(const BoardFigures& f) {
    std::string o;
    auto num = [](long v) { return std::to_string(v); };
    auto counts = [&](const std::map<std::string, int>& m) {
        std::string t = "{";
        for (const auto& [k, v] : m) t += (t.size() > 1 ? "," : "") + json_quoted(k) + ":" + num(v);
        return t + "}";
    };
    auto time_or_null = [&](const std::optional<int>& m) {
        return m ? json_quoted(hhmm(*m)) : std::string("null");
    };
    o += "{\"club\":" + json_quoted(f.club);
    o += ",\"updated\":" + json_quoted(hhmm(f.now));
    o += ",\"start\":" + time_or_null(f.start);
    o += ",\"total\":" + num(f.total) + ",\"points\":" + num(f.points);
    o += ",\"projection\":" + (f.projection ? num(*f.projection) : std::string("null"));
    o += ",\"logged\":" + num(f.logged) + ",\"duplicates\":" + num(f.duplicates);
    o += ",\"rate10\":" + num(f.rate10) + ",\"rate60\":" + num(f.rate60);
    // This array carries the order to show. The count maps are sorted as text, which puts 20-CW
    // before 80-CW.
    o += ",\"bands\":[";
    for (size_t i = 0; i < f.bands.size(); ++i) o += (i ? "," : "") + json_quoted(f.bands[i]);
    o += "],\"stations\":[";
    for (size_t i = 0; i < f.stations.size(); ++i) {
        const auto& s = f.stations[i];
        // The std::string is needed: a choice between two literals plus a third would add
        // pointers, which doesn't compile.
        o += std::string(i ? "," : "") + "{\"name\":" + json_quoted(s.name) +
             ",\"total\":" + num(s.total) + ",\"duplicates\":" + num(s.duplicates) +
             ",\"last\":" + time_or_null(s.last) + ",\"silent\":" + (s.silent ? "true" : "false") +
             ",\"clock_apart\":" + (s.clock_apart ? num(*s.clock_apart) : std::string("null")) +
             ",\"bands\":" + counts(s.bands) + "}";
    }
    o += "],\"hours\":[";
    for (size_t i = 0; i < f.hours.size(); ++i) {
        const auto& h = f.hours[i];
        o += std::string(i ? "," : "") + "{\"start\":" + json_quoted(hhmm(h.start)) +
             ",\"bands\":" + counts(h.bands) + ",\"stations\":" + counts(h.stations) + "}";
    }
    o += "],\"last\":[";
    for (size_t i = 0; i < f.last.size(); ++i) {
        const auto& c = f.last[i];
        o += std::string(i ? "," : "") + "{\"time\":" + json_quoted(hhmm(c.minute)) +
             ",\"station\":" + json_quoted(c.station) + ",\"call\":" + json_quoted(c.call) +
             ",\"class\":" + json_quoted(c.exchange) + ",\"band\":" + json_quoted(c.band) + "}";
    }
    o += "]}\n";
    return o;
}

}  // namespace vt
