// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <utility>

#include "logfiles/radio_band.h"
#include "logger/logger.h"

namespace vt {
namespace {

// Where the radio shows: the right of row 3, beside the title block, which no screen covers.
constexpr int radio_row = 3, radio_col = 60, radio_width = 20;

std::string megahertz(long long hz) {
    std::string thousandths = std::to_string(hz / 1000 % 1000);
    thousandths.insert(0, 3 - thousandths.size(), '0');
    return std::to_string(hz / 1000000) + "." + thousandths;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The mode word of a band-mode name: what follows its number and hyphen ("PH" of "40-PH").
std::string mode_word_of(const std::string& name) {
    size_t i = 0;
    while (i < name.size() && ((name[i] >= '0' && name[i] <= '9') || name[i] == '.')) ++i;
    if (i < name.size() && name[i] == '-') ++i;
    return name.substr(i);
}

}  // namespace

struct Logger::RadioView {
    std::optional<RadioBand> band;
    RadioMode mode = RadioMode::unknown;
    std::string mode_shown;
};

Logger::RadioView Logger::radio_view(const RigReading& r) const {
    RadioView v;
    v.band = band_of_frequency(r.hz);
    v.mode = radio_mode(r.mode, p_.rig->am_apart());
    v.mode_shown = v.mode == RadioMode::unknown ? r.mode : radio_mode_word(v.mode);
    return v;
}

std::string Logger::band_guard_text(const RigReading& r) const {
    const auto logging = parse_band_mode(log_.file_name());
    if (!r.answering || !logging) return {};
    const RadioView v = radio_view(r);
    const std::string mode = v.mode_shown.empty() ? "" : " " + v.mode_shown;
    const std::string name = band_mode_name();
    if (!v.band)
        return "Radio on " + megahertz(r.hz) + " MHz" + mode + ", off the amateur bands: logging " +
               name;
    if (!v.band->band)
        return "Radio on " + v.band->shown + mode + ", no Field Day band: logging " + name;
    const bool same_band = v.band->band->number == logging->band.number;
    // A mode the logger does not know is not told apart from the one logged.
    const bool same_mode =
        v.mode == RadioMode::unknown || file_mode_takes(logging->mode, v.mode, p_.rig->am_apart());
    if (same_band && same_mode) return {};
    return "Radio on " + v.band->shown + mode + ", logging " + name + ": F3 changes band";
}

void Logger::show_radio() {
    if (!p_.rig) return;
    TextScreen& s = p_.screen;
    const int was_fg = s.foreground(), was_bg = s.background();
    const RigReading r = p_.rig->read();
    // Nothing until the first answer or failure: no "RIG?" flashes up at every start.
    std::string shown = r.answering ? megahertz(r.hz) + " " + r.mode : r.told ? "RIG?" : "";
    if (!r.answering && !p_.rig->setting_problem().empty()) shown = "RIG? bad VT_RIG";
    shown = std::string(radio_width - std::min<size_t>(shown.size(), radio_width), ' ') + shown;
    colors(r.answering ? v_.accent : (v_.mono ? v_.bright : v_.alert), v_.background);
    put(radio_row, radio_col, shown.substr(0, radio_width));
    if (at_call_field_) {
        // The band guard stands in the key line's place while the radio is not on the band
        // being logged; the key line (and the club's note) come back when it is. Only a sync
        // conflict of this station, which must not go unseen, keeps row 25 from the guard.
        const bool conflict = club_ && !club_->own_conflicts().empty();
        const std::string guard = conflict ? std::string() : band_guard_text(r);
        const int top = s.window_top(), bottom = s.window_bottom();
        if (!guard.empty()) {
            s.set_window(24, 25);
            if (v_.mono)
                colors(0, 15);
            else
                colors(v_.heading, v_.alert);
            std::string line = " " + guard;
            line.resize(TextScreen::cols, ' ');
            put(25, 1, line);
            s.set_window(top, bottom);
        } else if (guard_shown_) {
            draw_key_line();
            draw_club_note();
            s.set_window(top, bottom);
        }
        guard_shown_ = !guard.empty();
    }
    colors(was_fg, was_bg);
}

std::string Logger::radio_band_offer() {
    if (!p_.rig) return {};
    const RigReading r = p_.rig->read();
    if (!r.answering) return {};
    const RadioView v = radio_view(r);
    if (!v.band || !v.band->band || v.mode == RadioMode::unknown) return {};
    const Band& band = *v.band->band;
    const bool apart = p_.rig->am_apart();
    const auto logging = parse_band_mode(log_.file_name());
    if (logging && logging->band.number == band.number &&
        file_mode_takes(logging->mode, v.mode, apart))
        return {};
    // A band file the club has for it, as the club spells it.
    for (const auto& e : band_listing().entries()) {
        std::string name = trimmed(e.name());
        const auto bm = parse_band_mode(name);
        if (bm && bm->band.number == band.number && file_mode_takes(bm->mode, v.mode, apart))
            return name;
    }
    // Else the name the club would give it: the mode word of the band logged when it is the
    // same mode.
    std::string word = radio_mode_word(v.mode);
    if (logging && file_mode_takes(logging->mode, v.mode, apart))
        word = mode_word_of(band_mode_name());
    std::string name = band.number + "-" + word;
    if (name.size() > 8) name = band.number + word;
    return name.size() <= 8 ? name : std::string();
}

void Logger::show_radio_offer(const std::string& offer) {
    if (v_.mono) {
        p_.screen.color(0, 15, 0);
        put(13, 25, " <ENTER> will take " + offer + ", the radio's band ");
    } else {
        heading_on_background();
        put(13, 25, "<ENTER>");
        fg(v_.bright);
        p_.screen.print(" will take ");
        fg(14);
        p_.screen.print(offer);
        fg(v_.bright);
        p_.screen.print(", the radio's band");
    }
}

}  // namespace vt
