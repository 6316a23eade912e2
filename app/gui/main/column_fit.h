#pragma once
// Fits the results grid's column widths to their contents as the grid draws them (its font), and
// writes the widths into the table so that the history file keeps them. Every row counts: the
// widest cell of the column decides. Hidden columns stay hidden, check-box columns keep their
// width. The time is bounded: each distinct text of a column is measured once, by at most its
// first kMeasuredCharacters characters, and only the widest one asks the grid for its cell size.
class QTableView;

namespace tarvo {

class SharedTable;

inline constexpr int kMeasuredCharacters = 2000;

// The view shows the shared table's model.
void fitResultColumns(QTableView& view, SharedTable& results);

}  // namespace tarvo
