// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the radio's frequency and mode mean for the log: the Field Day band it is on and the
// logger's mode for Hamlib's mode names.
#include <optional>
#include <string>
#include <string_view>

#include "logfiles/band_mode.h"

namespace vt {

// The logger's modes. AM is a mode of its own only for a club that logs it apart from SSB.
enum class RadioMode { ssb, cw, fm, dig, am, unknown };

struct RadioBand {
    std::string shown;         // "20 m", "70 cm", "30 m"
    std::optional<Band> band;  // none on a band Field Day does not use (the WARC bands, 60 m)
};

// The amateur band of a frequency in Hz, edges included; none outside every band.
std::optional<RadioBand> band_of_frequency(long long hz);
// Hamlib's mode name ("USB", "PKTUSB", "CWR") as the logger's mode; AM is SSB unless `am_apart`.
RadioMode radio_mode(std::string_view hamlib_mode, bool am_apart);
const char* radio_mode_word(RadioMode m);  // "SSB", "CW", "FM", "DIG", "AM"; "" when unknown
// Whether a band file of mode `file` is where a contact made in radio mode `r` is logged: a
// generic phone file ("PH") takes every phone mode; "SSB", "FM" and "AM" only their own.
bool file_mode_takes(const Mode& file, RadioMode r, bool am_apart);

}  // namespace vt
