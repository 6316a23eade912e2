/*
 * Checks, case by case, how changed row numbers in any order become inclusive ranges, and when
 * detail is given up for one wide range.
 */
#include "platform/row_ranges.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(MergeRowRanges, JoinsNeighboursAndDropsOutsiders) {
    struct Case {
        const char* name;
        std::vector<int> rows;
        int rowCount;
        int maxRanges;
        std::vector<RowRange> expected;
    };
    // The two limits widen differently. Six of ten rows give the whole table, 0 to 9, while four
    // ranges against a limit of 3 give only the span from lowest to highest, 10 to 40.
    const std::vector<Case> cases = {
        {"empty", {}, 10, 32, {}},
        {"no rows in table", {0, 1}, 0, 32, {}},
        {"one row", {4}, 100, 32, {{4, 4}}},
        {"unsorted with duplicates", {7, 5, 6, 6, 20, 9}, 100, 32, {{5, 7}, {9, 9}, {20, 20}}},
        {"outside rows dropped", {-1, 3, 100, 250}, 100, 32, {{3, 3}}},
        {"exactly half stays split", {0, 2, 4, 6, 8}, 10, 32, {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}}},
        {"more than half is everything", {0, 2, 4, 6, 8, 9}, 10, 32, {{0, 9}}},
        {"too many ranges become one span", {10, 20, 30, 40}, 1000, 3, {{10, 40}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mergeRowRanges(c.rows, c.rowCount, c.maxRanges), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvo
