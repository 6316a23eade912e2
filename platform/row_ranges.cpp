/*
 * Filters, sorts and deduplicates the rows, then joins neighbours into ranges, falling back to one
 * wide range when too much changed.
 */
#include "platform/row_ranges.h"

#include <algorithm>

namespace tarvo {

std::vector<RowRange> mergeRowRanges(std::vector<int> rows, int rowCount, int maxRanges) {
    std::vector<RowRange> ranges;
    if (rowCount <= 0) return ranges;
    std::erase_if(rows, [rowCount](int row) { return row < 0 || row >= rowCount; });
    if (rows.empty()) return ranges;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Past half of the table a single notification is cheaper than many.
    if (static_cast<long long>(rows.size()) * 2 > rowCount) return {{0, rowCount - 1}};

    // Relies on the sorted, unique order: 3, 4, 5, 9 become 3-5 and 9-9.
    for (int row : rows) {
        if (!ranges.empty() && ranges.back().last + 1 == row) {
            ranges.back().last = row;
        } else {
            ranges.push_back({row, row});
        }
    }
    // The single range also covers unchanged rows in between; a limit of 0 or less means no limit.
    if (maxRanges > 0 && static_cast<int>(ranges.size()) > maxRanges) {
        return {{ranges.front().first, ranges.back().last}};
    }
    return ranges;
}

}  // namespace tarvo
