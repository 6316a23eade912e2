/*
 * Measures the visible columns through the grid first, then stores all the widths in the table
 * under one lock, with the model refreshed before and after.
 */
#include "app/gui/column_fit.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/result_table_model.h"

namespace tarvo {

void fitResultColumns(QTableView& view, ResultTableModel& model, ResultTable& table, TableLock& lock) {
    model.refreshNow();
    std::vector<std::pair<int, int>> widths;
    const std::vector<int> current = model.columnWidths();
    for (int column = 0; column < static_cast<int>(current.size()); ++column) {
        // A width of 0 or less marks a hidden column, which gets no entry in widths and so keeps
        // its value.
        if (current[static_cast<std::size_t>(column)] <= 0) continue;
        {
            // The lock covers just this question and is free again while the grid measures.
            std::lock_guard guard(lock);
            if (table.isCheckColumn(column)) continue;
        }
        // Measures the header and up to the header's precision of rows (not all 100,000).
        view.resizeColumnToContents(column);
        // The lower bound of 1 keeps a fitted column from being stored as 0, which the next fit
        // would take for hidden.
        widths.emplace_back(column, std::clamp(view.columnWidth(column), 1, kMaxFittedWidth));
    }
    {
        std::lock_guard guard(lock);
        for (const auto& [column, width] : widths) table.setColumnWidth(column, width);
    }
    // Lets the model pick up the widths just written to the table.
    model.refreshNow();
}

}  // namespace tarvo
