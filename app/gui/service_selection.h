#pragma once
// Picking a service in 高级表格2: the batch session rebuilds the results table for the
// service's result fields and loads its history file (历史记录/<SERVICEID>.egd) over it; what
// happened to the file is told here. Also the backup countdown in 标签1, the periodic backup
// and the "清空" button. The file itself belongs to the session (BatchSession).
//
// A service id becomes part of a file name only when it is safe (letters, digits, "-", "_", "."
// without ".."); another id gets a message and its results are not kept in a file.
#include <QObject>

#include <memory>
#include <string_view>

#include "app/gui/app_state.h"
#include "app/gui/main_controls.h"
#include "engine/batch_session.h"

class QWidget;

namespace tarvo {

class ResultTableModel;

inline constexpr std::string_view kServiceChangedMessage = "服务结果发送变化，需清空数据后再次查询！\r\n记得保存数据哦！~";
inline constexpr std::string_view kServiceChangedTitle = "服务变化提醒";
inline constexpr std::string_view kClearQuestion = "确定清空吗？\r\nConfirm To Delete All ？";
inline constexpr std::string_view kBackingUpText = "备份中";
inline constexpr std::string_view kBackedUpText = "备份完成";
inline constexpr std::string_view kBackupFailedText = "备份失败";
inline constexpr std::string_view kHistoryTitle = "历史记录";

class ServiceSelection : public QObject {
    Q_OBJECT

public:
    ServiceSelection(AppState& state, BatchSession& session, const MainControls& controls, ResultTableModel& model,
                     QWidget& window);
    ~ServiceSelection() override;

    // The service list's cursor moved to a row: select that row's service.
    void selectService();
    // Saves the table into the selected service's history file; the rows are copied under the
    // table's lock, so jobs may keep running. False when it could not be written: 标签1 then
    // says "备份失败" and historyFailure() tells why.
    bool saveHistory();
    std::string historyFailure() const { return session_.historyFailure(); }
    // "清空": asks, then deletes the history file and rebuilds the table empty.
    void clearPressed();
    // The backup due every 31 ticks of 时钟1: the timer pauses while the file is written.
    // 标签1 ends with "备份完成" or "备份失败" (the return value).
    bool backupNow();
    // 标签1 during a batch: "自动备份(" + seconds + "s)".
    void showCountdown(int secondsLeft);

    // Status bar part 1: "总数量：" + records.
    void showRecordCount();


Q_SIGNALS:
    // The table was rebuilt for a (possibly the same) service; column titles may have changed.
    void serviceSelected();

private:
    AppState& state_;
    BatchSession& session_;
    const MainControls& controls_;
    ResultTableModel& model_;
    QWidget& window_;
};

// The message for a service id that cannot name a history file.
QString unsafeServiceIdMessage(const QString& serviceId);
// Shown when an earlier service of the list has an id that differs from this one only in case.
QString caseTwinServiceIdMessage(const QString& serviceId, const QString& twinId);

}  // namespace tarvo
