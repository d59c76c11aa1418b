// SPDX-License-Identifier: GPL-3.0-or-later
// The sort key, its order and the page count.
#include "sorter/sort_keys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vt {
namespace {

// Sorts (call field, record number) pairs and gives back the record numbers in printed order.
std::vector<int> printed_order(const std::vector<std::pair<std::string, int>>& contacts) {
    SortTable table;
    // Each record number travels inside its key, so the order can be read back from the sorted
    // keys alone; keys are numbered from 1.
    for (auto& [call, rec] : contacts) table.add(make_sort_key(call, rec));
    table.sort();
    std::vector<int> out;
    for (int i = 1; i <= table.size(); ++i) out.push_back(key_record_number(table.key(i)));
    return out;
}

TEST(SortOrder, FollowsTheStoredCharacters) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> contacts;
        std::vector<int> order;
    };
    // The call is padded with blanks to eight characters, so QQ1AB meets QQ1ABC with a blank (32)
    // against C (67) and comes first. Equal calls fall through to the record bytes, low byte
    // first: 257 is 01 01 and 2 is 02 00, so 257 comes out ahead.
    const std::vector<Case> cases = {
        {"blank, digit, capital, small",
         {{"QQa", 1}, {"QQA", 2}, {"QQ1", 3}, {"QQ ", 4}},
         {4, 3, 2, 1}},
        {"a padded call before a longer one", {{"QQ1ABC", 1}, {"QQ1AB", 2}}, {2, 1}},
        {"same call keeps record order below 256",
         {{"QQ1AB", 7}, {"QQ1AA", 5}, {"QQ1AB", 3}},
         {5, 3, 7}},
        {"low byte first: 257 before 2", {{"QQ1AB", 2}, {"QQ1AB", 257}}, {257, 2}},
        {"small letters after every capital",
         {{"qq1ab", 1}, {"ZZ9ZZZZZ", 2}, {"AA1A", 3}},
         {3, 2, 1}},
        {"a single contact", {{"QQ1AB", 1}}, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(printed_order(c.contacts), c.order) << c.what;
}

TEST(SortKey, CarriesCallAreaAndRecord) {
    std::string key = make_sort_key("QQ1AB", 1234);
    // Fatal on a mismatch, because key[8] and key[9] are indexed below. 1234 is 0x04D2, so they
    // hold D2 and 04.
    ASSERT_EQ(key.size(), 10u);
    EXPECT_EQ(key_call(key), "QQ1AB   ");
    EXPECT_EQ(key_area(key), "QQ");
    EXPECT_EQ(key_area(""), "");
    // 255 to 257 cross the byte boundary, where a lost or swapped byte would show.
    for (int r : {1, 255, 256, 257, 9999}) EXPECT_EQ(key_record_number(make_sort_key("X", r)), r);
    EXPECT_EQ(key[8], char(1234 & 0xff));
    EXPECT_EQ(key[9], char(1234 >> 8));
    // Unsigned codes: a byte above 127 sorts after every letter.
    EXPECT_TRUE(key_less(make_sort_key("zz", 1), make_sort_key("\xb1", 1)));
    EXPECT_TRUE(key_less("", key));
}

TEST(PageCount, FiftyContactsToAPage) {
    // Both sides of each page edge: 50 contacts fill one page and the 51st opens a second.
    const std::pair<int, int> cases[] = {{1, 1}, {50, 1}, {51, 2}, {100, 2}, {101, 3}, {9999, 200}};
    for (auto [contacts, pages] : cases) EXPECT_EQ(page_count(contacts), pages) << contacts;
}

}  // namespace
}  // namespace vt
