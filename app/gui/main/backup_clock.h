#pragma once
// The backup of the results into the selected service's history file, and its clock: the timer
// 时钟1 (one tick a second while a batch runs) and the label 标签1 that counts down, then says
// "备份中", "备份完成" or "备份失败". The one owner of both; the batch starts and stops the
// clock, the window saves through save() when it closes.
#include <QObject>

#include <string>
#include <string_view>

class QLabel;
class QTimer;

namespace tarvo {

class BatchSession;

inline constexpr std::string_view kBackingUpText = "备份中";
inline constexpr std::string_view kBackedUpText = "备份完成";
inline constexpr std::string_view kBackupFailedText = "备份失败";

class BackupClock : public QObject {
    Q_OBJECT

public:
    // The timer is a child of `parent` (the window), so it is found by its name there.
    BackupClock(BatchSession& session, QLabel& label, QObject& parent);

    void start();
    void stop();
    bool running() const;
    QTimer* timer() const { return timer_; }

    // Saves the table into the history file; the rows are copied under the table's lock, so jobs
    // may keep running. False when it could not be written: 标签1 then says "备份失败" and
    // failure() tells why. The save runs to its end before this returns, without handling any
    // event meanwhile: nothing (a click, a timer, a report of the batch) can come between the
    // save and what its caller does next. Only rows changed since the last save are written.
    bool save();
    std::string failure() const;
    // The backup due every 31 ticks: the clock pauses while the file is written. 标签1 ends with
    // "备份完成" or "备份失败" (the return value).
    bool backupNow();
    // 标签1 during a batch: "自动备份(" + seconds + "s)".
    void showCountdown(int secondsLeft);

Q_SIGNALS:
    void ticked();

private:
    BatchSession& session_;
    QLabel& label_;
    QTimer* timer_ = nullptr;
    int stops_ = 0;  // stop() calls so far
};

}  // namespace tarvo
