// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/screen_match.h"

#include <sstream>

#include "base/failure.h"
#include "screen/cp437.h"

namespace vt::test {

namespace {

// Checks TextScreens in tests, builds them from rows of text and writes them out again. The
// comparisons work on the screen's own CP437 text and cells; UTF-8 is made only for messages and
// for screen_rows, while screen_from_rows converts the other way. same_screen builds on same_text,
// whose failure message in turn holds the whole screen from screen_rows.
std::string looks(std::string_view cp437_bytes) {
    return cp437::to_utf8(cp437_bytes);
}

// Cuts the trailing blanks while the row is still CP437, one byte to a column; a blank row comes
// out empty.
std::string row_looks(const TextScreen& s, int r) {
    std::string line = s.text(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return looks(line);
}

}  // namespace

::testing::AssertionResult screen_holds_at(const char* screen_expr, const char*, const char*,
                                           const char* text_expr, const TextScreen& screen, int row,
                                           int col, const std::string& text) {
    // The last column is part of the text: 3 characters at column 78 end at 80 and fit, at 79 they
    // would end at 81.
    const int last = col + static_cast<int>(text.size()) - 1;
    if (row < 1 || row > TextScreen::rows || col < 1 || last > TextScreen::cols) {
        return ::testing::AssertionFailure()
               << text_expr << " (" << text.size() << " characters) does not fit the screen at row "
               << row << ", column " << col;
    }
    const std::string shown = screen.text(row, col, last);
    if (shown == text) return ::testing::AssertionSuccess();
    // The whole row goes into the message too, so that text shifted by a column or two can be
    // seen.
    return ::testing::AssertionFailure()
           << screen_expr << " at row " << row << ", column " << col << " holds\n  \""
           << looks(shown) << "\"\nnot " << text_expr << "\n  \"" << looks(text) << "\"\nrow "
           << row << ": \"" << row_looks(screen, row) << "\"";
}

TextScreen screen_from_rows(std::string_view rows) {
    TextScreen s;
    if (!rows.empty() && rows.front() == '\n') rows.remove_prefix(1);
    int r = 1;
    while (!rows.empty()) {
        const size_t end = rows.find('\n');
        const std::string line = cp437::from_utf8(rows.substr(0, end));
        // Measured after the conversion, when one byte is one column; in UTF-8 a box character
        // alone takes three bytes.
        if (r > TextScreen::rows || line.size() > TextScreen::cols) {
            throw Failure(failure::illegal_function_call, "more than the screen holds");
        }
        if (!line.empty()) {
            s.locate(r, 1);
            s.print(line);
        }
        ++r;
        if (end == std::string_view::npos) break;
        // A newline that ends row 25 leaves nothing to read and stops the loop, so it does not
        // count as a 26th row.
        rows.remove_prefix(end + 1);
    }
    return s;
}

std::string screen_rows(const TextScreen& s) {
    std::string out;
    for (int r = 1; r <= TextScreen::rows; ++r) out += row_looks(s, r) + "\n";
    return out;
}

::testing::AssertionResult same_text(const TextScreen& expected, const TextScreen& actual) {
    std::ostringstream diff;
    for (int r = 1; r <= TextScreen::rows; ++r) {
        if (expected.text(r) == actual.text(r)) continue;
        diff << "row " << r << ": expected \"" << row_looks(expected, r) << "\"\n"
             << "        shown \"" << row_looks(actual, r) << "\"\n";
    }
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screens' text differs:\n"
                                         << diff.str() << "the whole screen:\n"
                                         << screen_rows(actual);
}

::testing::AssertionResult same_screen(const TextScreen& expected, const TextScreen& actual) {
    // Text goes first: the loop over the cells runs only when the characters agree, and a failure
    // there is about colours.
    if (auto text = same_text(expected, actual); !text) return text;
    std::ostringstream diff;
    // Counts every differing cell, though only ten are written out: 200 wrong cells give ten lines
    // under a heading that says 200.
    int told = 0;
    for (int r = 1; r <= TextScreen::rows; ++r) {
        for (int c = 1; c <= TextScreen::cols; ++c) {
            const Cell& e = expected.cell(r, c);
            const Cell& a = actual.cell(r, c);
            if (e == a) continue;
            // The first few are enough to see which text it is.
            if (++told <= 10) {
                diff << "row " << r << ", column " << c << " ("
                     << looks(std::string(1, static_cast<char>(a.ch))) << "): colours " << int(a.fg)
                     << " on " << int(a.bg) << ", expected " << int(e.fg) << " on " << int(e.bg)
                     << "\n";
            }
        }
    }
    if (told == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << told << " cells differ in their colours:\n"
                                         << diff.str();
}

}  // namespace vt::test
