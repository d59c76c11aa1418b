// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a band file holds, read from its band-mode name ("40-SSB", "2-FM", "220-CW").
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The three mode groups that score separately at Field Day.
enum class ModeGroup { cw, phone, digital };

struct Band {
    std::string adif;      // "40m", "70cm"
    std::string cabrillo;  // frequency designator: "7000", "50", "432", "1.2G"
    std::string number;    // the usual band number of a band-mode name: "40", "432"
    std::string category;  // Cabrillo CATEGORY-BAND of a log on this band alone: "40M", "222"
    int order = 0;         // low bands first, for tables
    bool operator==(const Band&) const = default;
};

struct Mode {
    ModeGroup group = ModeGroup::cw;
    std::string adif_mode;     // "SSB", "CW", "RTTY", "MFSK"
    std::string adif_submode;  // "USB", "FT4", or empty when the name names none
    // True when the name gives only the group ("PH", "DIG"), so the ADIF mode is a stand-in.
    bool generic = false;
    bool operator==(const Mode&) const = default;
};

struct BandMode {
    Band band;
    Mode mode;
    bool operator==(const BandMode&) const = default;
};

// The band for the number of a band-mode name: metres ("40", "2", "1.25") or the MHz forms
// used above 2 m ("222", "432", "1296").
std::optional<Band> band_from_number(std::string_view number);
// The mode for the text after the hyphen, without regard to case.
std::optional<Mode> mode_from_word(std::string_view word);
// A band-mode name, with or without ".BND": the number, an optional hyphen, the mode word.
std::optional<BandMode> parse_band_mode(std::string_view name);
// "BAND,MODE" as given to --map.
std::optional<BandMode> parse_band_mode_pair(std::string_view text);

// What is wrong with the band of a band file's name that names one outside the contest, as
// "30 m is no Field Day band: ..."; empty for any other name.
std::string non_field_day_band(std::string_view name);

const char* cabrillo_mode(ModeGroup g);  // "CW", "PH", "DG"
const char* group_name(ModeGroup g);     // "CW", "phone", "digital"
// Field Day points for one contact of the group.
int qso_points(ModeGroup g);
// One paragraph listing the accepted numbers and mode words, for error messages.
std::string accepted_band_modes();

}  // namespace vt
