#include "export/formats.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace vt {

namespace {

constexpr const char* crlf = "\r\n";

size_t group_index(ModeGroup g) {
    return static_cast<size_t>(g);
}

std::string hhmm(int minute) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d", minute / 60, minute % 60);
    return buf;
}

// Cabrillo fields are separated by blanks, so a field may hold none and may not be empty.
std::string cabrillo_field(std::string s) {
    if (s.empty()) return "?";
    std::replace(s.begin(), s.end(), ' ', '?');
    return s;
}

std::string pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string right(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string club_of(const ContestLog& log, const Station& st) {
    if (st.club) return *st.club;
    return log.club.value_or("");
}

std::string adif_field(const std::string& name, const std::string& value) {
    // The length counts bytes, which is what every ADIF reader counts.
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

std::string exchange_text(const ClassSection& x) {
    return x.section.empty() ? x.cls : x.cls + " " + x.section;
}

}  // namespace

Score score_log(const ContestLog& log, int power_multiplier, int bonus) {
    Score s;
    s.power_multiplier = power_multiplier;
    s.bonus = bonus;
    std::map<std::tuple<int, int, std::string>, size_t> seen;
    std::map<int, BandCount> bands;
    for (size_t i = 0; i < log.contacts.size(); ++i) {
        const Contact& c = log.contacts[i];
        const BandMode& bm = c.band_mode;
        auto key = std::make_tuple(bm.band.order, static_cast<int>(bm.mode.group), c.call);
        auto [it, fresh] = seen.emplace(key, i);
        if (!fresh) {
            s.duplicates.push_back({it->second, i});
            continue;
        }
        auto& row = bands[bm.band.order];
        row.band = bm.band;
        ++row.by_group[group_index(bm.mode.group)];
        ++s.by_group[group_index(bm.mode.group)];
        ++s.contacts;
        s.points += qso_points(bm.mode.group);
    }
    for (auto& [order, row] : bands) s.bands.push_back(row);
    s.total = static_cast<long>(s.points) * power_multiplier + bonus;
    return s;
}

std::string make_cabrillo(const ContestLog& log, const Station& st, const Score& score) {
    std::string out;
    auto line = [&](const std::string& text) { out += text + crlf; };
    line("START-OF-LOG: 3.0");
    line("CONTEST: ARRL-FD");
    line("CALLSIGN: " + st.call);
    line("LOCATION: " + st.section);
    if (std::string club = club_of(log, st); !club.empty()) line("CLUB: " + club);
    if (!st.category_operator.empty()) line("CATEGORY-OPERATOR: " + st.category_operator);
    if (!st.category_station.empty()) line("CATEGORY-STATION: " + st.category_station);
    if (!st.category_transmitter.empty()) line("CATEGORY-TRANSMITTER: " + st.category_transmitter);
    if (!st.category_power.empty()) line("CATEGORY-POWER: " + st.category_power);
    line("OPERATORS: " + (st.operators.empty() ? st.call : st.operators));
    line("CLAIMED-SCORE: " + std::to_string(score.total));
    line(std::string("CREATED-BY: ") + export_program + " " + export_version);
    // Tags beginning with X- are for the reader and ignored by log checkers.
    line("X-DATES: " + log.start_note);
    for (const auto& c : log.contacts) {
        // Columns of the Field Day template: freq 6-10, mode 12-13, date 15-24, time 26-29,
        // sent call 31-43, class 45-47, section 49-54, received call 56-68, class 70-72,
        // section 74 on. A longer value keeps its blank and moves the rest along.
        std::string q = "QSO: " + right(c.band_mode.band.cabrillo, 5) + " " +
                        cabrillo_mode(c.band_mode.mode.group) + " " + iso_date(c.date) + " " +
                        hhmm(c.minute) + " " + pad(st.call, 13) + " " + pad(st.cls, 3) + " " +
                        pad(st.section, 6) + " " + pad(cabrillo_field(c.call), 13) + " " +
                        pad(cabrillo_field(c.exchange.cls), 3) + " " +
                        cabrillo_field(c.exchange.section);
        line(q);
    }
    line("END-OF-LOG:");
    return out;
}

std::string make_adif(const ContestLog& log, const Station& st, std::time_t created) {
    std::string out;
    // The header's free text must not start with '<'; none of ours holds one.
    out += std::string("Field Day log of ") + st.call + " exported by " + export_program + " " +
           export_version + crlf;
    out += "Dates: " + log.start_note + crlf;
    char stamp[32];
    long sec = utc_seconds_of_day(created);
    std::snprintf(stamp, sizeof stamp, "%s %02ld%02ld%02ld",
                  compact_date(utc_date(created)).c_str(), sec / 3600, sec % 3600 / 60, sec % 60);
    out += adif_field("ADIF_VER", "3.1.4") + crlf;
    out += adif_field("PROGRAMID", export_program) + crlf;
    out += adif_field("PROGRAMVERSION", export_version) + crlf;
    out += adif_field("CREATED_TIMESTAMP", stamp) + crlf;
    out += std::string("<EOH>") + crlf;
    std::string sent = exchange_text({st.cls, st.section});
    for (const auto& c : log.contacts) {
        const Mode& m = c.band_mode.mode;
        std::string r =
            adif_field("CALL", c.call) + " " + adif_field("QSO_DATE", compact_date(c.date)) + " " +
            adif_field("TIME_ON", hhmm(c.minute)) + " " +
            adif_field("BAND", c.band_mode.band.adif) + " " + adif_field("MODE", m.adif_mode) + " ";
        if (!m.adif_submode.empty()) r += adif_field("SUBMODE", m.adif_submode) + " ";
        r +=
            adif_field("CONTEST_ID", "ARRL-FIELD-DAY") + " " + adif_field("CLASS", c.exchange.cls) +
            " " + adif_field("ARRL_SECT", c.exchange.section) + " " +
            adif_field("STATION_CALLSIGN", st.call) + " " + adif_field("MY_ARRL_SECT", st.section) +
            " " + adif_field("SRX_STRING", exchange_text(c.exchange)) + " " +
            adif_field("STX_STRING", sent) + " <EOR>";
        out += r + crlf;
    }
    return out;
}

std::string make_summary(const ContestLog& log, const Station& st, const Score& score) {
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    std::string who = "Field Day summary";
    if (!st.call.empty()) who += ": " + st.call;
    if (!st.cls.empty()) who += " " + st.cls;
    if (!st.section.empty()) who += " " + st.section;
    line(who);
    if (std::string club = club_of(log, st); !club.empty()) line("Club: " + club);
    std::string files;
    for (const auto& f : log.band_files) files += " " + f;
    line("Band files:" + files);
    line("");
    auto row = [&](const std::string& name, const std::array<int, 3>& n) {
        line(pad(name, 8) + right(std::to_string(n[0]), 6) + right(std::to_string(n[1]), 8) +
             right(std::to_string(n[2]), 9) + right(std::to_string(n[0] + n[1] + n[2]), 8));
    };
    line("Band        CW   Phone  Digital   Total");
    for (const auto& b : score.bands) row(b.band.adif, b.by_group);
    row("Total", score.by_group);
    line("");
    const auto& g = score.by_group;
    line("QSO points:       " + std::to_string(g[0]) + " CW x 2 + " + std::to_string(g[1]) +
         " phone x 1 + " + std::to_string(g[2]) + " digital x 2 = " + std::to_string(score.points));
    line("Power multiplier: x" + std::to_string(score.power_multiplier));
    if (score.bonus) line("Bonus points:     " + std::to_string(score.bonus));
    std::string sum = std::to_string(score.points) + " x " + std::to_string(score.power_multiplier);
    if (score.bonus) sum += " + " + std::to_string(score.bonus);
    line("Total score:      " + sum + " = " + std::to_string(score.total));
    line("");
    if (score.duplicates.empty()) {
        line("Duplicates: none");
    } else {
        line("Duplicates, listed and not counted: " + std::to_string(score.duplicates.size()));
        for (const auto& d : score.duplicates) {
            const Contact& a = log.contacts[d.first];
            const Contact& b = log.contacts[d.repeat];
            line("  " + pad(b.call, 9) + " " + pad(b.band_mode.band.adif, 6) + " " +
                 pad(group_name(b.band_mode.mode.group), 8) + " " + b.band_file + " contact " +
                 std::to_string(b.number) + ", first " + a.band_file + " contact " +
                 std::to_string(a.number));
        }
    }
    return out;
}

}  // namespace vt
