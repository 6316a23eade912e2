#pragma once
// Turns a set of changed rows into few contiguous ranges, so that a grid refresh emits a handful
// of change notifications instead of one per row.
#include <vector>

namespace tarvo {

struct RowRange {
    int first = 0;
    int last = 0;  // inclusive
    bool operator==(const RowRange&) const = default;
};

// rows: changed row numbers (any order, duplicates allowed); rows outside [0, rowCount) are
// dropped. When more than half of all rows changed, or the ranges would exceed maxRanges, the
// answer is one range from the first to the last changed row (or over every row).
std::vector<RowRange> mergeRowRanges(std::vector<int> rows, int rowCount, int maxRanges = 32);

}  // namespace tarvo
