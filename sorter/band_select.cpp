// SPDX-License-Identifier: GPL-3.0-or-later
// The band-mode prompt and the band listing shown with it.
#include <algorithm>
#include <cctype>
#include <optional>

#include "base/format.h"
#include "screen/cp437.h"
#include "sorter/sorter.h"

namespace vt {

namespace {

// A band-mode name is at most 8 characters, as the listing shows it.
constexpr size_t band_name_chars = 8;

// Where the listing's rows go: the first column is the usual one; a folder with more band files
// than its ten rows continues in further columns, so the total always stays on the screen.
constexpr int listing_first_row = 14;
constexpr int listing_rows = 10;
constexpr int listing_columns[] = {32, 48, 64, 16};

// The logging program's band-mode prompt puts the hyphen between the band's digits and the
// mode's letters by itself, so "20cw" is what an operator types for 20-CW: that name with the
// hyphen in, or nothing when it has one already or is not digits followed by a letter.
std::optional<std::string> with_band_hyphen(const std::string& name) {
    if (name.find('-') != std::string::npos) return std::nullopt;
    const size_t letter = name.find_first_not_of("0123456789");
    if (letter == 0 || letter == std::string::npos) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(name[letter]))) return std::nullopt;
    return name.substr(0, letter) + "-" + name.substr(letter);
}

}  // namespace

Sorter::Stage Sorter::band_prompt() {
    const SortColours& c = st_.colours;
    screen_.locate(7, 22);
    fg(c.heading);
    screen_.print("Enter Band-Mode for sorting...         <ENTER> = ");
    screen_.print(st_.default_band);
    screen_.line_end();
    show_band_listing();
    at(7, 53, std::string(8, ' '));
    fg(c.bright);
    std::string line = read_line(7, 52, band_name_chars);
    at(7, 61, std::string(20, ' '));
    st_.entry = line;
    if (line.empty()) {
        st_.entry = st_.default_band;
        at(7, 52, st_.entry);
    }
    clear_rows(8, TextScreen::rows);
    console_.tone(2000, 5);
    if (to_upper(st_.entry) == "END") return Stage::end;
    at(25, 1, std::string(79, ' '));

    // The name becomes a file name of this folder and nothing else: a path, "..", or a control
    // character is simply not a band here.
    if (!is_plain_file_name(st_.entry + ".BND")) {
        refuse_band(7, "Band file name < ", " > was not found.  Try again or, <END> to quit");
        return Stage::band_prompt;
    }
    // The name as typed goes first: a folder may hold "20CW.BND" or "6.BND" itself.
    if (!p_.dir.exists(st_.entry + ".BND")) {
        const auto hyphened = with_band_hyphen(st_.entry);
        if (hyphened && p_.dir.exists(*hyphened + ".BND")) {
            st_.entry = *hyphened;
            at(7, 52, st_.entry);
        }
    }
    const std::string file = st_.entry + ".BND";
    try {
        st_.band = std::make_unique<BandFile>(p_.dir, file);
    } catch (const Failure& f) {
        // A link out of the contest folder, or no file at all: no band of this contest.
        if (f.code != failure::bad_file_name) throw;
        refuse_band(7, "Band file name < ", " > was not found.  Try again or, <END> to quit");
        return Stage::band_prompt;
    }
    const long long size = st_.band->size_bytes();
    const long long records = size / record_size;
    if (records == 0) {
        // Only the empty file this open has just made goes; a short file may be a contact cut
        // short, and this program never deletes data.
        const bool made_here = st_.band->created() && size == 0;
        st_.band.reset();
        if (made_here) p_.dir.remove(file);
        refuse_band(7, "Band file name < ", " > was not found.  Try again or, <END> to quit");
        return Stage::band_prompt;
    }
    if (records > max_contacts) {
        st_.band.reset();
        std::string limit = using_commas(max_contacts, 5);
        limit.erase(0, limit.find_first_not_of(' '));
        // Starts further left than the not-found message so that it fits the row.
        refuse_band(3, "Band file < ",
                    " > has over " + limit + " contacts.  Try again or, <END> to quit");
        return Stage::band_prompt;
    }
    st_.contacts = static_cast<int>(records);
    return Stage::load_and_sort;
}

// The message on row 25 for a band that cannot be sorted; it stays until the next entry.
void Sorter::refuse_band(int col, const std::string& lead, const std::string& tail) {
    const SortColours& c = st_.colours;
    screen_.locate(25, col);
    console_.beep();
    fg(c.alert);
    screen_.print(lead);
    fg(c.accent);
    // Cut so that the message stays on its row: past row 25 the whole screen would scroll.
    const long room = TextScreen::cols + 1 - col - static_cast<long>(lead.size() + tail.size());
    screen_.print(st_.entry.substr(0, static_cast<size_t>(std::max(0L, room))));
    fg(c.alert);
    screen_.print(tail);
}

void Sorter::show_band_listing() {
    const SortColours& c = st_.colours;
    st_.band.reset();
    BandListing listing;
    try {
        listing = read_band_listing(p_.dir, sorter_listing_file);
    } catch (const Failure&) {
        // Something else in the listing's place (a folder, say) cannot be written over: the
        // listing is made here instead, the band files being what it lists. A listing that is
        // simply missing is told as ever.
        if (!p_.dir.has_entry(sorter_listing_file) || p_.dir.exists(sorter_listing_file)) throw;
        listing = parse_band_listing(make_band_listing(p_.dir));
    }

    screen_.locate(10, 20);
    fg(c.frame);
    screen_.print("The Directory in use is ...");
    fg(c.heading);
    // The folder's name in the screen's character set; a long one keeps its end, so that it
    // stays on its row.
    std::string folder = cp437::from_utf8(listing.directory());
    const size_t room = TextScreen::cols - screen_.cursor_col() + 1;
    if (folder.size() > room) folder = "..." + folder.substr(folder.size() - (room - 3));
    screen_.print(folder);
    screen_.line_end();
    fg(c.bright);
    at(11, 31, "Valid Choices are:");
    fg(c.heading);
    at(13, 32, "Band   Contacts");

    const auto entries = listing.entries();
    const int shown_max = listing_rows * static_cast<int>(std::size(listing_columns));
    long total = 0;
    for (int k = 0; k < static_cast<int>(entries.size()); ++k) {
        const long count = round_half_even(entries[k].size() / double(record_size));
        total += count;
        if (k >= shown_max) continue;
        const int col = listing_columns[k / listing_rows];
        if (k % listing_rows == 0 && k > 0) {
            fg(c.heading);
            at(13, col, "Band   Contacts");
        }
        fg(c.bright);
        at(listing_first_row + k % listing_rows, col, fit(entries[k].line, 8));
        screen_.print(using_commas(count, 5));
    }
    const int files = static_cast<int>(entries.size());
    // With up to ten band files the total follows them after an empty row; with more it stands
    // on the last row.
    const int total_row = files <= listing_rows ? 15 + files : TextScreen::rows;
    fg(c.note);
    at(total_row, 32, "Total  =");
    fg(c.heading);
    screen_.print(using_commas(total, 5));
}

// The line input of the prompt: echo, BACKSPACE and ENTER. Function keys act at once.
std::string Sorter::read_line(int row, int col, size_t max_chars) {
    std::string text;
    screen_.locate(row, col);
    for (;;) {
        Key k = console_.poll(1.0);
        if (k.none()) continue;
        if (k.code == Key::enter || k.code == '\n') return text;
        if (k.code == Key::backspace || k.code == 127) {
            if (text.empty()) continue;
            text.pop_back();
            screen_.locate(row, col + static_cast<int>(text.size()));
            screen_.print(" ");
            screen_.locate(row, col + static_cast<int>(text.size()));
            continue;
        }
        if (k.is_char() && k.code >= 32 && k.code < 127 && text.size() < max_chars) {
            text += static_cast<char>(k.code);
            screen_.print(std::string(1, static_cast<char>(k.code)));
        }
    }
}

}  // namespace vt
