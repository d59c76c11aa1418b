// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/sections.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace vt {

namespace {

// The ARRL and RAC sections of the Field Day exchange as they stand in 2025: the 71 ARRL
// sections by call area, as on the ARRL Field Organization list, and the 15 RAC sections: the
// RAC field organization as reorganized on 1 January 2023 (RAC board, May 2022: MAR became NB
// and NS, GTA became GH and NT became TER), with Yukon, YT, split from TER on 1 July 2025 (RAC
// announcement, The Canadian Amateur, July/August 2025). DX is what a station outside all of
// them is logged as, so MX or a country's name is warned about like any other unknown section.
// Sorted, for the binary search.
constexpr std::array<std::string_view, 87> sections = [] {
    std::array<std::string_view, 87> a{
        // ARRL call area 1 to 0
        "CT", "EMA", "ME", "NH", "RI", "VT", "WMA",                          //
        "ENY", "NLI", "NNJ", "NNY", "SNJ", "WNY",                            //
        "DE", "EPA", "MDC", "WPA",                                           //
        "AL", "GA", "KY", "NC", "NFL", "PR", "SC", "SFL", "TN", "VA", "VI",  //
        "WCF",                                                               //
        "AR", "LA", "MS", "NM", "NTX", "OK", "STX", "WTX",                   //
        "EB", "LAX", "ORG", "PAC", "SB", "SCV", "SDG", "SF", "SJV", "SV",    //
        "AK", "AZ", "EWA", "ID", "MT", "NV", "OR", "UT", "WWA", "WY",        //
        "MI", "OH", "WV",                                                    //
        "IL", "IN", "WI",                                                    //
        "CO", "IA", "KS", "MN", "MO", "ND", "NE", "SD",                      //
        // RAC
        "AB", "BC", "GH", "MB", "NB", "NL", "NS", "ONE", "ONN", "ONS", "PE",  //
        "QC", "SK", "TER", "YT",                                              //
        // outside the sections
        "DX"};
    std::sort(a.begin(), a.end());
    return a;
}();

// A slot left over by a miscounted size would sort first, as an empty name.
static_assert(!sections.front().empty(), "the size is more than the sections listed");
static_assert(std::adjacent_find(sections.begin(), sections.end()) == sections.end(),
              "a section is listed twice");

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One or two digits for the transmitters, 1 to 99, then one letter.
bool class_shape(std::string_view cls) {
    if (cls.size() < 2 || cls.size() > 3) return false;
    for (size_t i = 0; i + 1 < cls.size(); ++i)
        if (!is_digit(cls[i])) return false;
    if (cls[0] == '0') return false;
    char letter = cls.back();
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace

bool known_section(std::string_view abbreviation) {
    return std::binary_search(sections.begin(), sections.end(), abbreviation);
}

bool known_class_letter(char letter) {
    return letter >= 'A' && letter <= 'F';
}

std::string exchange_problem(std::string_view stored, const ClassSection& x) {
    std::string quoted = "\"" + std::string(stored) + "\"";
    if (stored.empty()) return "the class/section is empty";
    if (!class_shape(x.cls) || x.section.empty())
        return "the class/section " + quoted + " is not a class and a section";
    std::string problem;
    // Lower case is named by the character check already; the letters themselves may be right.
    char letter = to_upper(x.cls.substr(x.cls.size() - 1))[0];
    if (!known_class_letter(letter))
        problem = std::string(1, letter) + " is not a Field Day class letter (A to F)";
    std::string section = to_upper(x.section);
    if (!known_section(section))
        problem += (problem.empty() ? "" : ", and ") + section + " is not an ARRL or RAC section";
    return problem.empty() ? "" : "the class/section " + quoted + ": " + problem;
}

}  // namespace vt
