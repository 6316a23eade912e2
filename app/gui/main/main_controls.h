#pragma once
// The controls of the main window, named as the data.ini keys and the rest of the program know
// them, placed as designed for a 1213 x 748 window. MainWindow owns them and hands each
// controller the few it drives; the status bar (MainStatusBar) and the backup timer
// (BackupClock) belong to their own objects.
#include <QString>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace tarvo {

struct MainControls {
    QWidget* central = nullptr;
    QTableWidget* serviceGrid = nullptr;   // 高级表格2
    QTableView* resultGrid = nullptr;      // 高级表格1
    QFrame* footer = nullptr;              // 外形框1
    QLabel* footerPicture = nullptr;       // 图片框1
    QLineEdit* threads = nullptr;          // 编辑框_线程
    QPushButton* startStop = nullptr;      // 超级按钮9
    QPushButton* clear = nullptr;          // 超级按钮6
    QPushButton* import = nullptr;         // 超级按钮1
    QPushButton* exportButton = nullptr;   // 超级按钮2
    QPushButton* print = nullptr;          // 超级按钮11
    QPushButton* settings = nullptr;       // 超级按钮4
    QLabel* backupLabel = nullptr;         // 标签1
    QPushButton* contact = nullptr;        // 超级按钮3
    QFrame* settingsPanel = nullptr;       // 外形框2
    QLineEdit* pollInterval = nullptr;     // 编辑框_查询间隔
    QLineEdit* pollLimit = nullptr;        // 编辑框_超时次数
    QCheckBox* cursorFollow = nullptr;     // 选择框_光标跟随
    QPushButton* closeSettings = nullptr;  // 按钮1 "X"
    QLabel* cacheHint = nullptr;           // 标签_缓存提示
    QMenu* aboutMenu = nullptr;            // 关于
    QAction* homepage = nullptr;           // 官网
};

// Designed size of the main window.
inline constexpr int kDesignedWidth = 1213;
inline constexpr int kDesignedHeight = 748;
inline constexpr int kServiceGridWidth = 280;
inline constexpr int kFooterHeight = 32;

// Initial texts.
inline constexpr const char* kStartCaption = "开始";
inline constexpr const char* kStopCaption = "停止";
inline constexpr const char* kBackupLabelInitial = "自动备份（30s）";
inline constexpr const char* kThreadsInitial = "20";
inline constexpr const char* kCacheHintText = "缓存数据加载中，请耐心等待！";
inline constexpr const char* kNoServiceText = "请选择服务";

// Creates the controls on the window (a QMainWindow: menu bar and central widget).
MainControls buildMainControls(QMainWindow& window);

// The layout rule for a central area of the given size: the results grid takes the width beside
// the service list and the height above the footer, the footer sits at the bottom over the full
// width, the service list reaches down to the footer, the contact button is flush right.
void layoutMainControls(const MainControls& controls, int width, int height);

}  // namespace tarvo
