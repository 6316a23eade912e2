/*
 * Runs a one-second timer and a label around saves of the session's history. Timeouts only go out
 * as ticked(); the listener decides when to call showCountdown() or backupNow(), which pauses the
 * timer around save().
 */
#include "app/gui/main/backup_clock.h"

#include <QLabel>
#include <QTimer>

#include "engine/batch_session.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {
constexpr int kTickMs = 1000;
}

BackupClock::BackupClock(BatchSession& session, QLabel& label, QObject& parent)
    : QObject(&parent), session_(session), label_(label), timer_(new QTimer(&parent)) {
    timer_->setObjectName(QStringLiteral("时钟1"));
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &BackupClock::ticked);
}

void BackupClock::start() { timer_->start(kTickMs); }

void BackupClock::stop() {
    timer_->stop();
    ++stops_;
}

bool BackupClock::running() const { return timer_->isActive(); }

bool BackupClock::save() {
    if (session_.saveHistory()) return true;
    label_.setText(toQString(kBackupFailedText));
    return false;
}

std::string BackupClock::failure() const { return session_.historyFailure(); }

bool BackupClock::backupNow() {
    // The clock only runs during a batch; a backup that arrives after the batch ended leaves it off.
    const bool wasRunning = running();
    stop();
    // Read after the stop() above, so that one doesn't count: if it made stops_ 5, only a further
    // stop() makes it 6 and keeps the clock off.
    const int stops = stops_;
    label_.setText(toQString(kBackingUpText));
    // Paints now, because the save blocks the event loop.
    label_.repaint();
    const bool saved = save();
    if (saved) label_.setText(toQString(kBackedUpText));
    if (wasRunning && stops_ == stops) start();
    return saved;
}

void BackupClock::showCountdown(int secondsLeft) {
    label_.setText(QStringLiteral("自动备份(%1s)").arg(secondsLeft));
}

}  // namespace tarvo
