#pragma once
// Picking a service in 高级表格2: the results table is rebuilt for the service's result fields
// and its history file (历史记录/<SERVICEID>.egd) is loaded over it. Also the history saves (at
// Start and Stop, at the end of a batch, every 31 seconds of a batch, at close), the backup
// countdown in 标签1 and the "清空" button.
//
// A service id becomes part of a file name only when it is safe (letters, digits, "-", "_", "."
// without ".."); another id gets a message and its results are not kept in a file.
#include <QObject>

#include <memory>
#include <string_view>

#include "app/gui/app_state.h"
#include "app/gui/main_controls.h"
#include "core/history_store.h"

class QWidget;

namespace tarvo {

class ResultTableModel;

inline constexpr std::string_view kServiceChangedMessage = "服务结果发送变化，需清空数据后再次查询！\r\n记得保存数据哦！~";
inline constexpr std::string_view kServiceChangedTitle = "服务变化提醒";
inline constexpr std::string_view kClearQuestion = "确定清空吗？\r\nConfirm To Delete All ？";
inline constexpr std::string_view kBackingUpText = "备份中";
inline constexpr std::string_view kBackedUpText = "备份完成";

class ServiceSelection : public QObject {
    Q_OBJECT

public:
    ServiceSelection(AppState& state, const MainControls& controls, ResultTableModel& model, QWidget& window);
    ~ServiceSelection() override;

    // The service list's cursor moved to a row: select that row's service.
    void selectService();
    // Saves the table into the selected service's history file; the rows are copied under the
    // table's lock, so jobs may keep running. False when nothing was written.
    bool saveHistory();
    // "清空": asks, then deletes the history file and rebuilds the table empty.
    void clearPressed();
    // The backup due every 31 ticks of 时钟1: the timer pauses while the file is written.
    void backupNow();
    // 标签1 during a batch: "自动备份(" + seconds + "s)".
    void showCountdown(int secondsLeft);

    // Status bar part 1: "总数量：" + records.
    void showRecordCount();

    // The history file of the selected service (null when none is selected or its id is unsafe).
    HistoryStore* historyStore() { return history_.get(); }

Q_SIGNALS:
    // The table was rebuilt for a (possibly the same) service; column titles may have changed.
    void serviceSelected();

private:
    void openHistory();

    AppState& state_;
    const MainControls& controls_;
    ResultTableModel& model_;
    QWidget& window_;
    std::unique_ptr<HistoryStore> history_;
};

// The message for a service id that cannot name a history file.
QString unsafeServiceIdMessage(const QString& serviceId);
// Shown when an earlier service of the list has an id that differs from this one only in case.
QString caseTwinServiceIdMessage(const QString& serviceId, const QString& twinId);

}  // namespace tarvo
