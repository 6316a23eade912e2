#include "app/gui/main/batch_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include "app/gui/main/backup_clock.h"
#include "app/gui/main/column_fit.h"
#include "app/gui/main/main_controls.h"
#include "app/gui/main/service_selection.h"
#include "app/gui/main/status_bar.h"
#include "core/leading_number.h"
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
    // Stops a batch that is still running and waits for its threads before the window goes.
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
    if (phase_ == Phase::Stopping || phase_ == Phase::Finishing || fetchingBalance_) return;
    if (phase_ == Phase::Idle && startCheck_ && !startCheck_()) return;
    if (phase_ == Phase::Idle && session_.readOnly()) {
        // Another program writes this history: starting here could pay for its records again.
        MessageBoxes::information(&window_, toQString(session_.lockRefusal().windowMessage()),
                                  toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return;
    }
    if (phase_ == Phase::Idle) backupFailureShown_ = false;  // a new batch tells a failure again
    saveHistory();
    const int rows = results_.read([](const ResultTable& table) { return table.rowCount(); });
    if (rows <= 1) {
        MessageBoxes::information(&window_, toQString(kNoRecordsMessage), toQString(kNoRecordsTitle),
                                  MessageBoxes::Icon::Information);
        return;
    }
    if (phase_ == Phase::Running) {
        stopBatch();
    } else {
        startBatch();
    }
}

void BatchController::startBatch() {
    if (!connection_.api) return;
    if (session_.isRunning() || session_.runner().pool().state() != PoolState::Idle) return;

    BatchRequest request;
    request.pollLimit = leadingInt(toUtf8(controls_.pollLimit->text()));
    request.pollIntervalSeconds = leadingInt(toUtf8(controls_.pollInterval->text()));
    request.cursorFollow = controls_.cursorFollow->isChecked();
    request.threads = leadingInt(toUtf8(controls_.threads->text()));
    std::string refusal;
    const std::optional<BatchSettings> settings = BatchSession::settingsFor(request, choice_.selected, &refusal);
    if (!settings) {
        MessageBoxes::information(&window_, toQString(refusal), toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return;
    }

    BatchSettings batchSettings = *settings;
    if (!chargeAccepted(batchSettings)) return;
    if (session_.isRunning() || session_.runner().pool().state() != PoolState::Idle) return;

    phase_ = Phase::Running;
    showStopCaption();
    setLocked(true);
    backup_.start();

    const BatchRunner::StartResult result = session_.start(*connection_.api, batchSettings);
    if (result == BatchRunner::StartResult::Started || result == BatchRunner::StartResult::Failed) {
        showCounters();
        return;
    }
    // Nothing started (a previous pool is still ending): back to where the press found us.
    phase_ = Phase::Idle;
    backup_.stop();
    setLocked(false);
    showStartCaption();
}

std::optional<Money> BatchController::fetchBalance() {
    if (!connection_.api) return std::nullopt;
    const ApiClient api = *connection_.api;
    BalanceResult balance;
    bool arrived = false;
    QEventLoop wait;
    fetchingBalance_ = true;
    controls_.startStop->setEnabled(false);
    calls_.run<BalanceResult>([api] { return api.balance(); }, [&](const BalanceResult& answer) {
        balance = answer;
        arrived = true;
        wait.quit();
    });
    if (!arrived) wait.exec();
    fetchingBalance_ = false;
    controls_.startStop->setEnabled(true);
    if (!balance.failure.empty()) return std::nullopt;
    Q_EMIT balanceFetched(toQString(balance.text));
    return Money::parse(balance.text);
}

bool BatchController::chargeAccepted(BatchSettings& settings) {
    const ExpectedCharge charge = results_.read([this](const ResultTable& table) {
        return BatchSession::expectedCharge(table, servicePrice(choice_.selected));
    });
    spend_ = BatchSpend{};
    spend_.before = fetchBalance();
    // No balance from the service: the batch runs, and the service refuses what it cannot pay.
    if (!spend_.before || charge.total <= *spend_.before) return true;
    const int affordable = spend_.before->covers(charge.price, charge.rows);
    const QString shortfall = QStringLiteral("余额 %1 不足以支付预计扣费 %2（%3条，每条 %4）。")
                                  .arg(toQString(spend_.before->text()), toQString(charge.total.text()))
                                  .arg(charge.rows)
                                  .arg(toQString(charge.price.text()));
    if (affordable == 0) {
        MessageBoxes::information(&window_, shortfall + QStringLiteral("\r\n一条也付不起，什么都没有提交。请充值后再查询。"),
                                  toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return false;
    }
    const QString question = shortfall + QStringLiteral("\r\n只查询余额够付的前 %1 条吗？（扣费 %2）\r\n选“否”则什么都不提交。")
                                             .arg(affordable)
                                             .arg(toQString((charge.price * affordable).text()));
    if (!MessageBoxes::question(&window_, question)) return false;
    settings.lastSubmitRow = results_.read([affordable](const ResultTable& table) {
        return BatchSession::lastRowOfFirstSubmissions(table, affordable);
    });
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
    controls_.startStop->setEnabled(false);
    backup_.stop();
    // Queued jobs are dropped, running ones finish; the window keeps working meanwhile.
    if (!session_.stop()) {
        phase_ = Phase::Running;  // it ended by itself meanwhile: its end report follows
        controls_.startStop->setEnabled(true);
        return;
    }
    // What the last jobs wrote goes into the file too.
    saveHistory();
    showStartCaption();
    setLocked(false);
    showCounters();
    QTimer::singleShot(pauseMs_, this, [this] {
        controls_.startStop->setEnabled(true);
        phase_ = Phase::Idle;
        Q_EMIT balanceRefreshWanted();
        Q_EMIT batchEnded();
    });
}

void BatchController::batchCompleted() {
    if (phase_ != Phase::Running) return;
    phase_ = Phase::Finishing;
    backup_.stop();
    showCounters();
    // The file first: "查询完成" is said only once every result is in it. A failed save is told
    // instead, with the file and the reason; the results stay in the table. Either way the
    // message tells what the batch spent.
    const bool saved = backup_.save();
    spend_.orders = session_.ledger().orders();
    spend_.charged = session_.ledger().charged();
    spend_.after = fetchBalance();
    controls_.startStop->setEnabled(false);
    if (saved) {
        MessageBoxes::information(&window_, toQString(endMessage(std::string(kBatchDoneMessage))),
                                  toQString(kNoRecordsTitle), MessageBoxes::Icon::Information);
    } else {
        MessageBoxes::information(&window_,
                                  toQString(endMessage(std::string(kBatchDoneNotSavedPrefix) + backup_.failure())),
                                  toQString(kBackupFailedText), MessageBoxes::Icon::Warning);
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
    if (stopped) return;  // Stop's own path has already put the window back
    postToThreadOf(*this, [this] { batchCompleted(); });
}

void BatchController::poolFailed(const std::string& message) {
    postToThreadOf(*this, [this, message] {
        if (phase_ != Phase::Running) return;
        backup_.stop();
        MessageBoxes::information(&window_, toQString(message), toQString(kNoRecordsTitle),
                                  MessageBoxes::Icon::Warning);
        saveHistory();  // what the jobs wrote before the pool gave up
        showStartCaption();
        setLocked(false);
        phase_ = Phase::Idle;
        Q_EMIT batchEnded();
    });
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
    postToThreadOf(*this, [this] {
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
