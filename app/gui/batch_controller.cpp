#include "app/gui/batch_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <mutex>

#include "app/gui/column_fit.h"
#include "app/gui/service_selection.h"
#include "core/table_layout.h"
#include "engine/query_task.h"
#include "labels/control_state_codec.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"

namespace tarvo {

BatchController::BatchController(AppState& state, BatchSession& session, const MainControls& controls,
                                 ServiceSelection& selection, ResultTableModel& model, QWidget& window)
    : state_(state), session_(session), controls_(controls), selection_(selection), model_(model), window_(window) {
    session_.setObserver(this);
    lockedWidgets_ = {controls_.serviceGrid, controls_.clear, controls_.import, controls_.exportButton};

    connect(controls_.startStop, &QPushButton::clicked, this, &BatchController::startStopPressed);
    connect(controls_.backupTimer, &QTimer::timeout, this, &BatchController::timerTick);
    // Cursor follow may change while a batch runs; the jobs read it at once.
    connect(controls_.cursorFollow, &QCheckBox::toggled, this, [this](bool on) { session_.runner().setCursorFollow(on); });
}

BatchController::~BatchController() {
    // Stops a batch that is still running and waits for its threads before the window goes.
    session_.stop();
    session_.setObserver(nullptr);
}

void BatchController::addLockedWidget(QWidget* widget) {
    lockedWidgets_.push_back(widget);
    if (batchRunning()) widget->setEnabled(false);
}

void BatchController::addLockedAction(QAction* action) {
    lockedActions_.push_back(action);
    if (batchRunning()) action->setEnabled(false);
}

void BatchController::startStopPressed() {
    if (phase_ == Phase::Stopping || phase_ == Phase::Finishing) return;
    if (phase_ == Phase::Idle && startCheck_ && !startCheck_()) return;
    if (phase_ == Phase::Idle) backupFailureShown_ = false;  // a new batch tells a failure again
    saveHistory();
    int rows = 0;
    {
        std::lock_guard guard(state_.lock);
        rows = state_.table.rowCount();
    }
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
    if (!state_.api) return;
    if (session_.isRunning() || session_.runner().pool().state() != PoolState::Idle) return;

    BatchRequest request;
    request.pollLimit = lenientInt(toUtf8(controls_.pollLimit->text()));
    request.pollIntervalSeconds = lenientInt(toUtf8(controls_.pollInterval->text()));
    request.cursorFollow = controls_.cursorFollow->isChecked();
    request.threads = lenientInt(toUtf8(controls_.threads->text()));
    std::string refusal;
    const std::optional<BatchSettings> settings = BatchSession::settingsFor(request, state_.selected, &refusal);
    if (!settings) {
        MessageBoxes::information(&window_, toQString(refusal), toQString(kNoRecordsTitle), MessageBoxes::Icon::Warning);
        return;
    }

    phase_ = Phase::Running;
    showStopCaption();
    setLocked(true);
    controls_.backupTimer->start(1000);

    const BatchRunner::StartResult result = session_.start(*state_.api, *settings);
    if (result == BatchRunner::StartResult::Started || result == BatchRunner::StartResult::Failed) {
        showCounters();
        return;
    }
    // Nothing started (a previous pool is still ending): back to where the press found us.
    phase_ = Phase::Idle;
    controls_.backupTimer->stop();
    setLocked(false);
    showStartCaption();
}

void BatchController::stopBatch() {
    // A batch that has just ended by itself reports its end on its own.
    if (!session_.isRunning()) return;
    phase_ = Phase::Stopping;
    controls_.startStop->setEnabled(false);
    controls_.backupTimer->stop();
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
    controls_.backupTimer->stop();
    showCounters();
    MessageBoxes::information(&window_, toQString(kBatchDoneMessage), toQString(kNoRecordsTitle),
                              MessageBoxes::Icon::Information);
    controls_.startStop->setEnabled(false);
    saveHistory();
    QTimer::singleShot(pauseMs_, this, [this] {
        showStartCaption();
        controls_.threads->setText(QString::fromUtf8(kThreadsInitial));
        setLocked(false);
        fitResultColumns(*controls_.resultGrid, model_, state_.table, state_.lock);
        controls_.startStop->setEnabled(true);
        phase_ = Phase::Idle;
        Q_EMIT balanceRefreshWanted();
        Q_EMIT batchEnded();
    });
}

void BatchController::timerTick() {
    if (session_.tick()) return;  // the backup follows through backupDue
    selection_.showCountdown(BatchRunner::kBackupTicks - 1 - session_.runner().tickCount());
}

void BatchController::saveHistory() {
    if (!selection_.saveHistory()) reportBackupFailure();
}

// 标签1 already says "备份失败"; the reason is told once per batch, not at every backup.
void BatchController::reportBackupFailure() {
    if (backupFailureShown_) return;
    backupFailureShown_ = true;
    MessageBoxes::information(&window_, toQString(selection_.historyFailure()), toQString(kBackupFailedText),
                              MessageBoxes::Icon::Warning);
}

void BatchController::finished(bool stopped) {
    if (stopped) return;  // Stop's own path has already put the window back
    onWindowThread([this] { batchCompleted(); });
}

void BatchController::poolFailed(const std::string& message) {
    onWindowThread([this, message] {
        if (phase_ != Phase::Running) return;
        controls_.backupTimer->stop();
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
    // Many workers report at once: one repaint of the status bar carries them all.
    if (countersPending_.exchange(true)) return;
    onWindowThread([this] {
        countersPending_.store(false);
        showCounters();
    });
}

void BatchController::backupDue() {
    onWindowThread([this] {
        if (phase_ == Phase::Running && !selection_.backupNow()) reportBackupFailure();
    });
}

void BatchController::onWindowThread(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void BatchController::setLocked(bool locked) {
    for (QWidget* widget : lockedWidgets_) widget->setEnabled(!locked);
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
    const int done = state_.progress.done();
    const int total = state_.progress.total();
    controls_.statusParts[2]->setText(QStringLiteral("未完成：%1").arg(total - done));
    controls_.statusParts[3]->setText(QStringLiteral("已完成：%1").arg(done));
}

}  // namespace tarvo
