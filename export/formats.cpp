// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/formats.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

#include "export/shown_text.h"

namespace vt {

namespace {

// Scores a contest log and writes it as Cabrillo, ADIF or a plain summary. score_log separates
// repeated contacts from the counted ones and adds these up by band, mode group and station;
// write_cabrillo takes just the total from that Score, write_summary prints its tables, and
// write_adif needs none of it. The Score refers to contacts by their index, so it must be used
// with the same unchanged log it was made from. That log must be in time order, because position
// decides which of two contacts is the repeat. Each writer sends its text to a Sink and ends with
// a flush.
constexpr const char* crlf = "\r\n";

// The enumerator's value is the index into the by_group arrays. The summary prints index 0 as CW,
// 1 as phone and 2 as digital, so reordering ModeGroup would put counts under the wrong heading.
size_t group_index(ModeGroup g) {
    return static_cast<size_t>(g);
}

// Minute 125 gives "0205": 125 / 60 is 2 and the remainder is 5. Both parts keep their leading
// zero, since the formats want four digits.
std::string hhmm(int minute) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d", minute / 60, minute % 60);
    return buf;
}

// Cabrillo fields are separated by blanks, so a field may hold none and may not be empty.
std::string cabrillo_field(std::string s) {
    // A missing value still has to fill its place, or the fields after it would be read one
    // position too early. "W1 AW" becomes "W1?AW" for the same reason.
    if (s.empty()) return "?";
    std::replace(s.begin(), s.end(), ' ', '?');
    return s;
}

// Never cuts: a text at or over the width comes back whole and pushes the following columns along.
std::string pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Like pad, but with the blanks in front, for numbers and frequencies: "7000" at width 5 becomes "
// 7000".
std::string right(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A club set on the station wins over the log's, even when it is empty; the writers then leave the
// club line out.
std::string club_of(const ContestLog& log, const Station& st) {
    if (st.club) return *st.club;
    return log.club.value_or("");
}

// The result looks like <CALL:4>W1AW. A reader takes exactly that many bytes, so the value must be
// in its final form, with any escaping done, before it gets here.
std::string adif_field(const std::string& name, const std::string& value) {
    // The length counts bytes, which is what every ADIF reader counts.
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

// Gives "3A NH", or just "3A" without a trailing blank when the section is empty.
std::string exchange_text(const ClassSection& x) {
    return x.section.empty() ? x.cls : x.cls + " " + x.section;
}

// Both members point at string literals, which live as long as the program, so nothing here owns
// or frees text.
struct CategoryList {
    const char* category;
    std::vector<const char*> values;
};

// The Cabrillo 3.0 header lists (WWROF, last revised 31 May 2022), in the header's order.
const std::vector<CategoryList>& category_lists() {
    // Built once, on first use, and never changed after that, so the pointers find_list hands out
    // stay good. The order of the rows is also the order of the CATEGORY lines in the output.
    static const std::vector<CategoryList> lists = {
        {"OPERATOR", {"SINGLE-OP", "MULTI-OP", "CHECKLOG"}},
        {"ASSISTED", {"ASSISTED", "NON-ASSISTED"}},
        {"BAND",
         {"ALL", "160M", "80M", "40M",  "20M",  "15M",  "10M",   "6M",         "4M",
          "2M",  "222",  "432", "902",  "1.2G", "2.3G", "3.4G",  "5.7G",       "10G",
          "24G", "47G",  "75G", "122G", "134G", "241G", "Light", "VHF-3-BAND", "VHF-FM-ONLY"}},
        {"MODE", {"CW", "DIGI", "FM", "RTTY", "SSB", "MIXED"}},
        {"POWER", {"HIGH", "LOW", "QRP"}},
        {"STATION",
         {"DISTRIBUTED", "FIXED", "MOBILE", "PORTABLE", "ROVER", "ROVER-LIMITED", "ROVER-UNLIMITED",
          "EXPEDITION", "HQ", "SCHOOL", "EXPLORER"}},
        {"TRANSMITTER", {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"}},
        {"TIME", {"6-HOURS", "8-HOURS", "12-HOURS", "24-HOURS"}},
        {"OVERLAY", {"CLASSIC", "ROOKIE", "TB-WIRED", "YOUTH", "NOVICE-TECH", "OVER-50"}},
    };
    return lists;
}

// The category must match letter for letter, in capitals and without the "CATEGORY-" prefix. Null
// means an unknown category, which the callers turn into an empty result.
const CategoryList* find_list(std::string_view category) {
    for (const auto& l : category_lists())
        if (category == l.category) return &l;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& cabrillo_categories() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& l : category_lists()) n.push_back(l.category);
        return n;
    }();
    return names;
}

// Returns the spelling of the list, not the caller's, so the header carries the official form, as
// in "Light". An unknown category and an unknown value both give nothing.
std::optional<std::string> cabrillo_category_value(std::string_view category,
                                                   std::string_view value) {
    if (const CategoryList* l = find_list(category))
        for (const char* v : l->values)
            if (iequals(v, value)) return std::string(v);
    return std::nullopt;
}

// For POWER this gives "HIGH, LOW, QRP"; an unknown category gives an empty text.
std::string cabrillo_category_list(std::string_view category) {
    std::string out;
    if (const CategoryList* l = find_list(category))
        for (const char* v : l->values) out += (out.empty() ? "" : ", ") + std::string(v);
    return out;
}

// Every contact is compared with the first, and one on another band settles it as "ALL". An empty
// log gives "ALL" too; first is null then, but the loop that dereferences it does not run.
std::string contacts_category_band(const ContestLog& log) {
    const Contact* first = log.contacts.empty() ? nullptr : &log.contacts.front();
    for (const auto& c : log.contacts)
        if (c.band_mode().band.order != first->band_mode().band.order) return "ALL";
    return first ? first->band_mode().band.category : "ALL";
}

// Works on category names, not mode groups, so FM and SSB contacts in one log give "MIXED"
// although both are phone. Every digital mode counts as "DIGI".
std::string contacts_category_mode(const ContestLog& log) {
    auto category = [](const Mode& m) -> std::string {
        switch (m.group) {
            case ModeGroup::cw:
                return "CW";
            case ModeGroup::digital:
                return "DIGI";
            case ModeGroup::phone:
                return m.adif_mode == "FM" ? "FM" : "SSB";
        }
        return "MIXED";
    };
    std::string mode;
    for (const auto& c : log.contacts) {
        std::string m = category(c.band_mode().mode);
        if (!mode.empty() && m != mode) return "MIXED";
        mode = m;
    }
    // A log with no contacts claims no one mode.
    return mode.empty() ? "MIXED" : mode;
}

// Finds the repeats first and counts afterwards, because the counting loop needs to know for each
// contact whether an earlier one already earned its points. Duplicates are judged across all
// folders together, so a contact at one station can repeat one made at another.
Score score_log(const ContestLog& log, int power_multiplier, int bonus) {
    Score s;
    s.power_multiplier = power_multiplier;
    s.bonus = bonus;
    const auto& contacts = log.contacts;
    // Contacts of one call on one band and mode group side by side, each run in time order:
    // the first of a run counts. An index sorted, not a map of every call, keeps it small.
    std::vector<uint32_t> order(contacts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    // The tuple holds references into the contacts, so comparing copies no call signs. FM and SSB
    // on one band share a group, and the same call on both is therefore a repeat.
    auto key = [&](uint32_t i) {
        const Contact& c = contacts[i];
        return std::tie(c.band_mode().band.order, c.band_mode().mode.group, c.call);
    };
    // std::sort does not keep equal elements in order, so the index is compared last. The log is
    // in time order, which makes the lower index the earlier contact.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::tuple_cat(key(a), std::tie(a)) < std::tuple_cat(key(b), std::tie(b));
    });
    std::vector<bool> repeat(contacts.size(), false);
    for (size_t k = 1; k < order.size(); ++k) {
        // For runs A A A B B, k starts at 1 with first 0, and positions 1 and 2 are recorded
        // against 0. The inner loop stops at k = 3, the first B; the outer step makes k 4 and
        // first 3, so the second B is matched with its own run. Every repeat thus refers to the
        // first of its run, not to the one just before it.
        size_t first = k - 1;
        while (k < order.size() && key(order[k]) == key(order[first])) {
            s.duplicates.push_back({order[first], order[k]});
            repeat[order[k]] = true;
            ++k;
        }
    }
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<uint32_t>().swap(order);
    // The runs were found by band and call; this puts the repeats back in log order for the list
    // in the summary.
    std::sort(s.duplicates.begin(), s.duplicates.end(),
              [](const Duplicate& a, const Duplicate& b) { return a.repeat < b.repeat; });

    // One row per station; two folders of one station (its laptop changed) share it.
    std::vector<size_t> row_of_folder;
    // row_of_folder gets one entry per folder, in the order of log.folders, so a contact's folder
    // index leads straight to its station row.
    for (const auto& f : log.folders) {
        std::string name = f.display_name();
        size_t row = 0;
        while (row < s.stations.size() && !iequals(s.stations[row].name, name)) ++row;
        if (row == s.stations.size()) s.stations.push_back({name});
        row_of_folder.push_back(row);
    }

    // Keyed by the band's order number, so the rows come out in band order however the contacts
    // are mixed. A band has a row only if a contact counted on it.
    std::map<int, BandCount> bands;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        const BandMode& bm = c.band_mode();
        // Null when the log lists no folders; the overall counts are still made then.
        StationCount* station =
            s.stations.empty() ? nullptr : &s.stations[row_of_folder[c.source->folder]];
        // A repeat adds to its station's duplicate count and to nothing else: no points, no
        // contact, no band row.
        if (repeat[i]) {
            if (station) ++station->duplicates;
            continue;
        }
        auto& row = bands[bm.band.order];
        row.band = bm.band;
        ++row.by_group[group_index(bm.mode.group)];
        ++s.by_group[group_index(bm.mode.group)];
        ++s.contacts;
        s.points += qso_points(bm.mode.group);
        if (station) {
            ++station->by_group[group_index(bm.mode.group)];
            ++station->contacts;
            station->points += qso_points(bm.mode.group);
        }
    }
    for (auto& [order, row] : bands) s.bands.push_back(row);
    // The bonus is added after the multiplication: 100 points at x2 with a bonus of 150 make 350,
    // not 500. The cast widens the points first, so the product is worked out as a long.
    s.total = static_cast<long>(s.points) * power_multiplier + bonus;
    return s;
}

void write_cabrillo(const ContestLog& log, const Station& st, const Score& score, Sink& out) {
    auto line = [&](const std::string& text) {
        out.put(text);
        out.put(crlf);
    };
    line("START-OF-LOG: 3.0");
    line("CONTEST: ARRL-FD");
    line("CALLSIGN: " + st.call);
    line("LOCATION: " + st.section);
    if (std::string club = club_of(log, st); !club.empty()) line("CLUB: " + club);
    for (const auto& category : cabrillo_categories()) {
        std::string value;
        // A category given for the station wins over what the contacts show, and one given as
        // empty drops its line. Only BAND and MODE can be derived from the log; any other category
        // that is not given is left out.
        if (auto given = st.categories.find(category); given != st.categories.end())
            value = given->second;
        else if (category == "BAND")
            value = contacts_category_band(log);
        else if (category == "MODE")
            value = contacts_category_mode(log);
        if (!value.empty()) line("CATEGORY-" + category + ": " + value);
    }
    line("OPERATORS: " + (st.operators.empty() ? st.call : st.operators));
    line("CLAIMED-SCORE: " + std::to_string(score.total));
    line(std::string("CREATED-BY: ") + export_program + " " + vt::version);
    // Tags beginning with X- are for the reader and ignored by log checkers.
    line("X-DATES: " + shown_ascii(log.start_note));
    // Repeats are written as well, although the claimed score above leaves them out.
    for (const auto& c : log.contacts) {
        // Columns of the Field Day template: freq 6-10, mode 12-13, date 15-24, time 26-29,
        // sent call 31-43, class 45-47, section 49-54, received call 56-68, class 70-72,
        // section 74 on. A longer value keeps its blank and moves the rest along.
        std::string q = "QSO: " + right(c.band_mode().band.cabrillo, 5) + " " +
                        cabrillo_mode(c.band_mode().mode.group) + " " + iso_date(c.date) + " " +
                        hhmm(c.minute) + " " + pad(st.call, 13) + " " + pad(st.cls, 3) + " " +
                        pad(st.section, 6) + " " + pad(cabrillo_field(c.call), 13) + " " +
                        pad(cabrillo_field(c.exchange.cls), 3) + " " +
                        cabrillo_field(c.exchange.section);
        line(q);
    }
    line("END-OF-LOG:");
    out.flush();
}

void write_adif(const ContestLog& log, const Station& st, std::time_t created, Sink& sink) {
    std::string out;
    // The header's free text must not start with '<'; none of ours holds one.
    out += std::string("Field Day log of ") + st.call + " exported by " + export_program + " " +
           vt::version + crlf;
    out += "Dates: " + shown_ascii(log.start_note) + crlf;
    char stamp[32];
    // Second 3725 of the day becomes 010205: one hour, two minutes, five seconds.
    long sec = utc_seconds_of_day(created);
    std::snprintf(stamp, sizeof stamp, "%s %02ld%02ld%02ld",
                  compact_date(utc_date(created)).c_str(), sec / 3600, sec % 3600 / 60, sec % 60);
    out += adif_field("ADIF_VER", "3.1.4") + crlf;
    out += adif_field("PROGRAMID", export_program) + crlf;
    out += adif_field("PROGRAMVERSION", vt::version) + crlf;
    out += adif_field("CREATED_TIMESTAMP", stamp) + crlf;
    out += std::string("<EOH>") + crlf;
    sink.put(out);
    // The sent exchange is the same in every record, so it is put together once.
    std::string sent = exchange_text({st.cls, st.section});
    // ADIF strings are ASCII; a name that is not is written with its bytes escaped.
    std::vector<std::string> stations;
    // Escaped once per folder and kept in folder order, so each record below finds its station by
    // the folder index of its band file.
    for (const auto& f : log.folders) stations.push_back(shown_ascii(f.station));
    for (const auto& c : log.contacts) {
        const Mode& m = c.band_mode().mode;
        std::string r = adif_field("CALL", c.call) + " " +
                        adif_field("QSO_DATE", compact_date(c.date)) + " " +
                        adif_field("TIME_ON", hhmm(c.minute)) + " " +
                        adif_field("BAND", c.band_mode().band.adif) + " " +
                        adif_field("MODE", m.adif_mode) + " ";
        // Left out when the mode has no submode, so no zero-length field is written.
        if (!m.adif_submode.empty()) r += adif_field("SUBMODE", m.adif_submode) + " ";
        r +=
            adif_field("CONTEST_ID", "ARRL-FIELD-DAY") + " " + adif_field("CLASS", c.exchange.cls) +
            " " + adif_field("ARRL_SECT", c.exchange.section) + " " +
            adif_field("STATION_CALLSIGN", st.call) + " " + adif_field("MY_ARRL_SECT", st.section) +
            " " + adif_field("SRX_STRING", exchange_text(c.exchange)) + " " +
            adif_field("STX_STRING", sent);
        if (const std::string& station = stations[c.source->folder]; !station.empty())
            r += " " + adif_field(adif_station_field, station);
        r += " <EOR>";
        // Each record goes to the sink as soon as it is built, so the whole file is never held in
        // one string.
        sink.put(r);
        sink.put(crlf);
    }
    sink.flush();
}

namespace {

// One line of the summary. Names come from the folders and may hold anything; the summary may
// go to a terminal.
using SummaryLine = std::function<void(const std::string&)>;

// The station, its club, and the band files read, by folder when there are several.
void summary_heading(const ContestLog& log, const Station& st, const SummaryLine& line) {
    std::string who = "Field Day summary";
    if (!st.call.empty()) who += ": " + st.call;
    if (!st.cls.empty()) who += " " + st.cls;
    if (!st.section.empty()) who += " " + st.section;
    line(who);
    if (std::string club = club_of(log, st); !club.empty()) line("Club: " + club);
    if (log.folders.size() == 1) {
        std::string files;
        for (const auto& b : log.sources) files += " " + b.name;
        line("Band files:" + files);
    } else {
        line("Band files:");
        for (size_t f = 0; f < log.folders.size(); ++f) {
            std::string files;
            for (const auto& b : log.sources)
                if (b.folder == f) files += " " + b.name;
            // log.sources lists only band files that hold contacts, so a folder may have none
            // here; it is still named, so that it is not missed.
            line("  " + log.folders[f].label + ":" + (files.empty() ? " none" : files));
        }
    }
    line("");
}

// Contacts by band and mode group, and the score worked out from them.
void summary_score(const Score& score, const SummaryLine& line) {
    // The widths 8, 6, 8, 9 and 8 line up with the heading below, where "CW" ends in column 14 and
    // "Total" in column 39. Change the two together.
    auto row = [&](const std::string& name, const std::array<int, 3>& n) {
        line(pad(name, 8) + right(std::to_string(n[0]), 6) + right(std::to_string(n[1]), 8) +
             right(std::to_string(n[2]), 9) + right(std::to_string(n[0] + n[1] + n[2]), 8));
    };
    line("Band        CW   Phone  Digital   Total");
    for (const auto& b : score.bands) row(b.band.adif, b.by_group);
    row("Total", score.by_group);
    line("");
    const auto& g = score.by_group;
    // The weights 2, 1 and 2 are plain text here, while the points come from qso_points through
    // score_log; a change there must be made here too. With 10 CW, 5 phone and 3 digital the line
    // reads 20 + 5 + 6 = 31.
    line("QSO points:       " + std::to_string(g[0]) + " CW x 2 + " + std::to_string(g[1]) +
         " phone x 1 + " + std::to_string(g[2]) + " digital x 2 = " + std::to_string(score.points));
    line("Power multiplier: x" + std::to_string(score.power_multiplier));
    if (score.bonus) line("Bonus points:     " + std::to_string(score.bonus));
    std::string sum = std::to_string(score.points) + " x " + std::to_string(score.power_multiplier);
    if (score.bonus) sum += " + " + std::to_string(score.bonus);
    line("Total score:      " + sum + " = " + std::to_string(score.total));
    line("");
}

// A club's stations, each with its contacts, points and duplicates; nothing for one station.
void summary_stations(const Score& score, const SummaryLine& line) {
    // Rows are counted, not folders: two folders of one station share a row, so they bring no
    // table.
    if (score.stations.size() <= 1) return;
    // 7 is the length of "Station", the least the first column needs. Names add 1, so at least one
    // blank follows the longest.
    size_t width = 7;
    for (const auto& row : score.stations) width = std::max(width, row.name.size() + 1);
    auto station_row = [&](const std::string& name, const std::array<int, 3>& n, int points,
                           int duplicates) {
        line(pad(name, width) + right(std::to_string(n[0]), 6) + right(std::to_string(n[1]), 8) +
             right(std::to_string(n[2]), 9) + right(std::to_string(n[0] + n[1] + n[2]), 8) +
             right(std::to_string(points), 8) + right(std::to_string(duplicates), 12));
    };
    line(pad("Station", width) + "    CW   Phone  Digital   Total  Points  Duplicates");
    for (const auto& row : score.stations)
        station_row(row.name, row.by_group, row.points, row.duplicates);
    // The totals come from the whole score, not from adding up the rows above.
    station_row("Total", score.by_group, score.points, static_cast<int>(score.duplicates.size()));
    line("");
}

// The duplicates left out of the score, each with the contact it repeats.
void summary_duplicates(const ContestLog& log, const Score& score, const SummaryLine& line) {
    if (score.duplicates.empty()) {
        line("Duplicates: none");
    } else {
        line("Duplicates, listed and not counted: " + std::to_string(score.duplicates.size()));
        for (const auto& d : score.duplicates) {
            // Both are indexes into log.contacts and are not checked.
            const Contact& a = log.contacts[d.first];
            const Contact& b = log.contacts[d.repeat];
            line("  " + pad(b.call, 9) + " " + pad(b.band_mode().band.adif, 6) + " " +
                 pad(group_name(b.band_mode().mode.group), 8) + " " + contact_place(b) +
                 ", first " + contact_place(a));
        }
    }
    line("");
}

// The contacts whose exchange names no known section or class.
void summary_exchanges_to_check(const ContestLog& log, const SummaryLine& line) {
    // Collected before printing because the heading gives their number. The pointers stay good, as
    // the log is not changed meanwhile.
    std::vector<const Contact*> to_check;
    for (const auto& c : log.contacts)
        if (!c.exchange_problem.empty()) to_check.push_back(&c);
    if (to_check.empty()) {
        line("Exchanges to check: none");
        return;
    }
    line("Exchanges to check (unknown section or class): " + std::to_string(to_check.size()));
    for (const Contact* c : to_check)
        line("  " + pad(c->call, 9) + " " + pad(c->band_mode().band.adif, 6) + " " +
             pad(group_name(c->band_mode().mode.group), 8) + " " + contact_place(*c) + ": " +
             c->exchange_problem);
}

}  // namespace

void write_summary(const ContestLog& log, const Station& st, const Score& score, Sink& out) {
    const SummaryLine line = [&](const std::string& text) {
        // The line end is put separately, after shown has dealt with the text, so it is not
        // treated as part of a name. The summary ends its lines with a bare newline, unlike the
        // two log formats.
        out.put(shown(text));
        out.put("\n");
    };
    summary_heading(log, st, line);
    summary_score(score, line);
    summary_stations(score, line);
    summary_duplicates(log, score, line);
    summary_exchanges_to_check(log, line);
    out.flush();
}

}  // namespace vt
