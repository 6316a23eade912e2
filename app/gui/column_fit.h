#pragma once
// Fits the results grid's column widths to their contents as the grid draws them (its font), and
// writes the widths into the table so that the history file keeps them. Every row counts: the
// widest cell of the column decides. Hidden columns stay hidden, check-box columns keep their
// width. The time is bounded: each distinct text of a column is measured once, by at most its
// first kMeasuredCharacters characters, and only the widest one asks the grid for its cell size.
#include "core/result_table.h"

class QTableView;

namespace tarvo {

class ResultTableModel;

inline constexpr int kMeasuredCharacters = 2000;

void fitResultColumns(QTableView& view, ResultTableModel& model, ResultTable& table, TableLock& lock);

}  // namespace tarvo
