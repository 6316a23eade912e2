#include "app/gui/main/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>
#include <system_error>

#include "api/number_text.h"
#include "api/service_list.h"
#include "app/gui/common/report_gate.h"
#include "app/gui/dialogs/fast_import_window.h"
#include "app/gui/dialogs/login_window.h"
#include "app/gui/main/archive_search.h"
#include "app/gui/main/backup_clock.h"
#include "app/gui/main/batch_controller.h"
#include "app/gui/main/charge_display.h"
#include "app/gui/main/checked_before_marks.h"
#include "app/gui/main/export_controller.h"
#include "app/gui/main/grid_context_menu.h"
#include "app/gui/main/service_grid.h"
#include "app/gui/main/service_selection.h"
#include "app/gui/main/status_bar.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "app/gui/program_settings.h"
#include "archive/result_archive.h"
#include "core/app_identity.h"
#include "core/history_store.h"
#include "core/leading_number.h"
#include "engine/batch_session.h"
#include "platform/control_state_store.h"
#include "platform/message_boxes.h"
#include "platform/open_url.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"
#include "platform/result_table_view.h"

namespace tarvo {

namespace {

// Lays the controls out whenever the central area changes size.
class CentralLayout : public QObject {
public:
    CentralLayout(const MainControls& controls, QObject* parent) : QObject(parent), controls_(controls) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == controls_.central) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            layoutMainControls(controls_, size.width(), size.height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const MainControls& controls_;
};

}  // namespace

MainWindow::MainWindow(const ProgramFiles& files, QWidget* parent)
    : QMainWindow(parent), state_(std::make_unique<AppState>(files)) {
    setObjectName(QStringLiteral("主窗口"));
    controls_ = buildMainControls(*this);
    resize(kDesignedWidth, kDesignedHeight);
    controls_.central->installEventFilter(new CentralLayout(controls_, this));

    status_ = std::make_unique<MainStatusBar>(*this);

    SharedTable& results = state_->results;
    attachResultTableView(*controls_.resultGrid, results.model());
    archive_ = std::make_unique<ResultArchive>(state_->files.resultArchive());
    session_ = std::make_unique<BatchSession>(results.table(), results.lock(), state_->progress);
    session_->setHolderName(std::string(kProductName) + " 窗口");
    session_->setArchive(archive_.get());
    backup_ = new BackupClock(*session_, *controls_.backupLabel, *this);
    selection_ = std::make_unique<ServiceSelection>(
        state_->choice, *session_, results, state_->files,
        SelectionControls{.serviceGrid = controls_.serviceGrid, .cacheHint = controls_.cacheHint}, *status_, *this);
    BatchControls batchControls{
        .startStop = controls_.startStop,
        .threads = controls_.threads,
        .pollInterval = controls_.pollInterval,
        .pollLimit = controls_.pollLimit,
        .cursorFollow = controls_.cursorFollow,
        .resultGrid = controls_.resultGrid,
        .locked = {controls_.serviceGrid, controls_.clear, controls_.import, controls_.exportButton},
    };
    batch_ = std::make_unique<BatchController>(*session_, results, state_->connection, state_->choice, state_->progress,
                                               std::move(batchControls), *backup_, *status_, *this);
    batch_->setStartCheck([this] {
        if (importWindow_ && importWindow_->isVisible()) return false;  // no batch under the import window
        importOpening_ = false;           // an import still waiting for the balance is dropped
        return true;
    });
    batch_->setArchive(archive_.get());
    gridMenu_ = std::make_unique<GridContextMenu>(results, state_->connection, *controls_.resultGrid, *batch_, *this);
    archiveSearch_ = new ArchiveSearch(*archive_, *status_->bar(), *this);
    connect(gridMenu_.get(), &GridContextMenu::earlierResultsWanted, archiveSearch_, &ArchiveSearch::showResults);
    checkedBefore_ = new CheckedBeforeMarks(results, state_->choice, *archive_, *this);
    chargeDisplay_ = new ChargeDisplay(results, state_->choice, *status_, this);
    // The balance a batch fetched (at 开始 and at its end) goes to the status bar only.
    connect(batch_.get(), &BatchController::balanceFetched, this, [this](const QString& balance) {
        balance_ = toUtf8(balance);
        status_->showBalance(balance_);
    });

    connect(controls_.serviceGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int previousColumn) {
                if (row < 0 || row == previousRow) return;
                if (batch_->batchRunning()) {
                    // The list is locked while a batch starts, runs or ends: its rows, file and
                    // service stay together. A move that reaches the list anyway is undone.
                    const QSignalBlocker blocker(controls_.serviceGrid);
                    controls_.serviceGrid->setCurrentCell(previousRow, previousColumn);
                    return;
                }
                // What the table holds goes into the old service's file before it is replaced.
                if (previousRow >= 0 && !session_->readOnly() && !backup_->save()) {
                    MessageBoxes::information(this, toQString(backup_->failure()), toQString(kBackupFailedText),
                                              MessageBoxes::Icon::Warning);
                }
                selection_->selectService();
            });
    connect(controls_.clear, &QPushButton::clicked, selection_.get(), &ServiceSelection::clearPressed);
    connect(controls_.import, &QPushButton::clicked, this, &MainWindow::importPressed);
    connect(controls_.settings, &QPushButton::clicked, this, [this] {
        controls_.settingsPanel->show();
        controls_.settingsPanel->raise();
    });
    connect(controls_.closeSettings, &QPushButton::clicked, controls_.settingsPanel, &QWidget::hide);
    connect(controls_.homepage, &QAction::triggered, this, [this] { openUrl(websiteAddress(state_->connection.account.baseUrl)); });
    connect(batch_.get(), &BatchController::balanceRefreshWanted, this, &MainWindow::refreshBalance);

    exporter_ = new ExportController(results, state_->choice, state_->files, *this);
    connect(controls_.exportButton, &QPushButton::clicked, exporter_, &ExportController::showMenu);

    connect(controls_.print, &QPushButton::clicked, this, [this] {
        if (PrintEditorWindow* editor = ensurePrintEditor()) {
            editor->show();
            editor->raise();
            editor->activateWindow();
        }
    });
    connect(selection_.get(), &ServiceSelection::serviceSelected, this, [this] {
        checkedBefore_->markAll();
        chargeDisplay_->updateNow();
        if (PrintEditorWindow* editor = ensurePrintEditor()) editor->buildTitleLabelData();
    });
    connect(gridMenu_.get(), &GridContextMenu::printCheckedWanted, this, [this] {
        if (PrintEditorWindow* editor = ensurePrintEditor()) editor->printCheckedRows();
    });
}

MainWindow::~MainWindow() = default;

ResultTableModel& MainWindow::resultModel() { return state_->results.model(); }

void MainWindow::runStartSequence() {
    const WindowSize size = storedWindowSize(state_->dataIni, {width(), height()});
    resize(size.width, size.height);
    sizeRestored_ = true;
    setWindowTitle(toQString(mainWindowCaption()));
    std::error_code error;
    std::filesystem::create_directories(state_->files.historyFolder(), error);
    state_->connection.account = serviceSettings(state_->dataIni);
    restoreControlValues();

    login_ = new LoginWindow(state_->dataIni, secrets_, state_->connection.account, this);
    login_->setWindowModality(Qt::ApplicationModal);
    connect(login_, &LoginWindow::loginAccepted, this, &MainWindow::loginAccepted);
    connect(login_, &LoginWindow::keyToRemember, this, &MainWindow::rememberKey);
    connect(login_, &LoginWindow::quitRequested, this, [this] { Q_EMIT endRequested(0); });
    login_->show();
    login_->activateWindow();
}

void MainWindow::rememberKey(const QString& user, const QString& key) {
    secrets_.writeKeyAsync(toUtf8(user), toUtf8(key), this, [this](SecretStatus status) {
        if (status != SecretStatus::Unavailable) return;
        // The login window is gone by now: the notice stays in the status bar for the run.
        status_->showNoSecretStoreNotice();
    });
}

void MainWindow::loginAccepted(const AppSettings& account) {
    if (serviceListLoaded_ || !login_ || !login_->isEnabled()) return;
    login_->setEnabled(false);  // one service list load; the window closes when it is done
    state_->connection.account = account;
    state_->connection.api = std::make_unique<ApiClient>(account);
    const ApiClient api = *state_->connection.api;
    calls_.run<std::string>([api] { return api.serviceListText(); }, [this](const std::string& answer) {
        deliverReport(*this, [this, answer] { serviceListAnswered(answer); });
    });
}

void MainWindow::serviceListAnswered(const std::string& answer) {
    // An unreachable service or a broken answer leaves the list empty; the program goes on.
    state_->choice.services = parseServiceList(answer);
    fillServiceGrid(*controls_.serviceGrid, state_->choice.services.gridRows);
    if (login_) {
        login_->hide();
        login_->deleteLater();
        login_ = nullptr;
    }
    show();
    serviceListLoaded_ = true;
    ensurePrintEditor();
    Q_EMIT serviceListReady();
    refreshBalance();
    if (!archive_->isOpen()) {
        MessageBoxes::information(this, toQString(archive_->failure() + "。查询结果仍保存在历史记录中。"),
                                  QStringLiteral("提示"), MessageBoxes::Icon::Warning);
    }
}

PrintEditorWindow* MainWindow::ensurePrintEditor() {
    if (printEditor_ || !serviceListLoaded_) return printEditor_;
    std::vector<std::string> names;
    std::string_view list = state_->choice.services.labelFieldNames;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find("\r\n"), list.size());
        if (end > 0) names.emplace_back(list.substr(0, end));
        list.remove_prefix(std::min(end + 2, list.size()));
    }
    printEditor_ = new PrintEditorWindow(state_->files, state_->dataIni, state_->results, names, this);
    return printEditor_;
}

void MainWindow::refreshBalance() {
    if (!state_->connection.api) return;
    const ApiClient api = *state_->connection.api;
    calls_.run<std::string>([api] { return api.balanceText(); },
                            [this](const std::string& balance) { showBalance(balance); });
}

void MainWindow::showBalance(const std::string& balance) {
    balance_ = balance;
    status_->showBalance(balance);
    Q_EMIT balanceShown();
}

void MainWindow::importPressed() {
    if (controls_.serviceGrid->currentRow() < 0) {
        MessageBoxes::information(this, toQString(kSelectServiceFirst), QStringLiteral("提示"));
        return;
    }
    if (importOpening_ || (importWindow_ && importWindow_->isVisible()) || batch_->batchRunning()) return;
    if (batch_->refuseTableEdit()) return;
    if (!state_->connection.api) {
        openImportWindow();
        return;
    }
    importOpening_ = true;
    const int request = ++importRequest_;
    const ApiClient api = *state_->connection.api;
    calls_.run<std::string>([api] { return api.balanceText(); }, [this, request](const std::string& balance) {
        // Not inside a handler that is asking something (the close question, say).
        deliverReport(*this, [this, request, balance] {
            showBalance(balance);
            const bool wanted = importOpening_ && request == importRequest_;
            importOpening_ = false;
            if (wanted && !batch_->batchRunning() && !closing_) openImportWindow();
        });
    });
}

void MainWindow::openImportWindow() {
    if (batch_->refuseTableEdit()) return;  // the service was changed to a read-only one meanwhile
    const double price = roundHalfAwayFromZero(leadingNumber(state_->choice.selected.credit), 2);
    auto* window = new FastImportWindow(state_->results, price, leadingNumber(balance_), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    importWindow_ = window;
    // The import's slices were edits of the shared table: the grid follows by itself.
    connect(window, &FastImportWindow::imported, this, &MainWindow::importDone);
    window->open();
}

// The history file is the truth: imported rows are in it before anything is asked about them,
// and the file follows when identifiers checked before are left out.
void MainWindow::importDone(int appended) {
    // Rows a damaged history lost come back from the results archive instead of new rows.
    const int rows = state_->results.read([](const ResultTable& table) { return table.rowCount(); });
    const RestoredRecords restored = session_->restoreLostRecords(rows - appended);
    if (restored.total() > 0) state_->results.refreshNow();
    bool told = false;
    const auto save = [this, &told] {
        if (session_->readOnly() || backup_->save() || told) return;
        told = true;
        MessageBoxes::information(this,
                                  toQString(backup_->failure()) + QStringLiteral("\r\n导入的行还在表中，但没有保存到历史记录。"),
                                  toQString(kBackupFailedText), MessageBoxes::Icon::Warning);
    };
    save();
    if (restored.total() > 0) {
        MessageBoxes::information(this, toQString(restored.message()), toQString(kHistoryTitle),
                                  MessageBoxes::Icon::Information);
    }
    checkedBefore_->imported(appended);
    save();
    selection_->showRecordCount();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Every size change is remembered at once (not before the stored size has been applied).
    if (sizeRestored_) storeWindowSize(state_->dataIni, {event->size().width(), event->size().height()});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (closing_) {
        // Asked again while the batch stops: what is there is saved and committed, and the
        // program ends without waiting for the requests still on their way.
        finishClosing();
        return;
    }
    const bool batchRuns = batch_->threadsRunning();
    {
        ReportGate gate;  // the question's event loop delivers no batch report into this close
        if (!MessageBoxes::question(this, toQString(batchRuns ? kCloseBatchQuestion : kCloseQuestion))) return;
    }
    saveControlValues();
    closing_ = true;
    importOpening_ = false;  // an import waiting for its balance does not open any more
    // A running batch stops first (or a start on its way is dropped); the window closes when it
    // has ended.
    if (batch_->stopForClose([this] { finishClosing(); })) {
        setCursor(Qt::BusyCursor);
        status_->bar()->showMessage(QStringLiteral("正在停止查询：等待已发出的请求返回结果，保存后关闭。再次关闭则立即保存并退出。"));
        return;
    }
    // The results gathered since the last backup are kept too; when that fails the operator
    // decides whether to close anyway. A history another program writes is not ours to save
    // (the operator was told so when the service was picked).
    if (!session_->readOnly() && !backup_->save()) {
        ReportGate gate;
        if (!MessageBoxes::question(this, toQString(backup_->failure()) + toQString(kCloseUnsavedQuestion))) {
            closing_ = false;
            return;
        }
    }
    archive_->flush();
    ended_ = true;
    event->accept();
    Q_EMIT endRequested(0);
}

void MainWindow::finishClosing() {
    if (ended_) return;
    ended_ = true;
    if (!session_->readOnly()) backup_->save();
    archive_->flush();
    hide();
    Q_EMIT endRequested(0);
}

void MainWindow::saveControlValues() {
    IniFile& ini = state_->dataIni;
    saveControlStates(*this, ini, ControlKind::EditBox, kEditBoxExclusions);
    saveControlStates(*this, ini, ControlKind::CheckBox, kCheckBoxExclusions);
    saveControlStates(*this, ini, ControlKind::RadioButton, "");
    saveControlStates(*this, ini, ControlKind::ComboBox, kComboBoxExclusions);
}

void MainWindow::restoreControlValues() {
    for (ControlKind kind : {ControlKind::EditBox, ControlKind::CheckBox, ControlKind::RadioButton,
                             ControlKind::ComboBox}) {
        restoreControlStates(*this, state_->dataIni, kind);
    }
}

}  // namespace tarvo
