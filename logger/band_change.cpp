// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <map>

#include "base/format.h"
#include "logger/logger.h"
#include "screen/frames.h"

namespace vt {

void Logger::write_listing() {
    listing_dropped_ = false;
    write_or_ask(std::string(logger_listing_file) + " NOT saved", [this] {
        try {
            write_band_listing(p_.dir, logger_listing_file);
        } catch (const Failure& f) {
            // A folder of that name cannot be replaced: the listing is then made afresh each
            // time it is read.
            if (f.sys_errno != EISDIR) throw;
        }
    });
}

BandListing Logger::band_listing() {
    try {
        BandListing listing = read_band_listing(p_.dir, logger_listing_file);
        if (listing.well_formed()) return listing;
    } catch (const Failure&) {
    }
    // The listing is this program's own: one that is missing, unreadable or not as it was
    // written is made again. Where even that cannot be written, the one just made is used.
    const std::string text = make_band_listing(p_.dir);
    // A folder in its place is not tried again at every contact.
    const bool blocked =
        p_.dir.has_entry(logger_listing_file) && !p_.dir.exists(logger_listing_file);
    // A disk that refuses it is told as at a band change; dropped, it is not asked about
    // again at every prompt until a listing is written.
    try {
        if (!blocked && !listing_dropped_ &&
            !write_or_ask(std::string(logger_listing_file) + " NOT saved",
                          [&] { p_.dir.replace(logger_listing_file, text); }))
            listing_dropped_ = true;
    } catch (const Failure&) {
    }
    return parse_band_listing(text);
}

void Logger::draw_set_up_frame() {
    TextScreen& s = p_.screen;
    state_.rate_display_on = false;
    s.set_window(8, 24);
    colors(v_.normal, v_.background);
    s.clear_window();
    state_.field.clock_col = 5;
    con_.arm(1, [this] { help_.show_band_help(); });
    put(10, 5, "  Zulu");
    sounds_.sweep_up();
    colors(v_.frame, v_.background);
    draw_entry_frame(s);
    heading_on_background();
    put(10, 7, "Zulu");
}

Stage Logger::ask_for_band() {
    draw_set_up_frame();
    return band_mode_prompt();
}

// The club name as it stands is kept or changed, then the band prompt follows; ESC at the
// question leaves the band as it was.
Stage Logger::club_name_screen() {
    for (;;) {
        draw_set_up_frame();
        show_club_name_request();
        if (!state_.club_name.empty()) {
            switch (ask_to_keep_club_name()) {
                case NameChoice::keep:
                    if (state_.club_name_unsaved) {
                        if (!write_or_ask(std::string(club_name_file) + " NOT saved", [&] {
                                write_state_text(p_.dir, club_name_file, state_.club_name);
                            }))
                            continue;
                        state_.club_name_unsaved = false;
                    }
                    return band_mode_prompt();
                case NameChoice::abort:
                    // Without a band there is no main screen to go back to: the band is asked.
                    if (log_.file_name().empty()) return band_mode_prompt();
                    return leave_club_name_screen();
                case NameChoice::change:
                    break;
            }
        }
        if (enter_club_name()) return band_mode_prompt();
        // ENTER on an empty field with a name already there: asked again, with the old name.
    }
}

void Logger::show_club_name_request() {
    const bool has_name = !state_.club_name.empty();
    put(10, 23,
        std::string(has_name ? "Change" : "Enter") + " your Clubs Name for the log" +
            (has_name ? "?" : "."));
}

Logger::NameChoice Logger::ask_to_keep_club_name() {
    colors(v_.bright, v_.background);
    put(11, centred_column(static_cast<int>(state_.club_name.size())),
        ">" + state_.club_name + "<");
    colors(0, 14);
    put(13, 31, " Accept as is?  Y/N ");
    // ESC goes back to the band's main screen; before there is a band it is not offered.
    if (!log_.file_name().empty()) {
        alert_bar(v_.normal);
        put(15, 33, " <ESC> to Abort ");
    }
    for (;;) {
        // The clock before the wait, in the colours the band change help opens on.
        colors(v_.bright, v_.background);
        put(11, 5, p_.clock.time_text());
        const Key k = con_.poll(ticks_to_next_change()).upper_case();
        if (k.none()) continue;
        if (k.code == 'Y' || k.code == Key::enter) return NameChoice::keep;
        if (k.code == Key::escape) return NameChoice::abort;
        return NameChoice::change;
    }
}

Stage Logger::leave_club_name_screen() {
    sounds_.sweep_down();
    state_.rate_display_on = true;
    colors(v_.normal, v_.background);
    return Stage::show_band_heading;
}

bool Logger::enter_club_name() {
    for (;;) {
        state_.field =
            Field{.row = 11, .col = 20, .max = 40, .chars = charset::club, .clock_col = 5};
        clear_club_name_question();
        colors(v_.bright, v_.background);
        state_.rate_display_on = false;
        edit_field();
        state_.rate_display_on = true;
        const std::string text = state_.field.text;
        if (text.empty()) {
            if (!state_.club_name.empty()) return false;
            sounds_.sweep_down();
            continue;
        }
        if (!write_or_ask(std::string(club_name_file) + " NOT saved",
                          [&] { write_state_text(p_.dir, club_name_file, text); }))
            continue;
        state_.club_name = text;
        state_.club_name_unsaved = false;
        put(11, 20, std::string(59, ' '));
        return true;
    }
}

// The question's rows blanked for the entry; with a name already there, ENTER is said to keep
// it.
void Logger::clear_club_name_question() {
    colors(v_.normal, v_.background);
    put(14, 30, std::string(40, ' '));
    put(16, 23, std::string(40, ' '));
    if (!state_.club_name.empty()) {
        heading_on_background();
        put(16, 23, "<ENTER>");
        colors(v_.bright, v_.background);
        p_.screen.print(" will still accept old name");
    }
    colors(v_.normal, v_.background);
    put(13, 31, std::string(40, ' '));
    put(15, 33, std::string(40, ' '));
}

Stage Logger::band_mode_prompt() {
    TextScreen& s = p_.screen;
    for (;;) {
        s.set_window(8, 24);
        colors(v_.normal, v_.background);
        put(11, 20, std::string(50, ' '));
        fg(v_.alert);
        put(11, 30, " Reading from disk");
        colors(v_.normal, v_.background);
        put(16, 20, std::string(40, ' '));
        fg(14);
        put(10, 22, "Enter Band & Mode for current operation:");
        colors(v_.normal, v_.background);
        put(14, 30, std::string(25, ' '));
        put(16, 30, std::string(20, ' '));
        // The club's " Accept as is?  Y/N " and " <ESC> to Abort " are answered: they must
        // not stand under the band question, nor beside a refused listing's own ESC.
        put(13, 31, std::string(20, ' '));
        put(15, 33, std::string(16, ' '));
        const bool has_band = !log_.file_name().empty();
        if (has_band) {
            write_listing();
            show_band_choices();
        }
        Field& f = state_.field;
        f = Field{.row = 11,
                  .col = 36,
                  .max = 8,
                  .chars = charset::letters_digits,
                  .clock_col = 5,
                  .dash_before_letter = true};
        // The radio's band-mode, when it is not this one, is what ENTER takes.
        const std::string offer = radio_band_offer();
        if (!offer.empty()) show_radio_offer(offer);
        if (has_band && offer.empty()) {
            if (v_.mono) {
                s.color(0, 15, 0);
                put(13, 25, " <ENTER> will re-accept " + band_mode_name() + " ");
            } else {
                heading_on_background();
                put(13, 25, "<ENTER>");
                fg(v_.bright);
                s.print(" will re-accept ");
                fg(14);
                s.print(band_mode_name());
            }
        }
        colors(v_.bright, v_.background);
        put(11, 20, std::string(50, ' '));
        edit_field();
        std::string text = f.text;
        if (text.empty() && !offer.empty()) text = offer;
        if (text.empty() && has_band) {
            sounds_.sweep_down();
            state_.rate_display_on = true;
            colors(v_.normal, v_.background);
            return Stage::load_band_file;
        }
        if (leading_number(text) == 0) {
            sounds_.sweep_down();
            continue;
        }
        const std::string chosen = text + ".BND";
        s.set_window(13, 24);
        colors(v_.normal, v_.background);
        s.clear_window();
        s.set_window(8, 24);
        if (!write_or_ask(std::string(pres_band_file) + " NOT saved",
                          [&] { write_state_text(p_.dir, pres_band_file, chosen); }))
            continue;
        // From here on the band is the new one, its count not yet: no function key acts
        // until it is loaded (the printer's waits come first).
        con_.disarm_all();
        log_.select(chosen);
        write_listing();
        // A new band starts a new page for the spooler.
        printer_item([this] { p_.printer.flush(); });
        if (state_.printer_on) band_printer_check();
        state_.rate_display_on = true;
        return Stage::load_band_file;
    }
}

void Logger::show_band_choices() {
    BandListing listing = band_listing();
    fg(14);
    put(15, 30, "Current choices are: ");
    fg(v_.bright);
    std::string current = band_mode_name();
    int list_row = 0, col = 30;
    for (const auto& e : listing.entries()) {
        if (e.line.compare(0, current.size(), current) == 0) continue;
        if (col > 55) break;  // both columns full: the screen has no more rows here
        long long contacts = e.size() / record_size;
        put(16 + list_row, col,
            e.name() + " " + using_commas(static_cast<double>(contacts), 5) + " Cont.");
        if (++list_row == 8) {
            list_row = 0;
            col = col == 30 ? 55 : 80;
        }
    }
}

void Logger::draw_other_bands() {
    state_.other_bands_total = 0;
    state_.club_contacts = 0;
    BandListing listing = band_listing();
    std::string current = band_mode_name();
    // In a club, each band-mode's row counts every station's contacts on it.
    std::map<std::string, int> club;
    if (club_) {
        club_->refresh();
        for (const auto& [file, n] : club_->counts()) {
            club[file.substr(0, file.size() - 4)] += n;
            state_.club_contacts += n;
        }
        club.erase(to_upper(current));  // counted in the grand total, not in the table
    }
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& e : listing.entries()) {
        if (e.line.compare(0, current.size(), current) == 0) continue;
        int contacts = static_cast<int>(e.size() / record_size);
        // Every other band counts in the total, also those the table has no room for.
        state_.other_bands_total += contacts;
        std::string name = e.name();
        if (auto it = club.find(to_upper(name.substr(0, name.find_last_not_of(' ') + 1)));
            it != club.end()) {
            contacts += it->second;
            club.erase(it);
        }
        rows.emplace_back(name, contacts);
    }
    for (const auto& [name, n] : club) rows.emplace_back(fit(name, 8), n);
    // The club's table changes shape as replicas arrive: nothing of the last one may stay.
    if (club_) {
        colors(v_.normal, v_.background);
        for (int r = 16; r <= 22; ++r) put(r, 30, std::string(49, ' '));
    }
    int list_row = 0, col = 32;
    bool shown = false, full = false;
    // A club's figures run to 999,999 in the same cells: the gap before them is narrower.
    const int places = club_ ? 7 : 5;
    for (const auto& [name, contacts] : rows) {
        if (full) break;
        fg(v_.bright);
        put(17 + list_row, col,
            name + std::string(9 - places, ' ') + using_commas(contacts, places));
        shown = true;
        ++list_row;
        if (col == 55 && list_row == 6) {
            full = true;
        } else if (list_row == 6) {
            col = 55;
            list_row = 0;
        }
    }
    if (shown) {
        fg(14);
        put(16, 30, "Other Bands  / Contacts");
        fg(v_.bright);
    }
    int total = log_.records() + state_.other_bands_total + state_.club_contacts;
    if (total > 0) {
        // Row 23 is the projection's: a first column full puts the total at the top of the
        // second, a full table puts it beside the heading.
        int row = 17 + list_row, at = col - 2;
        if (full) {
            row = 16;
            at = 57;
        } else if (list_row == 0 && col == 55) {
            row = 17;
        }
        heading_on_background();
        put(row, at,
            "Grand Total" + std::string(places == 5 ? 3 : 1, ' ') + using_commas(total, places));
        colors(v_.normal, v_.background);
    }
}

}  // namespace vt
