/*
 * Turns the current row of the service table into an open service: the row gives an id, the id a
 * list entry, and the session opens that entry's history and fills the shared results table. The
 * view, the record count and any messages follow, and a signal ends the sequence. Clearing deletes
 * the history and then runs the same sequence.
 */
#include "app/gui/main/service_selection.h"

#include <QLabel>
#include <QTableWidget>

#include "app/gui/main/service_grid.h"
#include "app/gui/main/status_bar.h"
#include "engine/batch_session.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"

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

// Apart from the file paths and the struct of widget pointers, everything is held by reference, so
// the choice, session, table, status bar and window must outlive this object.
ServiceSelection::ServiceSelection(ServiceChoice& choice, BatchSession& session, SharedTable& results,
                                   ProgramFiles files, SelectionControls controls,
                                   MainStatusBar& status, QWidget& window)
    : choice_(choice),
      session_(session),
      results_(results),
      files_(std::move(files)),
      controls_(controls),
      status_(status),
      window_(window) {}

ServiceSelection::~ServiceSelection() = default;

void ServiceSelection::selectService() {
    const int row = controls_.serviceGrid->currentRow();
    if (row < 0) return;
    controls_.cacheHint->show();
    controls_.cacheHint->raise();
    // repaint() draws at once. The load below keeps this thread busy, so an update() would wait
    // for the event loop and the hint would be hidden again before it was ever seen.
    controls_.cacheHint->repaint();

    const std::string id = toUtf8(serviceIdAt(*controls_.serviceGrid, row));
    // An id that is not in the list leaves the earlier choice in place, and that service is opened
    // again.
    if (const ServiceEntry* entry = findService(choice_.services.entries, id)) choice_.selected = *entry;

    // The session rebuilds and loads the table under its lock; the grid shows the service's
    // columns before any message about its file.
    const HistoryOpen opened = session_.openService(files_, choice_.selected, choice_.services.entries);
    results_.refreshNow();
    controls_.cacheHint->hide();
    showRecordCount();
    if (opened.unsafeServiceId) {
        MessageBoxes::information(&window_, unsafeServiceIdMessage(toQString(choice_.selected.id)),
                                  QStringLiteral("提示"), MessageBoxes::Icon::Warning);
    }
    if (!opened.caseTwinId.empty()) {
        MessageBoxes::information(&window_,
                                  caseTwinServiceIdMessage(toQString(choice_.selected.id), toQString(opened.caseTwinId)),
                                  QStringLiteral("提示"), MessageBoxes::Icon::Warning);
    }
    if (opened.readOnly) {
        MessageBoxes::information(&window_, toQString(opened.lockRefusal.windowMessage()), toQString(kHistoryTitle),
                                  MessageBoxes::Icon::Warning);
    }
    if (HistoryFile* history = session_.history()) {
        std::string note = opened.load.message(history->file());
        // What the results archive took over from the file, or will bring back on import.
        if (const std::string archive = opened.archiveMessage(); !archive.empty()) {
            // The line break is added only between two texts, so an archive message on its own
            // does not start with an empty line.
            note += (note.empty() ? "" : "\r\n") + archive;
        }
        if (!note.empty()) {
            MessageBoxes::information(&window_, toQString(note), toQString(kHistoryTitle), MessageBoxes::Icon::Warning);
        }
    }
    if (!opened.headerMatches) {
        MessageBoxes::information(&window_, toQString(kServiceChangedMessage), toQString(kServiceChangedTitle));
    }
    // Comes last and on every path past the row check, read-only and unsaved services included, so
    // listeners find the table already rebuilt.
    Q_EMIT serviceSelected();
}

void ServiceSelection::clearPressed() {
    if (session_.readOnly()) {  // another program's file is never deleted from here
        MessageBoxes::information(&window_, toQString(session_.lockRefusal().windowMessage()),
                                  toQString(kHistoryTitle), MessageBoxes::Icon::Warning);
        return;
    }
    if (!MessageBoxes::question(&window_, toQString(kClearQuestion))) return;
    // The history has to go first, because selectService opens the service's history again and
    // would bring the old records back. That second run also updates the count and emits
    // serviceSelected.
    session_.clearHistory();
    selectService();
}

void ServiceSelection::showRecordCount() {
    // One table row is not a record, so 251 rows are shown as 250.
    status_.showRecordCount(results_.read([](const ResultTable& table) { return table.rowCount() - 1; }));
}

}  // namespace tarvo
