// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/band_mode.h"

#include <array>

#include "base/text.h"

namespace vt {

namespace {

struct BandRow {
    std::array<const char*, 3> numbers;  // unused slots are null
    const char* adif;
    const char* cabrillo;
    const char* category;
};

// Field Day bands only: the WARC bands and 60 m are not part of the contest.
constexpr std::array<BandRow, 16> band_rows{{
    {{"160", nullptr, nullptr}, "160m", "1800", "160M"},
    {{"80", "75", nullptr}, "80m", "3500", "80M"},
    {{"40", nullptr, nullptr}, "40m", "7000", "40M"},
    {{"20", nullptr, nullptr}, "20m", "14000", "20M"},
    {{"15", nullptr, nullptr}, "15m", "21000", "15M"},
    {{"10", nullptr, nullptr}, "10m", "28000", "10M"},
    {{"6", "50", nullptr}, "6m", "50", "6M"},
    {{"2", "144", nullptr}, "2m", "144", "2M"},
    {{"1.25", "220", "222"}, "1.25m", "222", "222"},
    {{"440", "432", nullptr}, "70cm", "432", "432"},
    {{"902", "903", nullptr}, "33cm", "902", "902"},
    {{"1296", "1.2", nullptr}, "23cm", "1.2G", "1.2G"},
    {{"2304", "2.3", nullptr}, "13cm", "2.3G", "2.3G"},
    {{"3456", "3.4", nullptr}, "9cm", "3.4G", "3.4G"},
    {{"5760", "5.7", nullptr}, "6cm", "5.7G", "5.7G"},
    {{"10368", "10G", nullptr}, "3cm", "10G", "10G"},
}};

struct ModeRow {
    const char* word;
    ModeGroup group;
    const char* adif_mode;
    const char* adif_submode;
    bool generic;
};

// The generic words give the group only; their ADIF mode is the usual one of the group.
constexpr std::array<ModeRow, 20> mode_rows{{
    {"CW", ModeGroup::cw, "CW", "", false},
    {"SSB", ModeGroup::phone, "SSB", "", false},
    {"USB", ModeGroup::phone, "SSB", "USB", false},
    {"LSB", ModeGroup::phone, "SSB", "LSB", false},
    {"PH", ModeGroup::phone, "SSB", "", true},
    {"PHONE", ModeGroup::phone, "SSB", "", true},
    {"FONE", ModeGroup::phone, "SSB", "", true},
    {"FM", ModeGroup::phone, "FM", "", false},
    {"AM", ModeGroup::phone, "AM", "", false},
    {"DIG", ModeGroup::digital, "RTTY", "", true},
    {"DIGI", ModeGroup::digital, "RTTY", "", true},
    {"DG", ModeGroup::digital, "RTTY", "", true},
    {"DATA", ModeGroup::digital, "RTTY", "", true},
    {"RTTY", ModeGroup::digital, "RTTY", "", false},
    {"PSK", ModeGroup::digital, "PSK", "", false},
    {"PSK31", ModeGroup::digital, "PSK", "PSK31", false},
    {"PSK63", ModeGroup::digital, "PSK", "PSK63", false},
    {"FT8", ModeGroup::digital, "FT8", "", false},
    {"FT4", ModeGroup::digital, "MFSK", "FT4", false},
    {"MFSK", ModeGroup::digital, "MFSK", "", false},
}};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The leading number of a name: digits with at most one decimal point.
size_t number_length(std::string_view s) {
    size_t i = 0;
    bool dot = false;
    while (i < s.size() && (is_digit(s[i]) || (s[i] == '.' && !dot && i > 0))) {
        if (s[i] == '.') dot = true;
        ++i;
    }
    if (i > 0 && s[i - 1] == '.') --i;  // "6." is the number 6 and a stray dot
    return i;
}

}  // namespace

std::optional<Band> band_from_number(std::string_view number) {
    std::string n = to_upper(trim(number));
    for (size_t i = 0; i < band_rows.size(); ++i)
        for (const char* form : band_rows[i].numbers)
            if (form && n == form)
                return Band{band_rows[i].adif, band_rows[i].cabrillo, band_rows[i].numbers[0],
                            band_rows[i].category, static_cast<int>(i)};
    return std::nullopt;
}

std::optional<Mode> mode_from_word(std::string_view word) {
    std::string w = to_upper(trim(word));
    for (const auto& r : mode_rows)
        if (w == r.word) return Mode{r.group, r.adif_mode, r.adif_submode, r.generic};
    return std::nullopt;
}

std::optional<BandMode> parse_band_mode(std::string_view name) {
    if (name.size() > 4 && iequals(name.substr(name.size() - 4), ".BND")) name.remove_suffix(4);
    size_t n = number_length(name);
    if (n == 0) return std::nullopt;
    std::string_view rest = name.substr(n);
    if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    auto band = band_from_number(name.substr(0, n));
    auto mode = mode_from_word(rest);
    if (!band || !mode || rest.empty()) return std::nullopt;
    return BandMode{*band, *mode};
}

std::optional<BandMode> parse_band_mode_pair(std::string_view text) {
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto band = band_from_number(text.substr(0, comma));
    auto mode = mode_from_word(text.substr(comma + 1));
    if (!band || !mode) return std::nullopt;
    return BandMode{*band, *mode};
}

const char* cabrillo_mode(ModeGroup g) {
    switch (g) {
        case ModeGroup::cw:
            return "CW";
        case ModeGroup::phone:
            return "PH";
        case ModeGroup::digital:
            return "DG";
    }
    return "CW";
}

const char* group_name(ModeGroup g) {
    switch (g) {
        case ModeGroup::cw:
            return "CW";
        case ModeGroup::phone:
            return "phone";
        case ModeGroup::digital:
            return "digital";
    }
    return "CW";
}

int qso_points(ModeGroup g) {
    return g == ModeGroup::phone ? 1 : 2;
}

std::string non_field_day_band(std::string_view name) {
    if (name.size() > 4 && iequals(name.substr(name.size() - 4), ".BND")) name.remove_suffix(4);
    const std::string n(name.substr(0, number_length(name)));
    for (const char* warc : {"60", "30", "17", "12"})
        if (n == warc)
            return n + " m is no Field Day band: the WARC bands and 60 m are not part of it";
    return "";
}

std::string accepted_band_modes() {
    std::string bands, modes;
    for (const auto& r : band_rows)
        for (const char* form : r.numbers)
            if (form) bands += (bands.empty() ? "" : " ") + std::string(form);
    for (const auto& r : mode_rows) modes += (modes.empty() ? "" : " ") + std::string(r.word);
    return "a band-mode name is a band number, a hyphen and a mode; band numbers: " + bands +
           "; modes: " + modes;
}

}  // namespace vt
