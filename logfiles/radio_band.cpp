// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/radio_band.h"

#include <array>

#include "logfiles/contest_dir.h"

namespace vt {
namespace {

// A row whose `number` is null still names its band, so a radio on it is told apart from one
// outside every band.
struct FrequencyRow {
    long long low, high;  // Hz, both edges in the band
    const char* number;   // the band's number in band_mode.h, or null off the contest's bands
    const char* shown;
};

// The North American amateur bands, where Field Day is held.
constexpr long long khz = 1000;
// The ranges do not overlap, so at most one row fits a frequency. The count must equal the rows
// given: a spare row would be all zeros and match 0 Hz with a null `shown`.
constexpr std::array<FrequencyRow, 20> frequency_rows{{
    {1800 * khz, 2000 * khz, "160", "160 m"},
    {3500 * khz, 4000 * khz, "80", "80 m"},
    {5330 * khz, 5407 * khz, nullptr, "60 m"},
    {7000 * khz, 7300 * khz, "40", "40 m"},
    {10100 * khz, 10150 * khz, nullptr, "30 m"},
    {14000 * khz, 14350 * khz, "20", "20 m"},
    {18068 * khz, 18168 * khz, nullptr, "17 m"},
    {21000 * khz, 21450 * khz, "15", "15 m"},
    {24890 * khz, 24990 * khz, nullptr, "12 m"},
    {28000 * khz, 29700 * khz, "10", "10 m"},
    {50000 * khz, 54000 * khz, "6", "6 m"},
    {144000 * khz, 148000 * khz, "2", "2 m"},
    {219000 * khz, 225000 * khz, "1.25", "1.25 m"},
    {420000 * khz, 450000 * khz, "440", "70 cm"},
    {902000 * khz, 928000 * khz, "902", "33 cm"},
    {1240000 * khz, 1300000 * khz, "1296", "23 cm"},
    {2300000 * khz, 2450000 * khz, "2304", "13 cm"},
    {3300000 * khz, 3500000 * khz, "3456", "9 cm"},
    {5650000 * khz, 5925000 * khz, "5760", "6 cm"},
    {10000000 * khz, 10500000 * khz, "10368", "3 cm"},
}};

struct ModeRow {
    const char* name;
    RadioMode mode;
};

// Names stand in capitals because radio_mode compares them with upper-cased text. The PKT names
// are data whatever their sideband, so "PKTAM" is dig and `am_apart` never touches it.
constexpr std::array<ModeRow, 20> mode_rows{{
    {"USB", RadioMode::ssb},     {"LSB", RadioMode::ssb},    {"ECSSUSB", RadioMode::ssb},
    {"ECSSLSB", RadioMode::ssb}, {"AM", RadioMode::am},      {"AMS", RadioMode::am},
    {"SAM", RadioMode::am},      {"SAL", RadioMode::am},     {"SAH", RadioMode::am},
    {"CW", RadioMode::cw},       {"CWR", RadioMode::cw},     {"FM", RadioMode::fm},
    {"FMN", RadioMode::fm},      {"WFM", RadioMode::fm},     {"RTTY", RadioMode::dig},
    {"RTTYR", RadioMode::dig},   {"PKTUSB", RadioMode::dig}, {"PKTLSB", RadioMode::dig},
    {"PKTFM", RadioMode::dig},   {"PKTAM", RadioMode::dig},
}};

}  // namespace

// 14,350,000 Hz gives "20 m" with its band; 14,350,001 Hz fits no row and gives none; 10,120,000
// Hz gives "30 m" with `band` empty.
std::optional<RadioBand> band_of_frequency(long long hz) {
    for (const auto& r : frequency_rows) {
        if (hz < r.low || hz > r.high) continue;
        RadioBand b{r.shown, std::nullopt};
        if (r.number) b.band = band_from_number(r.number);
        return b;
    }
    return std::nullopt;
}

// The whole name must match, in any case: "ams" gives ssb, or am with `am_apart`, while a name not
// in the table gives unknown.
RadioMode radio_mode(std::string_view hamlib_mode, bool am_apart) {
    const std::string m = to_upper(hamlib_mode);
    for (const auto& r : mode_rows) {
        if (m != r.name) continue;
        return r.mode == RadioMode::am && !am_apart ? RadioMode::ssb : r.mode;
    }
    return RadioMode::unknown;
}

const char* radio_mode_word(RadioMode m) {
    switch (m) {
        case RadioMode::ssb:
            return "SSB";
        case RadioMode::cw:
            return "CW";
        case RadioMode::fm:
            return "FM";
        case RadioMode::dig:
            return "DIG";
        case RadioMode::am:
            return "AM";
        case RadioMode::unknown:
            break;
    }
    return "";
}

// `am_apart` must be the value radio_mode was given, or an AM file would refuse its own contacts.
// An unknown mode fits no file.
bool file_mode_takes(const Mode& file, RadioMode r, bool am_apart) {
    switch (file.group) {
        case ModeGroup::cw:
            return r == RadioMode::cw;
        case ModeGroup::digital:
            return r == RadioMode::dig;
        case ModeGroup::phone:
            break;
    }
    // Tested before the ADIF mode, so a generic phone file takes am whatever `am_apart` says.
    if (file.generic) return r == RadioMode::ssb || r == RadioMode::fm || r == RadioMode::am;
    if (file.adif_mode == "FM") return r == RadioMode::fm;
    // Without `am_apart` radio_mode reports AM as ssb, so ssb is what an AM file must accept.
    if (file.adif_mode == "AM") return r == (am_apart ? RadioMode::am : RadioMode::ssb);
    return r == RadioMode::ssb;
}

}  // namespace vt
