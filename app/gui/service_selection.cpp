/*
 * Carries a click in the service grid through to the results table, and saves that table to the
 * service's history file. selectService copies the chosen entry into the shared AppState, has the
 * session open it, refreshes the model and only then reports problems and emits serviceSelected.
 * Clearing ends in the same path, and backupNow wraps saveHistory with the label texts and the
 * timer. The table is shared with running jobs, so its row count is read under the state's lock.
 */
#include "app/gui/service_selection.h"

#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <mutex>
#include <system_error>

#include "app/gui/service_grid.h"
#include "core/table_layout.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"

namespace tarvo {

QString unsafeServiceIdMessage(const QString& serviceId) {
    return QStringLiteral("服务ID“%1”不能用作历史记录的文件名（只允许字母、数字、“-”、“_”和“.”，"
                          "且不能是CON、NUL、COM1等Windows设备名），此服务的查询结果不会保存到历史记录。")
        .arg(serviceId);
}

QString caseTwinServiceIdMessage(const QString& serviceId, const QString& twinId) {
    return QStringLiteral("服务ID“%1”与服务ID“%2”只有字母大小写不同，在Windows上会共用同一个历史记录文件；"
                          "为免两个服务的结果混在一起，此服务的查询结果不会保存到历史记录。")
        .arg(serviceId, twinId);
}

// The references are kept, not copied, so all five objects must outlive this one.
ServiceSelection::ServiceSelection(AppState& state, BatchSession& session, const MainControls& controls,
                                   ResultTableModel& model, QWidget& window)
    : state_(state), session_(session), controls_(controls), model_(model), window_(window) {}

ServiceSelection::~ServiceSelection() = default;

void ServiceSelection::selectService() {
    const int row = controls_.serviceGrid->currentRow();
    if (row < 0) return;
    controls_.cacheHint->show();
    controls_.cacheHint->raise();
    // Paints the hint at once; the opening below holds this thread, so an ordinary queued update
    // would come too late.
    controls_.cacheHint->repaint();

    const std::string id = toUtf8(serviceIdAt(*controls_.serviceGrid, row));
    // An id missing from the list leaves the previous selection in place, and that service is
    // opened again.
    if (const ServiceEntry* entry = findService(state_.services.entries, id)) state_.selected = *entry;

    const HistoryOpen opened = session_.openService(state_.folder, state_.selected, state_.services.entries);
    // The model and the count follow the rebuilt table before any message appears.
    model_.refreshNow();
    controls_.cacheHint->hide();
    showRecordCount();
    if (opened.unsafeServiceId) {
        MessageBoxes::information(&window_, unsafeServiceIdMessage(toQString(state_.selected.id)),
                                  QStringLiteral("提示"), MessageBoxes::Icon::Warning);
    }
    if (!opened.caseTwinId.empty()) {
        MessageBoxes::information(&window_,
                                  caseTwinServiceIdMessage(toQString(state_.selected.id), toQString(opened.caseTwinId)),
                                  QStringLiteral("提示"), MessageBoxes::Icon::Warning);
    }
    // The pointer can be null, in which case there is no load result to report.
    if (HistoryFile* history = session_.history()) {
        const std::string note = opened.load.message(history->file());
        if (!note.empty()) {
            MessageBoxes::information(&window_, toQString(note), toQString(kHistoryTitle), MessageBoxes::Icon::Warning);
        }
    }
    if (!opened.headerMatches) {
        MessageBoxes::information(&window_, toQString(kServiceChangedMessage), toQString(kServiceChangedTitle));
    }
    Q_EMIT serviceSelected();
}

bool ServiceSelection::saveHistory() {
    if (session_.saveHistory()) return true;
    controls_.backupLabel->setText(toQString(kBackupFailedText));
    return false;
}

void ServiceSelection::clearPressed() {
    if (!MessageBoxes::question(&window_, toQString(kClearQuestion))) return;
    session_.clearHistory();
    // Runs the full selection again, so the model, the count and the listeners of serviceSelected
    // follow the emptied table.
    selectService();
}

bool ServiceSelection::backupNow() {
    // The timer only runs during a batch; a backup that arrives after the batch ended leaves it off.
    const bool batchTimer = controls_.backupTimer->isActive();
    controls_.backupTimer->stop();
    controls_.backupLabel->setText(toQString(kBackingUpText));
    // Painted directly, because the save that follows runs before control returns to the event
    // loop.
    controls_.backupLabel->repaint();
    const bool saved = saveHistory();
    // Only success is written here; on failure saveHistory has already put its own text in the
    // label.
    if (saved) controls_.backupLabel->setText(toQString(kBackedUpText));
    // Restarts with a full 1000 ms interval, so time spent writing does not count towards the next
    // tick.
    if (batchTimer) controls_.backupTimer->start(1000);
    return saved;
}

void ServiceSelection::showCountdown(int secondsLeft) {
    controls_.backupLabel->setText(QStringLiteral("自动备份(%1s)").arg(secondsLeft));
}

void ServiceSelection::showRecordCount() {
    int rows = 0;
    {
        // The lock covers just the row count; the label is set after it is released.
        std::lock_guard guard(state_.lock);
        rows = state_.table.rowCount();
    }
    // One table row is not a record: 6 rows show as 5.
    controls_.statusParts[1]->setText(QStringLiteral("总数量：%1").arg(rows - 1));
}

}  // namespace tarvo
