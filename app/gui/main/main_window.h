#pragma once
// The main window: the service list, the results grid, the footer of buttons, the settings
// panel and the status bar. Its start sequence sizes it from data.ini, sets the caption, makes
// the history folder and opens the login window; after an accepted login it loads the service
// list, shows itself and asks for the balance. Closing asks first, then saves the controls'
// values and the history file. Closing during a batch stops it as Stop does (the requests on
// their way finish) and closes once it has ended, with the history saved and the results
// archive committed; a second close meanwhile ends at once after saving and committing what
// is there. An import is written to the history file as soon as it is in the table, and the
// table is saved before another service is picked.
#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <string>

#include "app/gui/common/background_calls.h"
#include "app/gui/main/app_state.h"
#include "app/gui/main/main_controls.h"
#include "platform/secret_store.h"

namespace tarvo {

class ArchiveSearch;
class BackupClock;
class BatchController;
class ChargeDisplay;
class CheckedBeforeMarks;
class ResultArchive;
class BatchSession;
class ExportController;
class FastImportWindow;
class GridContextMenu;
class LoginWindow;
class MainStatusBar;
class PrintEditorWindow;
class ResultTableModel;
class ServiceSelection;

inline constexpr std::string_view kCloseQuestion = "你要确认关闭吗？\r\nConfirm To Quit？";
// Asked instead while a batch runs.
inline constexpr std::string_view kCloseBatchQuestion =
    "正在查询，关闭将停止查询：已发出的请求会等待结果并保存。确认关闭吗？";
// Asked after the close-time save failed (the failure's text comes first).
inline constexpr std::string_view kCloseUnsavedQuestion = "\r\n仍要关闭吗？未保存的查询结果将会丢失。";
inline constexpr std::string_view kSelectServiceFirst = "请先选择需要查询的服务后在导入";
// Controls the close saves leave out (names of the print editor's controls).
inline constexpr std::string_view kEditBoxExclusions =
    "编辑框_操作技巧|编辑框_注意事项|编辑框_关于|编辑框_条形码内容|编辑框_二维码内容";
inline constexpr std::string_view kCheckBoxExclusions = "选择框_回车打印";
inline constexpr std::string_view kComboBoxExclusions = "组合框_打印机名称|组合框_模板|组合框_信息记录日期";

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const ProgramFiles& files, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Size from data.ini, caption, history folder, base URL and CA file, saved control values,
    // then the login window (modal). The window shows itself after an accepted login.
    void runStartSequence();

    AppState& state() { return *state_; }
    const MainControls& controls() const { return controls_; }
    LoginWindow* loginWindow() const { return login_; }
    ResultTableModel& resultModel();
    MainStatusBar& status() { return *status_; }
    BackupClock& backup() { return *backup_; }
    BatchController& batch() { return *batch_; }
    ServiceSelection& selection() { return *selection_; }
    bool serviceListLoaded() const { return serviceListLoaded_; }

    // Balance request; status bar part 0 shows "余额：" and the balance when it arrives.
    void refreshBalance();
    // "导入": refused while no service is selected or its history is shown read-only; otherwise
    // the balance is fetched again and the window "快速导入" opens (modal) with it. Never over a
    // running batch: 开始 pressed while the balance is on its way drops the import, and no batch
    // starts while the window is open.
    void importPressed();
    GridContextMenu& gridMenu() { return *gridMenu_; }
    // The program folder's results archive, the search box over it and the marks of identifiers
    // checked before.
    ResultArchive& archive() { return *archive_; }
    ArchiveSearch& archiveSearch() { return *archiveSearch_; }
    CheckedBeforeMarks& checkedBefore() { return *checkedBefore_; }
    ChargeDisplay& chargeDisplay() { return *chargeDisplay_; }
    ExportController& exporter() { return *exporter_; }
    // The print editor window, made hidden after the login (null before).
    PrintEditorWindow* printEditor() const { return printEditor_; }
    // Makes the print editor (hidden) when it does not exist yet; null before the login.
    PrintEditorWindow* ensurePrintEditor();

Q_SIGNALS:
    // The program should end now with this exit code (close confirmed, or the login abandoned).
    void endRequested(int exitCode);
    // The service list has been loaded after the login (the grid may be empty).
    void serviceListReady();
    void balanceShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loginAccepted(const AppSettings& account);
    void rememberKey(const QString& user, const QString& key);
    void serviceListAnswered(const std::string& answer);
    void saveControlValues();
    void restoreControlValues();
    void showBalance(const std::string& balance);
    void openImportWindow();
    void importDone(int appended);
    // Saves the history and commits the archive, then asks the program to end.
    void finishClosing();

    std::unique_ptr<AppState> state_;
    SecretStore secrets_;
    MainControls controls_;
    std::unique_ptr<MainStatusBar> status_;
    std::unique_ptr<ResultArchive> archive_;  // before the session: its jobs append until it ends
    std::unique_ptr<BatchSession> session_;
    BackupClock* backup_ = nullptr;  // a child of the window
    std::unique_ptr<ServiceSelection> selection_;
    std::unique_ptr<BatchController> batch_;
    std::unique_ptr<GridContextMenu> gridMenu_;
    ExportController* exporter_ = nullptr;  // a child of the window
    ArchiveSearch* archiveSearch_ = nullptr;            // a child of the window
    CheckedBeforeMarks* checkedBefore_ = nullptr;       // a child of the window
    ChargeDisplay* chargeDisplay_ = nullptr;            // a child of the window
    PrintEditorWindow* printEditor_ = nullptr;  // a child window
    std::string balance_;         // the balance text of the last credit request
    bool importOpening_ = false;  // the balance for the import window is on its way
    int importRequest_ = 0;       // numbers the 导入 presses; a dropped one is no longer current
    QPointer<FastImportWindow> importWindow_;
    LoginWindow* login_ = nullptr;
    bool sizeRestored_ = false;
    bool serviceListLoaded_ = false;
    bool closing_ = false;  // close confirmed: waiting for the batch to stop
    bool ended_ = false;    // the end has been asked for
    BackgroundCalls calls_;  // last: results of running requests are dropped first
};

}  // namespace tarvo
