/*
 * Turns right clicks and double-clicks on the results grid into commands. Menu entries lead
 * through addItem to member functions; those that need table data take it inside a read callback
 * and leave the clipboard, message boxes and signals until that callback has returned. A
 * double-click sends the cursor row's reference to a request on another thread, and the answer
 * comes back through deliverReport to answerArrived, which shows it, copies it and then signals.
 */
#include "app/gui/main/grid_context_menu.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QWidget>

#include <optional>
#include <set>
#include <string>

#include "api/json_document.h"
#include "app/gui/common/report_gate.h"
#include "app/gui/main/batch_controller.h"
#include "app/gui/main/column_fit.h"
#include "exchange/grid_commands.h"
#include "platform/clipboard.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"

namespace tarvo {

GridContextMenu::GridContextMenu(SharedTable& results, const Connection& connection, QTableView& grid,
                                 BatchController& batch, QWidget& window)
    : results_(results),
      connection_(connection),
      grid_(grid),
      batch_(batch),
      window_(window),
      columnFit_(new ColumnFit(grid_, results_, this)) {
    menu_ = new QMenu(&grid_);
    menu_->setObjectName(QStringLiteral("右键菜单"));
    addItem("打印选中", &GridContextMenu::printChecked);
    addItem("刷新列宽", &GridContextMenu::fitColumns);
    addItem("全部选中", &GridContextMenu::checkAll);
    addItem("全部取消", &GridContextMenu::uncheckAll);
    addItem("复制IMEI", &GridContextMenu::copyIdentifiers);
    addItem("复制整行", &GridContextMenu::copyRows);
    batch_.addLockedAction(addItem("重新查询", &GridContextMenu::requery));
    addItem("查看以前的结果", &GridContextMenu::earlierResults);

    grid_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid_, &QWidget::customContextMenuRequested, this, &GridContextMenu::popUp);
    // The clicked index is ignored: the handler asks the table for its cursor row.
    connect(&grid_, &QAbstractItemView::doubleClicked, this, [this] { showCursorRowAnswer(); });
}

GridContextMenu::~GridContextMenu() = default;

// The caption doubles as the object name, so an action can be found by its text. The menu belongs
// to the grid and can outlive this object; with this as the connection's context, the handler is
// disconnected when the object goes.
QAction* GridContextMenu::addItem(const char* text, void (GridContextMenu::*handler)()) {
    QAction* action = menu_->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(text));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

void GridContextMenu::popUp(const QPoint& position) {
    // The position arrives in viewport coordinates; mapping it from the grid itself would be off
    // by the headers.
    menu_->popup(grid_.viewport()->mapToGlobal(position));
}

void GridContextMenu::fitColumns() { columnFit_->start(); }

void GridContextMenu::setAllChecked(bool checked) {
    // The tarvo:: is needed: inside the class the plain name finds this member, not the free
    // function.
    results_.edit([checked](ResultTable& table) { tarvo::setAllChecked(table, checked); });
}

void GridContextMenu::copyIdentifiers() {
    setClipboardText(results_.read([](const ResultTable& table) { return checkedIdentifiersText(table); }));
    MessageBoxes::information(&window_, toQString(kCopiedMessage));
}

void GridContextMenu::earlierResults() {
    std::set<int> viewRows;
    if (grid_.selectionModel()) {
        // Each selected cell brings an index; the set folds them into ascending rows, so three
        // cells in row 4 give one 4.
        for (const QModelIndex& index : grid_.selectionModel()->selectedIndexes()) viewRows.insert(index.row());
    }
    if (viewRows.empty() && grid_.currentIndex().isValid()) viewRows.insert(grid_.currentIndex().row());
    std::vector<std::string> identifiers;
    results_.read([&](const ResultTable& table) {
        for (int viewRow : viewRows) {
            const int row = ResultTableModel::tableRow(viewRow);
            // Checked in the same read that fetches the text, so a row past the table's end is
            // skipped.
            if (row < table.rowCount()) identifiers.push_back(table.cellText(row, col::kIdentifier));
        }
    });
    if (!identifiers.empty()) Q_EMIT earlierResultsWanted(identifiers);
}

void GridContextMenu::copyRows() {
    setClipboardText(results_.read([](const ResultTable& table) { return checkedRowsText(table); }));
    MessageBoxes::information(&window_, toQString(kCopiedMessage));
}

void GridContextMenu::requery() { batch_.requeryPressed(); }

void GridContextMenu::showCursorRowAnswer() {
    if (!connection_.api) return;
    const std::optional<std::string> id = results_.read([](const ResultTable& table) -> std::optional<std::string> {
        const int row = table.cursorRow();
        // Row 0 is refused like a negative one: with a rowCount of 5, rows 1 to 4 pass.
        if (row < 1 || row >= table.rowCount()) return std::nullopt;
        return table.cellText(row, col::kReference);
    });
    if (!id) return;
    // The request runs on its own copy of the client and does not reach into connection_ from the
    // other thread.
    const ApiClient api = *connection_.api;
    calls_.run<std::string>([api, id = *id] { return api.result(id); }, [this](const std::string& answer) {
        deliverReport(*this, [this, answer] { answerArrived(answer); });
    });
}

void GridContextMenu::answerArrived(const std::string& answer) {
    // An answer that is not a JSON object shows an empty document.
    // Escaped characters are decoded, so the box shows readable text and the copy stays valid JSON.
    JsonDocument document;
    document.load(answer, true);
    const std::string json = document.toJson(true);
    {
        ReportGate gate;  // a batch's reports wait until the box is closed
        MessageBoxes::information(&window_, toQString(json), toQString(kAnswerTitle));
    }
    // Runs after the box is closed, so the JSON replaces whatever was copied while it was open.
    setClipboardText(json);
    Q_EMIT answerShown();
}

}  // namespace tarvo
