// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/wsjtx_message.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace vt::wsjtx {

namespace {

// Turns one datagram into a contact ready for the log, a refusal with its reason, or a result
// marked ignored. decode walks the bytes with a Reader whose position only moves forward, so the
// fields have to be taken in message order. An ADIF message is split by read_adif_record first;
// both kinds then fill the same Fields, and finish checks call, band, exchange and time in that
// order, the first failure giving the reason. The check functions hand back that reason as text,
// empty when the value passed, and printable makes quoted input fit to show.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// A plain range test, so neither the locale nor a negative char value matters.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Capitals only: callers pass their text through upper_text first, or "2a" would have no letter.
bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}
std::string upper_text(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = upper(c);
    return out;
}
// The result points into the caller's text and lives no longer than it. Line ends are dropped only
// at the back.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The amateur bands by ADIF name and edges in kHz; `number` is empty for the bands Field Day
// does not count (the WARC bands, 60 m and the like), so they can be named when refused.
struct BandRow {
    const char* adif;
    const char* number;
    // Both edges belong to the band.
    long low_khz, high_khz;
};
// The first matching row wins: 54000 kHz lies in both 6m and 5m and is named 6m. The array size
// must equal the number of rows, because a spare row would have a null `adif`, which band_named
// reads as text.
constexpr std::array<BandRow, 27> bands{{
    {"2190m", "", 135, 138},
    {"630m", "", 472, 479},
    {"160m", "160", 1800, 2000},
    {"80m", "80", 3500, 4000},
    {"60m", "", 5060, 5450},
    {"40m", "40", 7000, 7300},
    {"30m", "", 10100, 10150},
    {"20m", "20", 14000, 14350},
    {"17m", "", 18068, 18168},
    {"15m", "15", 21000, 21450},
    {"12m", "", 24890, 24990},
    {"10m", "10", 28000, 29700},
    {"8m", "", 40000, 45000},
    {"6m", "6", 50000, 54000},
    {"5m", "", 54000, 69900},
    {"4m", "", 70000, 71000},
    {"2m", "2", 144000, 148000},
    {"1.25m", "222", 222000, 225000},
    {"70cm", "440", 420000, 450000},
    {"33cm", "902", 902000, 928000},
    {"23cm", "1296", 1240000, 1300000},
    {"13cm", "2304", 2300000, 2450000},
    {"9cm", "3456", 3300000, 3500000},
    {"6cm", "5760", 5650000, 5925000},
    {"3cm", "10G", 10000000, 10500000},
    {"1.25cm", "", 24000000, 24250000},
    {"6mm", "", 47000000, 47200000},
}};

// Capitals and surrounding blanks do not matter, so " 20M" finds "20m". The pointer leads into the
// constant table and stays valid; null means no such band.
const BandRow* band_named(std::string_view name) {
    const std::string n = upper_text(trimmed(name));
    for (const auto& b : bands)
        if (upper_text(b.adif) == n) return &b;
    return nullptr;
}
// Null between the bands: 14074 finds 20m, 14400 finds nothing.
const BandRow* band_of_khz(double khz) {
    for (const auto& b : bands)
        if (khz >= static_cast<double>(b.low_khz) && khz <= static_cast<double>(b.high_khz))
            return &b;
    return nullptr;
}

struct Refusal {
    std::string reason;
};

// The checked contact from the fields both messages carry, or why it cannot be logged.
struct Fields {
    std::string call, band_name, exchange_class, exchange_section, exchange_text;
    // Looked at only when `band_name` is empty.
    std::optional<double> khz;
    std::optional<std::time_t> when;
    std::string time_text;  // "HHMM" or "HHMMSS" as ADIF gives it; empty for type 5
};

// `call` is written only when the check passes. The reason quotes the raw text, so the operator
// sees what was sent.
std::string check_call(std::string_view raw, std::string& call) {
    std::string c = upper_text(trimmed(raw));
    if (c.empty()) return "no call";
    bool letter = false, digit = false, odd = false;
    for (char ch : c) {
        letter = letter || is_letter(ch);
        digit = digit || is_digit(ch);
        // A slash counts as odd, so a portable call such as "K1ABC/P" is refused.
        odd = odd || !(is_letter(ch) || is_digit(ch));
    }
    if (odd || c.size() > 8 || c.size() < 3 || !letter || !digit)
        return "call " + printable(raw) + " is not one the log holds (3 to 8 letters and digits)";
    call = c;
    return "";
}

// "2A" and "CT" as the logger stores them: "2A-CT", class 1 to 99 and a letter, section at
// least 2 letters or digits, 9 characters at most.
std::string check_exchange(std::string_view klass, std::string_view section, std::string_view shown,
                           std::string& out) {
    const std::string k = upper_text(trimmed(klass)), s = upper_text(trimmed(section));
    std::string bad = "exchange " + printable(shown) + " is no class and section (as 2A CT)";
    size_t digits = 0;
    while (digits < k.size() && is_digit(k[digits])) ++digits;
    // With "12A", digits is 2 and the size 3, so it passes; "100A" has three digits and "05A" a
    // leading zero. The test for no digits comes first because back() must not be called on an
    // empty string.
    if (digits == 0 || digits > 2 || k.size() != digits + 1 || !is_letter(k.back()) || k[0] == '0')
        return bad;
    if (s.size() < 2) return bad;
    for (char c : s)
        if (!is_letter(c) && !is_digit(c)) return bad;
    // The 1 is the hyphen. "2A" leaves room for a section of six characters, "12A" for five.
    if (k.size() + 1 + s.size() > 9) return bad;
    out = k + "-" + s;
    return "";
}

std::string check_exchange_text(std::string_view text, std::string& out) {
    // "2A CT", or as typed elsewhere "2A-CT".
    std::string_view t = trimmed(text);
    size_t cut = t.find_first_of(" -\t");
    // Without a separator there is no section; the empty one makes check_exchange refuse with its
    // usual wording.
    if (cut == std::string_view::npos) return check_exchange(t, "", text, out);
    std::string_view rest = trimmed(t.substr(cut + 1));
    // Covers a hyphen set between blanks: "2A - CT" is cut at the first blank, leaving "- CT", and
    // then "CT".
    if (!rest.empty() && rest.front() == '-') rest = trimmed(rest.substr(1));
    // A third word is refused rather than dropped, so "2A CT 599" does not pass as "2A-CT".
    if (rest.find_first_of(" -\t") != std::string_view::npos)
        return "exchange " + printable(text) + " is no class and section (as 2A CT)";
    return check_exchange(t.substr(0, cut), rest, text, out);
}

std::string civil_text(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. 2024-02-29 gives y 2023, era 5, yoe 23, doy 365 and doe 8765, which makes
    // day 19782.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first to land in the era
    // below: y -1 gives era -1, and yoe stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 becomes unsigned and wraps, and the sum wraps back: June gives 6 - 3 = 3 months since
    // March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// `d` comes by value with the type, client and call already filled in, so a refusal still carries
// them.
Decoded finish(const Fields& f, std::time_t now, Decoded d) {
    auto refuse = [&](std::string why) {
        d.kind = Decoded::Kind::refused;
        d.reason = std::move(why);
        return d;
    };
    Contact c;
    if (auto why = check_call(f.call, c.call); !why.empty()) return refuse(why);
    const BandRow* band = nullptr;
    // A band name decides alone; a frequency beside it is not compared with it.
    if (!f.band_name.empty()) {
        band = band_named(f.band_name);
        if (!band) return refuse("band " + printable(f.band_name) + " is no amateur band");
    } else if (f.khz) {
        band = band_of_khz(*f.khz);
        if (!band) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.3f", *f.khz / 1000);
            return refuse(std::string("frequency ") + buf + " MHz is on no amateur band");
        }
    } else {
        return refuse("no band and no frequency");
    }
    // Tested after the lookup, so a 30m contact is refused by the band's name and not as an
    // unknown band.
    if (*band->number == '\0')
        return refuse("band " + std::string(band->adif) + " is no Field Day band");
    c.band = band->number;
    c.band_name = band->adif;
    std::string why;
    // One of the two is enough to choose this way: a class without its section is refused here,
    // and `exchange_text` is not tried in its place.
    if (!f.exchange_class.empty() || !f.exchange_section.empty())
        why = check_exchange(f.exchange_class, f.exchange_section,
                             f.exchange_class + " " + f.exchange_section, c.exchange);
    else if (!trimmed(f.exchange_text).empty())
        why = check_exchange_text(f.exchange_text, c.exchange);
    else
        why = "no class and section received (WSJT-X's Field Day mode sends them)";
    if (!why.empty()) return refuse(why);
    if (!f.when) return refuse("no date and time");
    // A day either way leaves room for a laptop's clock set to the wrong zone, not for a
    // contact of another contest.
    const std::time_t t = *f.when;
    // Exactly 86400 seconds either way still passes.
    if (t > now + 86400 || t < now - 86400)
        return refuse("dated " + civil_text(t) +
                      " UTC, more than a day from this laptop's clock (" + civil_text(now) +
                      " UTC)");
    c.when = t;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", tm.tm_hour, tm.tm_min);
    c.time = hhmm;
    // Keeps the seconds that `time` drops: 18:05:30 gives "18:05" and 65130.
    c.seconds_of_day = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    d.kind = Decoded::Kind::contact;
    // Set only once every check has passed, so a refused result holds an empty contact.
    d.contact = c;
    return d;
}

// Qt's data stream, big-endian, every read checked against the end.
class Reader {
  public:
    explicit Reader(std::string_view b) : b_(b) {}
    // Cannot wrap below zero: number and text compare with what is left before they move `at_`.
    size_t left() const { return b_.size() - at_; }
    bool done() const { return at_ == b_.size(); }
    // Takes at most 8 bytes, the width of the result. When too few are left the position stays
    // put. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
    // higher ones.
    std::optional<std::uint64_t> number(int bytes) {
        if (left() < static_cast<size_t>(bytes)) return std::nullopt;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b_[at_++]);
        return v;
    }
    // A byte array or UTF-8 text: its length, then its bytes; a null one is empty.
    std::optional<std::string> text(const char* what, std::string& why) {
        auto n = number(4);
        if (!n) {
            why = std::string("message ends inside ") + what;
            return std::nullopt;
        }
        // Has to come before the length test, which would refuse this marker as running past the
        // end.
        if (*n == 0xffffffffu) return std::string();
        // Compared with what is left, not added to the position, so a huge length cannot overflow
        // the sum.
        if (*n > left()) {
            why = std::string("length of ") + what + " (" + std::to_string(*n) +
                  " bytes) runs past the end of the message";
            return std::nullopt;
        }
        std::string s(b_.substr(at_, *n));
        at_ += *n;
        return s;
    }
    // A QDateTime: Julian day, milliseconds of the day, time spec (and its offset). Nothing
    // for a null one; `why` set when it cannot be read.
    std::optional<std::time_t> date_time(const char* what, std::string& why) {
        // Declarators in one declaration are evaluated left to right, so these reads follow the
        // order of the bytes. The three would not be in a fixed order as arguments of one call.
        auto jd = number(8), ms = number(4), spec = number(1);
        if (!jd || !ms || !spec) {
            why = std::string("message ends inside ") + what;
            return std::nullopt;
        }
        long long offset = 0;
        if (*spec == 2) {
            // Only this form has four more bytes; they must be consumed or the next field would
            // start inside them. The casts restore the sign: 0xFFFFB9B0 is -18000, five hours west
            // of UTC.
            auto o = number(4);
            if (!o) {
                why = std::string("message ends inside ") + what;
                return std::nullopt;
            }
            offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(*o));
        } else if (*spec == 0) {
            // Local time: as this laptop's zone gives it.
            offset = local_offset();
        } else if (*spec != 1) {
            why = std::string(what) + " is in a time zone form not read here";
            return std::nullopt;
        }
        const auto day = static_cast<std::int64_t>(*jd);
        if (*ms == 0xffffffffu || *ms >= 86400000u || day <= 0 || day > 100000000) {
            why = std::string(what) + " is no date and time";
            return std::nullopt;
        }
        // 2440588 is the Julian day of 1970-01-01. Day 2460484 gives 19896 days, which is
        // 2024-06-22. The offset counts seconds east of UTC, hence the subtraction; fractions of a
        // second are dropped.
        return static_cast<std::time_t>((day - 2440588) * 86400 +
                                        static_cast<long long>(*ms / 1000) - offset);
    }

  private:
    // Seconds east of UTC at the moment of the call: a zone four hours behind gives -14400, and
    // date_time then adds four hours.
    static long long local_offset() {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&now, &tm);
        return tm.tm_gmtoff;
    }
    std::string_view b_;
    size_t at_ = 0;
};

std::optional<std::time_t> adif_when(const std::map<std::string, std::string>& f,
                                     std::string& time_text, std::string& why) {
    // A missing field and a blank one look the same to the code below.
    auto get = [&](const char* n) -> std::string {
        auto it = f.find(n);
        return it == f.end() ? std::string() : std::string(trimmed(it->second));
    };
    // When it was logged: the end, else the start.
    const bool off = !get("TIME_OFF").empty();
    std::string time = off ? get("TIME_OFF") : get("TIME_ON");
    // The end date is used only together with an end time. A record with TIME_OFF but no
    // QSO_DATE_OFF takes QSO_DATE.
    std::string date = off && !get("QSO_DATE_OFF").empty() ? get("QSO_DATE_OFF") : get("QSO_DATE");
    if (date.empty() || time.empty()) {
        why = "no date and time";
        return std::nullopt;
    }
    auto all_digits = [](const std::string& s) {
        for (char c : s)
            if (!is_digit(c)) return false;
        return true;
    };
    if (date.size() != 8 || !all_digits(date)) {
        why = "date " + printable(date) + " is no date (YYYYMMDD)";
        return std::nullopt;
    }
    if ((time.size() != 4 && time.size() != 6) || !all_digits(time)) {
        why = "time " + printable(time) + " is no time (HHMM or HHMMSS)";
        return std::nullopt;
    }
    // Lengths and digits were checked above, so no substr or stoi here can throw.
    const int y = std::stoi(date.substr(0, 4)), mo = std::stoi(date.substr(4, 2)),
              d = std::stoi(date.substr(6, 2));
    const int h = std::stoi(time.substr(0, 2)), mi = std::stoi(time.substr(2, 2)),
              s = time.size() == 6 ? std::stoi(time.substr(4, 2)) : 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) {
        why = "date " + date + " is no date (YYYYMMDD)";
        return std::nullopt;
    }
    if (h > 23 || mi > 59 || s > 59) {
        why = "time " + time + " is no time (HHMM or HHMMSS)";
        return std::nullopt;
    }
    time_text = time;
    const long long day = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return static_cast<std::time_t>(day * 86400 + (h * 3600LL) + (mi * 60LL) + s);
}

}  // namespace

std::string printable(std::string_view text, size_t width) {
    std::string out;
    for (unsigned char c : text) {
        // Tested before each byte, so an escape is never cut in half; the text may pass `width` by
        // up to three characters before the dots.
        if (out.size() >= width) {
            out += "...";
            break;
        }
        // The backslash is escaped too, so a shown \x1b can only stand for a real control byte.
        if (c < 32 || c >= 127 || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Values are taken by their stated length, not by searching for the next tag, so a value may
// itself hold '<'. In "<CALL:5>K1ABC<EOR>" the tag closes at 7 and reading goes on at 8 + 5 = 13.
// Text between a value and the next tag is skipped.
AdifRecord read_adif_record(std::string_view text) {
    AdifRecord r;
    auto fail = [&](std::string why) {
        r.fields.clear();
        r.error = std::move(why);
        return r;
    };
    size_t at = 0;
    // The header, when there is one, ends at <EOH>; the text before it is no field.
    for (size_t i = 0; i + 5 <= text.size(); ++i)
        if (text[i] == '<' && upper_text(text.substr(i, 5)) == "<EOH>") {
            at = i + 5;
            break;
        }
    bool ended = false;
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        if (open == std::string_view::npos) break;
        const size_t close = text.find('>', open);
        if (close == std::string_view::npos) return fail("ADIF tag not closed");
        const std::string_view tag = text.substr(open + 1, close - open - 1);
        const size_t colon = tag.find(':');
        const std::string name = upper_text(tag.substr(0, colon));
        if (name.empty() || name.size() > 64) return fail("ADIF tag of no field name");
        if (colon == std::string_view::npos) {
            if (name == "EOR") {
                if (ended) return fail("more than one ADIF record");
                ended = true;
            }
            at = close + 1;
            continue;  // <EOH> again, or a tag of no value
        }
        // A field after <EOR> would begin a second record; merging it into the first could mix two
        // contacts.
        if (ended) return fail("more than one ADIF record");
        std::string_view len = tag.substr(colon + 1);
        // "<QSO_DATE:8:D>" leaves "8" here.
        len = len.substr(0, len.find(':'));  // a data type may follow
        // Six digits at most keep `n` below a million, so the sum cannot overflow.
        if (len.empty() || len.size() > 6)
            return fail("ADIF field " + printable(name) + " has no length");
        size_t n = 0;
        for (char c : len) {
            if (!is_digit(c)) return fail("ADIF field " + printable(name) + " has no length");
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (n > text.size() - close - 1)
            return fail("ADIF field " + printable(name) + " runs past the end of the record");
        r.fields.emplace(name, std::string(text.substr(close + 1, n)));  // the first one counts
        at = close + 1 + n;
    }
    // A missing <EOR> is no fault as long as a field was read.
    if (r.fields.empty()) return fail("no ADIF record");
    return r;
}

Decoded decode(std::string_view datagram, std::time_t now) {
    Decoded d;
    auto refuse = [&](std::string why) {
        d.kind = Decoded::Kind::refused;
        d.reason = std::move(why);
        return d;
    };
    if (datagram.size() > max_datagram)
        return refuse("message of " + std::to_string(datagram.size()) + " bytes is too long");
    Reader in(datagram);
    auto m = in.number(4);
    if (!m) return refuse("message too short for a WSJT-X message");
    if (*m != magic) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "wrong magic number 0x%08llx",
                      static_cast<unsigned long long>(*m));
        return refuse(buf);
    }
    auto schema = in.number(4), type = in.number(4);
    if (!schema || !type) return refuse("message ends inside its header");
    if (*schema != 2 && *schema != 3)
        return refuse("schema " + std::to_string(*schema) + " is not read here (2 or 3 is)");
    // Capped before the cast, so a huge type cannot turn negative or pass for one of the two that
    // are read.
    d.type = *type > 1000 ? 1000 : static_cast<int>(*type);
    if (d.type != qso_logged && d.type != logged_adif) return d;  // heartbeats, decodes, ...
    std::string why;
    auto id = in.text("the client id", why);
    if (!id) return refuse(why);
    d.client = *id;

    Fields f;
    if (d.type == logged_adif) {
        auto adif = in.text("the ADIF record", why);
        if (!adif) return refuse(why);
        AdifRecord rec = read_adif_record(*adif);
        if (!rec.error.empty()) return refuse(rec.error);
        auto get = [&](const char* n) {
            auto it = rec.fields.find(n);
            return it == rec.fields.end() ? std::string() : it->second;
        };
        f.call = get("CALL");
        // Stored before any check, so a later refusal can still name the call.
        d.call = f.call;
        f.band_name = get("BAND");
        if (auto freq = get("FREQ"); !freq.empty() && f.band_name.empty()) {
            char* end = nullptr;
            const double mhz = std::strtod(freq.c_str(), &end);
            // The whole text must be a number, and the negated range test also turns away NaN.
            // "14.074" becomes 14074 kHz below.
            if (end == freq.c_str() || *end != '\0' || !(mhz > 0 && mhz < 1e6))
                return refuse("frequency " + printable(freq) + " is no frequency");
            f.khz = mhz * 1000;
        }
        f.exchange_class = get("CLASS");
        f.exchange_section = get("ARRL_SECT");
        f.exchange_text = get("SRX_STRING");
        f.when = adif_when(rec.fields, f.time_text, why);
        if (!f.when) return refuse(why);
        return finish(f, now, d);
    }
    // QSO Logged: the fields up to the start time are in every version; the rest came later.
    auto off = in.date_time("the end time", why);
    if (!off && !why.empty()) return refuse(why);
    auto call = in.text("the call", why);
    if (!call) return refuse(why);
    d.call = *call;
    auto grid = in.text("the grid", why);
    if (!grid) return refuse(why);
    auto hz = in.number(8);
    if (!hz) return refuse("message ends inside the frequency");
    // These are read only to move past them to the start time.
    for (const char* what : {"the mode", "the report sent", "the report received", "the power",
                             "the comments", "the name"})
        if (!in.text(what, why)) return refuse(why);
    auto on = in.date_time("the start time", why);
    if (!on && !why.empty()) return refuse(why);
    // Older versions end after any of the later fields.
    std::string exchange;
    const char* const later[] = {"the operator", "the own call", "the own grid",
                                 "the exchange sent", "the exchange received"};
    for (const char* what : later) {
        // The message may end between two fields but not inside one, which text reports.
        if (in.done()) break;
        auto x = in.text(what, why);
        if (!x) return refuse(why);
        // Compares pointers, not letters; it works because `what` is copied from this same array.
        if (what == later[4]) exchange = *x;
    }
    f.call = *call;
    // Sent in hertz: 14074000 becomes 14074 kHz.
    f.khz = static_cast<double>(*hz) / 1000;
    f.exchange_text = exchange;
    f.when = off ? off : on;
    return finish(f, now, d);
}

}  // namespace vt::wsjtx
