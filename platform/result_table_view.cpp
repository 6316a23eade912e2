/*
 * Connects view and model in both directions: widths and cursor moves flow from the model to the
 * view, and a change of the current cell flows back into the table. A comparison with the model's
 * known cursor stops a move from circling between them.
 */
#include "platform/result_table_view.h"

#include "platform/result_table_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace tarvo {

void applyColumnWidths(QTableView& view, const std::vector<int>& widths) {
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        if (width <= 0) {
            view.setColumnHidden(column, true);
        } else {
            view.setColumnHidden(column, false);
            view.setColumnWidth(column, width);
        }
    }
}

void attachResultTableView(QTableView& view, ResultTableModel& model) {
    view.setModel(&model);
    // Rows all have the same height; this keeps a view of 100,000 rows from measuring each one.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The check-box column is 25 pixels wide, below the style's usual least section width.
    view.horizontalHeader()->setMinimumSectionSize(8);
    // Needed once by hand, because the signal connected below reports later changes, not the
    // widths the model already has.
    applyColumnWidths(view, model.columnWidths());

    QObject::connect(&model, &ResultTableModel::columnWidthsChanged, &view,
                     [&view, &model] { applyColumnWidths(view, model.columnWidths()); });
    QObject::connect(&model, &ResultTableModel::cursorMoved, &view, [&view, &model](int row, int column) {
        if (row < 0 || column < 0) return;
        const QModelIndex target = model.index(row, column);
        if (!target.isValid()) return;
        // NoUpdate moves the current cell and leaves the user's selection alone.
        view.selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        view.scrollTo(target);
    });
    // This has to follow setModel(), which gives the view a new selection model; setting another
    // model later would leave this connection behind.
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentChanged, &model,
                     [&model](const QModelIndex& current) {
                         if (!current.isValid()) return;
                         // When cursorMoved() caused the change, the model already holds this
                         // position and the echo ends here.
                         if (current.row() == model.cursorViewRow() && current.column() == model.cursorColumn()) return;
                         model.setCursor(current.row(), current.column());
                     });
}

}  // namespace tarvo
