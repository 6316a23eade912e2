#include "app/gui/main/batch_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include "app/gui/common/report_gate.h"
#include "app/gui/main/backup_clock.h"
#include "app/gui/main/charge_preview.h"
#include "app/gui/main/column_fit.h"
#include "app/gui/main/main_controls.h"
#include "app/gui/main/service_selection.h"
#include "app/gui/main/status_bar.h"
#include "core/leading_number.h"
#include "exchange/grid_commands.h"
#include "core/table_layout.h"
#include "engine/query_task.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/window_thread.h"

namespace tarvo {

BatchController::BatchController(BatchSession& session, SharedTable& results, const Connection& connection,
                                 const ServiceChoice& choice, const BatchProgress& progress, BatchControls controls,
                                 BackupClock& backup, MainStatusBar& status, QWidget& window)
    : session_(session),
      results_(results),
      connection_(connection),
      choice_(choice),
      progress_(progress),
      controls_(std::move(controls)),
      backup_(backup),
      status_(status),
      window_(window),
      columnFit_(new ColumnFit(*controls_.resultGrid, results_, this)) {
    session_.setObserver(this);

    connect(controls_.startStop, &QPushButton::clicked, this, &BatchController::startStopPressed);
    connect(&backup_, &BackupClock::ticked, this, &BatchController::timerTick);
    // Cursor follow may change while a batch runs; the jobs read it at once.
    connect(controls_.cursorFollow, &QCheckBox::toggled, this, [this](bool on) { session_.runner().setCursorFollow(on); });
}

BatchController::~BatchController() {
    // A Stop on its way ends first; then a batch still running is stopped and its threads are
    // waited for before the window goes.
    stopCall_.waitForRunning();
    session_.stop();
    session_.setObserver(nullptr);
}

void BatchController::addLockedWidget(QWidget* widget) {
    controls_.locked.push_back(widget);
    if (batchRunning()) widget->setEnabled(false);
}

void BatchController::addLockedAction(QAction* action) {
    lockedActions_.push_back(action);
    if (batchRunning()) action->setEnabled(false);
}

bool BatchController::refuseTableEdit() {
    if (!session_.readOnly()) return false;
    MessageBoxes::information(&window_, toQString(session_.lockRefusal().editMessage()), toQString(kHistoryTitle),
                              MessageBoxes::Icon::Warning);
    return true;
}

void BatchController::startStopPressed() {
    if (phase_ == Phase::Running) {
        saveHistory();
        stopBatch();
        return;
    }
    if (phase_ != Phase::Idle || !startAllowed()) return;
    prepareStart(false);
}

void BatchController::requeryPressed() {
    if (phase_ != Phase::Idle) return;  // the item is locked then; a queued trigger does nothing
    if (refuseTableEdit()) return;      // another program's records are neither cleared nor sent
    if (!startAllowed()) return;
    prepareStart(true);
}

bool BatchController::startAllowed() {
    if (startCheck_ && !startCheck_()) return false;
    if (session_.readOnly()) {
        // Another program writes this history: starting here could pay for its records again.
        MessageBoxes::information(&window_, toQString(session_.lockRefusal().windowMessage()),
                                  toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return false;
    }
    backupFailureShown_ = false;  // a new batch tells a failure again
    saveHistory();
    const int rows = results_.read([](const ResultTable& table) { return table.rowCount(); });
    if (rows <= 1) {
        MessageBoxes::information(&window_, toQString(kNoRecordsMessage), toQString(kNoRecordsTitle),
                                  MessageBoxes::Icon::Information);
        return false;
    }
    return connection_.api && !session_.isRunning() && session_.runner().pool().state() == PoolState::Idle;
}

void BatchController::prepareStart(bool requery) {
    BatchRequest batchRequest;
    batchRequest.pollLimit = leadingInt(toUtf8(controls_.pollLimit->text()));
    batchRequest.pollIntervalSeconds = leadingInt(toUtf8(controls_.pollInterval->text()));
    batchRequest.cursorFollow = controls_.cursorFollow->isChecked();
    batchRequest.threads = leadingInt(toUtf8(controls_.threads->text()));
    std::string refusal;
    const std::optional<BatchSettings> settings = BatchSession::settingsFor(batchRequest, choice_.selected, &refusal);
    if (!settings) {
        MessageBoxes::information(&window_, toQString(refusal), toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return;
    }
    StartRequest request;
    request.id = ++startRequests_;
    request.requery = requery;
    request.serviceId = choice_.selected.id;
    request.history = session_.history();
    request.settings = *settings;
    preparing_ = std::move(request);

    // From here until the batch runs (or is dropped) nothing can change the table or the service.
    phase_ = Phase::Preparing;
    setLocked(true);
    controls_.startStop->setEnabled(false);
    window_.setCursor(Qt::BusyCursor);
    const ApiClient api = *connection_.api;
    const int id = preparing_->id;
    calls_.run<BalanceResult>([api] { return api.balance(); }, [this, id](const BalanceResult& answer) {
        deliverReport(*this, [this, id, answer] { balanceArrived(id, answer); });
    });
}

void BatchController::balanceArrived(int requestId, const BalanceResult& balance) {
    if (phase_ != Phase::Preparing || !preparing_ || preparing_->id != requestId) return;  // dropped meanwhile
    StartRequest request = std::move(*preparing_);
    preparing_.reset();
    std::optional<Money> before;
    if (balance.failure.empty()) {
        Q_EMIT balanceFetched(toQString(balance.text));
        before = Money::parse(balance.text);
    }
    // The batch belongs to the service whose rows it runs: the one the press was made for.
    if (choice_.selected.id != request.serviceId || session_.history() != request.history || session_.readOnly()) {
        endPreparing();
        MessageBoxes::information(&window_, toQString(kServiceChangedBeforeStart), toQString(kNoRecordsTitle),
                                  MessageBoxes::Icon::Warning);
        return;
    }
    bool accepted = false;
    {
        // The question's own event loop must not deliver a report into this start.
        ReportGate gate;
        accepted = chargeAccepted(request, before) && (!request.requery || clearForRequery());
    }
    if (!accepted) {
        endPreparing();
        return;
    }
    launch(request);
}

bool BatchController::chargeAccepted(StartRequest& request, const std::optional<Money>& balance) {
    const Money price = servicePrice(choice_.selected);
    struct Counted {
        ChargePreview preview;
        int clearRows = 0;
    };
    const Counted counted = results_.read([&](const ResultTable& table) {
        return Counted{previewCharge(table, request.requery), static_cast<int>(rowsToClear(table).size())};
    });
    const ChargePreview& preview = counted.preview;
    const Money total = price * preview.submitRows;
    spend_ = BatchSpend{};
    spend_.before = balance;
    const std::string duplicates = duplicateChargeLine(preview, price);
    const QString duplicateLine = duplicates.empty() ? QString() : QStringLiteral("\r\n") + toQString(duplicates);
    const QString charge = QStringLiteral("预计扣费 %1（%2条，每条 %3）").arg(toQString(total.text())).arg(preview.submitRows).arg(toQString(price.text()));
    const bool covered = !balance || total <= *balance;

    if (request.requery) {
        if (!covered) {
            MessageBoxes::information(&window_,
                                      QStringLiteral("余额 %1 不足以重新查询：%2。\r\n什么都没有清空，也没有提交。请充值后再查询。")
                                          .arg(toQString(balance->text()), charge),
                                      toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
            return false;
        }
        const QString question = QStringLiteral("重新查询将清空选中的 %1 行的单号和状态，再提交查询：%2。")
                                     .arg(counted.clearRows)
                                     .arg(charge) +
                                 duplicateLine +
                                 QStringLiteral("\r\n清空前的单号和结果保存在结果存档中，可用“查看以前的结果”找到。\r\n确认重新查询吗？");
        return MessageBoxes::question(&window_, question);
    }
    if (covered) {
        if (duplicates.empty()) return true;
        // No balance from the service: the batch runs, and the service refuses what it cannot pay.
        return MessageBoxes::question(&window_, charge + QStringLiteral("。") + duplicateLine + QStringLiteral("\r\n仍要开始查询吗？"));
    }
    const int affordable = balance->covers(price, preview.submitRows);
    const QString shortfall = QStringLiteral("余额 %1 不足以支付预计扣费 %2（%3条，每条 %4）。")
                                  .arg(toQString(balance->text()), toQString(total.text()))
                                  .arg(preview.submitRows)
                                  .arg(toQString(price.text()));
    if (affordable == 0) {
        MessageBoxes::information(&window_, shortfall + QStringLiteral("\r\n一条也付不起，什么都没有提交。请充值后再查询。"),
                                  toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return false;
    }
    const QString question = shortfall + duplicateLine +
                             QStringLiteral("\r\n只查询余额够付的前 %1 条吗？（扣费 %2）\r\n选“否”则什么都不提交。")
                                 .arg(affordable)
                                 .arg(toQString((price * affordable).text()));
    if (!MessageBoxes::question(&window_, question)) return false;
    request.settings.lastSubmitRow = results_.read([affordable](const ResultTable& table) {
        return BatchSession::lastRowOfFirstSubmissions(table, affordable);
    });
    return true;
}

// The rows' reference numbers and results go into the archive first; then they are cleared and
// the history file is written, so that a crash finds either the old rows or the cleared ones.
bool BatchController::clearForRequery() {
    bool kept = false;
    results_.read([&](const ResultTable& table) {
        const std::vector<int> rows = rowsToClear(table);
        kept = rows.empty() ||
               (archive_ && archiveBeforeClearing(table, rows, *archive_, choice_.selected.id, servicePrice(choice_.selected)));
    });
    if (!kept) {
        MessageBoxes::information(&window_, toQString(kRequeryArchiveFailed), toQString(kNoRecordsTitle),
                                  MessageBoxes::Icon::Warning);
        return false;
    }
    results_.edit([](ResultTable& table) { clearCheckedForRequery(table); });
    saveHistory();
    return true;
}

void BatchController::launch(const StartRequest& request) {
    window_.unsetCursor();
    if (session_.isRunning() || session_.runner().pool().state() != PoolState::Idle) {
        endPreparing();
        return;
    }
    phase_ = Phase::Running;
    showStopCaption();
    controls_.startStop->setEnabled(true);
    backup_.start();

    const BatchRunner::StartResult result = session_.start(*connection_.api, request.settings);
    if (result == BatchRunner::StartResult::Started || result == BatchRunner::StartResult::Failed) {
        showCounters();
        return;
    }
    // Nothing started (a previous pool is still ending): back to where the press found us.
    backup_.stop();
    showStartCaption();
    endPreparing();
}

void BatchController::endPreparing() {
    preparing_.reset();
    phase_ = Phase::Idle;
    window_.unsetCursor();
    setLocked(false);
    controls_.startStop->setEnabled(true);
}

bool BatchController::stopForClose(std::function<void()> whenEnded) {
    if (phase_ == Phase::Preparing) {
        endPreparing();  // nothing was sent; its balance answer finds nothing to go on with
        return false;
    }
    if (!session_.isRunning()) return false;
    afterStop_ = std::move(whenEnded);
    if (phase_ == Phase::Running) stopBatch();
    return true;
}

std::string BatchController::endMessage(std::string text) const {
    auto money = [](const std::optional<Money>& amount) { return amount ? amount->text() : std::string("未知"); };
    text += "\r\n本次下单 " + std::to_string(spend_.orders) + " 条，按单价应扣 " + spend_.charged.text() + "；余额 " +
            money(spend_.before) + " → " + money(spend_.after);
    if (spend_.figuresDiffer()) {
        text += "\r\n注意：余额实际减少 " + spend_.balanceFell()->text() + "，与应扣的 " + spend_.charged.text() +
                " 不同（服务可能退回了失败订单的费用，或同一账号另有扣费）";
    }
    return text;
}

void BatchController::stopBatch() {
    // A batch that has just ended by itself reports its end on its own.
    if (!session_.isRunning()) return;
    phase_ = Phase::Stopping;
    endWhileStopping_ = nullptr;
    controls_.startStop->setEnabled(false);
    backup_.stop();
    // Queued jobs are dropped, running ones finish; the pool is waited for off the window thread.
    BatchSession* session = &session_;
    stopCall_.run<bool>([session] { return session->stop(); }, [this](bool stopped) {
        deliverReport(*this, [this, stopped] { stopEnded(stopped); });
    });
}

void BatchController::stopEnded(bool stopped) {
    if (!stopped) {
        // It ended by itself before the stop reached it: its own end report tells the end.
        phase_ = Phase::Running;
        if (endWhileStopping_) {
            std::function<void()> end = std::move(endWhileStopping_);
            endWhileStopping_ = nullptr;
            end();
        }
        return;
    }
    // What the last jobs wrote goes into the file too.
    saveHistory();
    showStartCaption();
    setLocked(false);
    showCounters();
    if (afterStop_) {
        std::function<void()> close = std::move(afterStop_);
        afterStop_ = nullptr;
        phase_ = Phase::Idle;
        Q_EMIT batchEnded();
        close();
        return;
    }
    QTimer::singleShot(pauseMs_, this, [this] {
        controls_.startStop->setEnabled(true);
        phase_ = Phase::Idle;
        Q_EMIT balanceRefreshWanted();
        Q_EMIT batchEnded();
    });
}

void BatchController::batchCompleted() {
    if (phase_ == Phase::Stopping) {
        endWhileStopping_ = [this] { batchCompleted(); };  // told once the stop has found the batch over
        return;
    }
    if (phase_ != Phase::Running) return;
    phase_ = Phase::Finishing;
    backup_.stop();
    showCounters();
    controls_.startStop->setEnabled(false);
    // The file first: "查询完成" is said only once every result is in it. A failed save is told
    // instead, with the file and the reason; the results stay in the table. Either way the
    // message tells what the batch spent, with the balance asked for now.
    const bool saved = backup_.save();
    spend_.orders = session_.ledger().orders();
    spend_.charged = session_.ledger().charged();
    if (afterStop_) {
        // The window is closing: it goes on at once.
        std::function<void()> close = std::move(afterStop_);
        afterStop_ = nullptr;
        showStartCaption();
        setLocked(false);
        phase_ = Phase::Idle;
        Q_EMIT batchEnded();
        close();
        return;
    }
    if (!connection_.api) {
        showEndMessage(saved);
        return;
    }
    const ApiClient api = *connection_.api;
    calls_.run<BalanceResult>([api] { return api.balance(); }, [this, saved](const BalanceResult& answer) {
        deliverReport(*this, [this, saved, answer] {
            if (answer.failure.empty()) {
                Q_EMIT balanceFetched(toQString(answer.text));
                spend_.after = Money::parse(answer.text);
            }
            showEndMessage(saved);
        });
    });
}

void BatchController::showEndMessage(bool saved) {
    if (phase_ != Phase::Finishing) return;
    {
        ReportGate gate;
        if (saved) {
            MessageBoxes::information(&window_, toQString(endMessage(std::string(kBatchDoneMessage))),
                                      toQString(kNoRecordsTitle), MessageBoxes::Icon::Information);
        } else {
            MessageBoxes::information(&window_,
                                      toQString(endMessage(std::string(kBatchDoneNotSavedPrefix) + backup_.failure())),
                                      toQString(kBackupFailedText), MessageBoxes::Icon::Warning);
        }
    }
    QTimer::singleShot(pauseMs_, this, [this] {
        showStartCaption();
        controls_.threads->setText(QString::fromUtf8(kThreadsInitial));
        setLocked(false);
        // The widths are fitted in slices; the button comes back once they are in the table.
        columnFit_->start([this] {
            controls_.startStop->setEnabled(true);
            phase_ = Phase::Idle;
            Q_EMIT balanceRefreshWanted();
            Q_EMIT batchEnded();
        });
    });
}

void BatchController::timerTick() {
    if (session_.tick()) return;  // the backup follows through backupDue
    backup_.showCountdown(BatchRunner::kBackupTicks - 1 - session_.runner().tickCount());
}

void BatchController::saveHistory() {
    if (!backup_.save()) reportBackupFailure();
}

// 标签1 already says "备份失败"; the reason is told once per batch, not at every backup.
void BatchController::reportBackupFailure() {
    if (backupFailureShown_) return;
    backupFailureShown_ = true;
    MessageBoxes::information(&window_, toQString(backup_.failure()), toQString(kBackupFailedText),
                              MessageBoxes::Icon::Warning);
}

void BatchController::finished(bool stopped) {
    if (stopped) return;  // Stop's own path puts the window back
    postReport(*this, [this] { batchCompleted(); });
}

void BatchController::poolFailed(const std::string& message) {
    postReport(*this, [this, message] {
        if (phase_ == Phase::Stopping) {
            // Told once the stop has found the batch over.
            endWhileStopping_ = [this, message] { poolFailedNow(message); };
            return;
        }
        poolFailedNow(message);
    });
}

void BatchController::poolFailedNow(const std::string& message) {
    if (phase_ != Phase::Running) return;
    backup_.stop();
    {
        ReportGate gate;
        MessageBoxes::information(&window_, toQString(message), toQString(kNoRecordsTitle),
                                  MessageBoxes::Icon::Warning);
    }
    saveHistory();  // what the jobs wrote before the pool gave up
    showStartCaption();
    setLocked(false);
    controls_.startStop->setEnabled(true);
    phase_ = Phase::Idle;
    Q_EMIT batchEnded();
    if (afterStop_) {
        std::function<void()> close = std::move(afterStop_);
        afterStop_ = nullptr;
        close();
    }
}

void BatchController::countersChanged(int, int) {
    // Workers report hundreds of times a second; each new text re-lays out and repaints the
    // status bar. The counters are shown at most every kCounterRefreshMs, and once more at the end.
    if (countersPending_.exchange(true)) return;
    postToThreadOf(*this, [this] {
        QTimer::singleShot(kCounterRefreshMs, this, [this] {
            countersPending_.store(false);
            showCounters();
        });
    });
}

void BatchController::backupDue() {
    postReport(*this, [this] {
        if (phase_ == Phase::Running && !backup_.backupNow()) reportBackupFailure();
    });
}

void BatchController::setLocked(bool locked) {
    for (QWidget* widget : controls_.locked) widget->setEnabled(!locked);
    for (QAction* action : lockedActions_) action->setEnabled(!locked);
}

void BatchController::showStartCaption() {
    controls_.startStop->setText(QString::fromUtf8(kStartCaption));
    controls_.startStop->setIcon(controls_.startStop->style()->standardIcon(QStyle::SP_MediaPlay));
}

void BatchController::showStopCaption() {
    controls_.startStop->setText(QString::fromUtf8(kStopCaption));
    controls_.startStop->setIcon(controls_.startStop->style()->standardIcon(QStyle::SP_MediaStop));
}

void BatchController::showCounters() {
    status_.showProgress(progress_.done(), progress_.total());
}

}  // namespace tarvo
