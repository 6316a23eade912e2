/*
 * Gives the result grid its right-click menu and shows the service's answer for the cursor row on
 * a double click. The menu handlers work on the shared table under state_.lock and release it
 * before they refresh the model, touch the clipboard or open a message box. A double click copies
 * the record's reference out of the table, fetches the answer through calls_ and ends in
 * answerArrived.
 */
#include "app/gui/grid_context_menu.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <QWidget>

#include <mutex>
#include <string>

#include "api/json_document.h"
#include "app/gui/batch_controller.h"
#include "app/gui/column_fit.h"
#include "exchange/grid_commands.h"
#include "platform/clipboard.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"

namespace tarvo {

GridContextMenu::GridContextMenu(AppState& state, const MainControls& controls, ResultTableModel& model,
                                 BatchController& batch, QWidget& window)
    : state_(state), controls_(controls), model_(model), batch_(batch), window_(window) {
    QTableView* grid = controls_.resultGrid;
    menu_ = new QMenu(grid);
    menu_->setObjectName(QStringLiteral("右键菜单"));
    addItem("打印选中", &GridContextMenu::printChecked);
    addItem("刷新列宽", &GridContextMenu::fitColumns);
    addItem("全部选中", &GridContextMenu::checkAll);
    addItem("全部取消", &GridContextMenu::uncheckAll);
    addItem("复制IMEI", &GridContextMenu::copyIdentifiers);
    addItem("复制整行", &GridContextMenu::copyRows);
    // The batch controller receives this action so that it can lock it while a batch runs.
    batch_.addLockedAction(addItem("重新查询", &GridContextMenu::requery));

    // The grid emits customContextMenuRequested only under this policy.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, &GridContextMenu::popUp);
    // The clicked index is dropped; the row comes from the table's own cursor.
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { showCursorRowAnswer(); });
}

GridContextMenu::~GridContextMenu() = default;

// The text also serves as the action's object name, so changing a caption changes the name by
// which the action can be found.
QAction* GridContextMenu::addItem(const char* text, void (GridContextMenu::*handler)()) {
    QAction* action = menu_->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(text));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

void GridContextMenu::popUp(const QPoint& position) {
    // A scroll area reports the position relative to its viewport, not its frame, so the viewport
    // has to do the mapping.
    menu_->popup(controls_.resultGrid->viewport()->mapToGlobal(position));
}

void GridContextMenu::fitColumns() { fitResultColumns(*controls_.resultGrid, model_, state_.table, state_.lock); }

void GridContextMenu::setAllChecked(bool checked) {
    {
        std::lock_guard guard(state_.lock);
        // The qualifier selects the free function; the plain name would find this member function
        // instead.
        tarvo::setAllChecked(state_.table, checked);
    }
    model_.refreshNow();
}

void GridContextMenu::copyIdentifiers() {
    std::string text;
    {
        std::lock_guard guard(state_.lock);
        // The text is collected under the lock, which is released before the box opens, so the
        // table is not held while the operator reads.
        text = checkedIdentifiersText(state_.table);
    }
    setClipboardText(text);
    MessageBoxes::information(&window_, toQString(kCopiedMessage));
}

void GridContextMenu::copyRows() {
    std::string text;
    {
        std::lock_guard guard(state_.lock);
        text = checkedRowsText(state_.table);
    }
    setClipboardText(text);
    MessageBoxes::information(&window_, toQString(kCopiedMessage));
}

void GridContextMenu::requery() {
    if (batch_.batchRunning()) return;  // the item is locked then; a queued trigger does nothing
    {
        std::lock_guard guard(state_.lock);
        // The checked records are cleared before the batch starts, so the run finds them ready for
        // a new query.
        clearCheckedForRequery(state_.table);
    }
    model_.refreshNow();
    batch_.startStopPressed();
}

void GridContextMenu::showCursorRowAnswer() {
    // Without an API client there is nobody to ask, and the double click does nothing.
    if (!state_.api) return;
    std::string id;
    {
        std::lock_guard guard(state_.lock);
        const int row = state_.table.cursorRow();
        // Rows count as records from 1 on; row 0 and a cursor beyond the last row are ignored.
        if (row < 1 || row >= state_.table.rowCount()) return;
        id = state_.table.cellText(row, col::kReference);
    }
    // The background call gets its own copies of client and reference, so it needs neither the
    // lock nor state_.
    const ApiClient api = *state_.api;
    calls_.run<std::string>([api, id] { return api.result(id); },
                            [this](const std::string& answer) { answerArrived(answer); });
}

void GridContextMenu::answerArrived(const std::string& answer) {
    // An answer that is not a JSON object shows an empty document.
    // Escaped characters are decoded, so the box shows readable text and the copy stays valid JSON.
    JsonDocument document;
    document.load(answer, true);
    // The box and the clipboard receive this same string.
    const std::string json = document.toJson(true);
    MessageBoxes::information(&window_, toQString(json), toQString(kAnswerTitle));
    setClipboardText(json);
    Q_EMIT answerShown();
}

}  // namespace tarvo
