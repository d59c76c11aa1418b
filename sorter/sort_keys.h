#pragma once
// The sort key of one contact: its 8-character call-sign field as stored, then its record
// number as two bytes, low byte first. The key alone gives the printed call, the call area
// (its first two characters) and the record to read back.
#include <string>
#include <string_view>
#include <vector>

namespace vt {

inline constexpr int sort_key_size = 10;
inline constexpr int contacts_per_page = 50;

std::string make_sort_key(std::string_view call_field, int record_number);
int key_record_number(std::string_view key);
std::string key_call(std::string_view key);  // the first 8 characters
std::string key_area(std::string_view key);  // the first 2; empty for the empty slot 0

// Character by character on unsigned codes; a text that begins a longer one is the smaller.
bool key_less(std::string_view a, std::string_view b);

// Sorts slots 1 to size-1 into ascending order; slot 0 stays as it is (empty). No two keys are
// equal, so this is the order of any correct sort.
void sort_keys(std::vector<std::string>& table);

// Printed pages for `contacts` contact lines: 50 to a page, rounded up.
int page_count(int contacts);

}  // namespace vt
