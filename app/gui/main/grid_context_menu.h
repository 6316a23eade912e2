#pragma once
// The results grid's own commands: the pop-up menu "右键菜单" on a right click (column widths,
// check marks, the copy commands and "重新查询") and the double-click that fetches the service's
// current answer for the cursor row and shows it as indented JSON. "重新查询" is locked while a
// batch runs and refused while the history is shown read-only. Every command runs on the window
// thread; the table is read and written under its lock, and the double-click's request runs off
// the window thread.
#include <QObject>

#include <string>
#include <string_view>
#include <vector>

#include "app/gui/common/background_calls.h"
#include "app/gui/main/app_state.h"

class QAction;
class QMenu;
class QPoint;
class QTableView;
class QWidget;

namespace tarvo {

class BatchController;
class ColumnFit;

inline constexpr std::string_view kCopiedMessage = "复制成功！";
inline constexpr std::string_view kAnswerTitle = "返回信息";

class GridContextMenu : public QObject {
    Q_OBJECT

public:
    // grid: 高级表格1, showing the shared table's model.
    GridContextMenu(SharedTable& results, const Connection& connection, QTableView& grid, BatchController& batch,
                    QWidget& window);
    ~GridContextMenu() override;

    QMenu* menu() const { return menu_; }

    void fitColumns();                 // "刷新列宽"
    void setAllChecked(bool checked);  // "全部选中" (true) / "全部取消" (false)
    void copyIdentifiers();            // "复制IMEI"
    void copyRows();                   // "复制整行"
    void requery();                    // "重新查询"
    // The double-click: the result request for the cursor row's 单号.
    void showCursorRowAnswer();
    // "查看以前的结果": asks for every archived result of the selected rows (the cursor row
    // when nothing is selected).
    void earlierResults();

Q_SIGNALS:
    // The answer of a double-click has been shown and copied.
    void answerShown();
    // "打印选中": the print editor prints a label per checked finished row.
    void printCheckedWanted();
    // "查看以前的结果" with the identifiers of the selected rows.
    void earlierResultsWanted(const std::vector<std::string>& identifiers);

private:
    void printChecked() { Q_EMIT printCheckedWanted(); }
    void checkAll() { setAllChecked(true); }
    void uncheckAll() { setAllChecked(false); }
    QAction* addItem(const char* text, void (GridContextMenu::*handler)());
    void popUp(const QPoint& position);
    void answerArrived(const std::string& answer);

    SharedTable& results_;
    const Connection& connection_;
    QTableView& grid_;
    BatchController& batch_;
    QWidget& window_;
    ColumnFit* columnFit_;  // "刷新列宽"
    QMenu* menu_ = nullptr;
    BackgroundCalls calls_;  // last: the result of a running request is dropped first
};

}  // namespace tarvo
