#pragma once
// Fits the results grid's column widths to their contents as the grid draws them (its font), and
// writes the widths into the table so that the history file keeps them. Hidden columns stay
// hidden, check-box columns keep their width, and a very long text does not make its column
// wider than kMaxFittedWidth.
#include "core/result_table.h"

class QTableView;

namespace tarvo {

class ResultTableModel;

inline constexpr int kMaxFittedWidth = 480;

void fitResultColumns(QTableView& view, ResultTableModel& model, ResultTable& table, TableLock& lock);

}  // namespace tarvo
