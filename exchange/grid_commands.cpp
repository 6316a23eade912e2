/*
 * Carries out the grid's commands on the records, each in one pass over the rows that starts at 1
 * to leave the titles alone.
 */
#include "exchange/grid_commands.h"

namespace tarvo {

void setAllChecked(ResultTable& table, bool checked) {
    for (int row = 1; row < table.rowCount(); ++row) table.setChecked(row, checked);
}

std::string checkedIdentifiersText(const ResultTable& table) {
    std::string text;
    for (int row = 1; row < table.rowCount(); ++row) {
        if (!table.isChecked(row)) continue;
        text += table.cellText(row, col::kIdentifier);
        // Also follows the last entry; with nothing checked the text stays empty.
        text += "\r\n";
    }
    return text;
}

std::string checkedRowsText(const ResultTable& table) {
    std::string text;
    for (int row = 1; row < table.rowCount(); ++row) {
        if (!table.isChecked(row)) continue;
        for (int column = col::kId; column < table.columnCount(); ++column) {
            text += table.cellText(row, column);
            text += "\r\n";
        }
    }
    return text;
}

int clearCheckedForRequery(ResultTable& table) {
    int cleared = 0;
    for (int row = 1; row < table.rowCount(); ++row) {
        if (!table.isChecked(row)) continue;
        // An empty reference makes pendingCount in fast_import.cpp count the record as not yet
        // submitted.
        table.setCellText(row, col::kReference, "");
        table.setCellText(row, col::kStatus, "");
        ++cleared;
    }
    return cleared;
}

}  // namespace tarvo
