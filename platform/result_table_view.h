#pragma once
// Wires a QTableView to a ResultTableModel: the table's column widths (0 = hidden column), the
// table's cursor following the view's current cell and the view scrolling to a cursor that a
// query job moved.
#include <QTableView>

#include <vector>

namespace tarvo {

class ResultTableModel;

// Sets the model on the view and keeps widths and cursor in step from now on.
void attachResultTableView(QTableView& view, ResultTableModel& model);

// Width 0 hides a column; any other width shows it at that many pixels.
void applyColumnWidths(QTableView& view, const std::vector<int>& widths);

}  // namespace tarvo
