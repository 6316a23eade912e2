#pragma once
// Picking a service in 高级表格2: the batch session rebuilds the results table for the
// service's result fields and loads its history file (历史记录/<SERVICEID>.egd) over it; what
// happened to the file is told here. Also the "清空" button. The file itself belongs to the
// session (BatchSession).
//
// A service id becomes part of a file name only when it is safe (letters, digits, "-", "_", "."
// without ".."); another id gets a message and its results are not kept in a file.
#include <QObject>

#include <filesystem>
#include <string_view>

#include "app/gui/main/app_state.h"

class QLabel;
class QTableWidget;
class QWidget;

namespace tarvo {

class BatchSession;
class MainStatusBar;

inline constexpr std::string_view kServiceChangedMessage = "服务结果发送变化，需清空数据后再次查询！\r\n记得保存数据哦！~";
inline constexpr std::string_view kServiceChangedTitle = "服务变化提醒";
inline constexpr std::string_view kClearQuestion = "确定清空吗？\r\nConfirm To Delete All ？";
inline constexpr std::string_view kHistoryTitle = "历史记录";

// The widgets the selection drives.
struct SelectionControls {
    QTableWidget* serviceGrid = nullptr;  // 高级表格2
    QLabel* cacheHint = nullptr;          // 标签_缓存提示, shown while the history loads
};

class ServiceSelection : public QObject {
    Q_OBJECT

public:
    ServiceSelection(ServiceChoice& choice, BatchSession& session, SharedTable& results,
                     ProgramFiles files, SelectionControls controls, MainStatusBar& status,
                     QWidget& window);
    ~ServiceSelection() override;

    // The service list's cursor moved to a row: select that row's service.
    void selectService();
    // "清空": asks, then deletes the history file and rebuilds the table empty.
    void clearPressed();
    // Status bar part 1: "总数量：" + records.
    void showRecordCount();

Q_SIGNALS:
    // The table was rebuilt for a (possibly the same) service; column titles may have changed.
    void serviceSelected();

private:
    ServiceChoice& choice_;
    BatchSession& session_;
    SharedTable& results_;
    ProgramFiles files_;
    SelectionControls controls_;
    MainStatusBar& status_;
    QWidget& window_;
};

// The message for a service id that cannot name a history file.
QString unsafeServiceIdMessage(const QString& serviceId);
// Shown when an earlier service of the list has an id that differs from this one only in case.
QString caseTwinServiceIdMessage(const QString& serviceId, const QString& twinId);

}  // namespace tarvo
