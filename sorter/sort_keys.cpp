// SPDX-License-Identifier: GPL-3.0-or-later
#include "sorter/sort_keys.h"

#include <algorithm>

#include "logfiles/log_files.h"

namespace vt {

std::string make_sort_key(std::string_view call_field, int record_number) {
    std::string key = fit(call_field, call_width);
    // Record 300 is stored as 44 then 1, which key_record_number turns back into 44 + 256.
    key += static_cast<char>(record_number & 0xff);
    key += static_cast<char>((record_number >> 8) & 0xff);
    return key;
}

int key_record_number(std::string_view key) {
    // Contacts are numbered from 1, so 0 cannot be mistaken for a record.
    if (key.size() < sort_key_size) return 0;
    return static_cast<unsigned char>(key[8]) | (static_cast<unsigned char>(key[9]) << 8);
}

std::string key_call(std::string_view key) {
    return std::string(key.substr(0, call_width));
}

std::string key_area(std::string_view key) {
    return std::string(key.substr(0, 2));
}

bool key_less(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Plain char may be signed, which would sort codes from 128 up before the letters.
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

void sort_keys(std::vector<std::string>& keys) {
    // Between equal calls the low record byte decides first, so record 256 comes before record 1.
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return key_less(a, b); });
}

int page_count(int contacts) {
    // 50 contacts give 99 / 50 = 1 page, 51 give 2, and 0 give 0.
    return (contacts + contacts_per_page - 1) / contacts_per_page;
}

}  // namespace vt
