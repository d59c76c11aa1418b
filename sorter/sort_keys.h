// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort key of one contact: its 8-character call-sign field as stored, then its record
// number as two bytes, low byte first. The key alone gives the printed call, the call area
// (its first two characters) and the record to read back.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

inline constexpr int sort_key_size = 10;
inline constexpr int contacts_per_page = 50;

std::string make_sort_key(std::string_view call_field, int record_number);
int key_record_number(std::string_view key);
std::string key_call(std::string_view key);  // the first 8 characters
std::string key_area(std::string_view key);  // the first 2

// Character by character on unsigned codes; a text that begins a longer one is the smaller.
bool key_less(std::string_view a, std::string_view b);

// Sorts the keys into ascending order. No two keys are equal, so this is the order of any
// correct sort.
void sort_keys(std::vector<std::string>& keys);

// The sort keys of a band's contacts, numbered from 1 as the report counts its lines.
class SortTable {
  public:
    void clear() { keys_.clear(); }
    void add(std::string key) { keys_.push_back(std::move(key)); }
    void sort() { sort_keys(keys_); }
    int size() const { return static_cast<int>(keys_.size()); }
    // Key `n`, from 1.
    const std::string& key(int n) const { return keys_.at(static_cast<size_t>(n - 1)); }
    // The call area of key `n`; empty outside the table (before the first, after the last),
    // so that the first key always begins a section and the last continues none.
    std::string area(int n) const { return n >= 1 && n <= size() ? key_area(key(n)) : ""; }

  private:
    std::vector<std::string> keys_;
};

// Printed pages for `contacts` contact lines: 50 to a page, rounded up.
int page_count(int contacts);

}  // namespace vt
