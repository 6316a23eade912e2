#pragma once
// The "导出" menu of the main window's 超级按钮2 and the exports behind it: "一 键 导 出" writes
// every text column, "自定义导出" opens the column chooser first. The export asks for the file in
// the save dialog, copies the table in one pass under its lock and writes the workbook on a
// worker thread, with a progress dialog that can cancel it; the window stays usable meanwhile.
// Success shows "导出数据耗时" and the seconds; a failure names the file and the reason.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "app/gui/common/background_calls.h"
#include "app/gui/main/app_state.h"
#include "exchange/export_columns.h"
#include "exchange/spreadsheet_exporter.h"

class QMenu;
class QProgressDialog;
class QTimer;
class QWidget;

namespace tarvo {

class ExportChooserWindow;

inline constexpr const char* kExportMenuTitle = "导出";
inline constexpr const char* kExportAllItem = "一 键 导 出";
inline constexpr const char* kCustomExportItem = "自定义导出";
inline constexpr const char* kExportTimePrefix = "导出数据耗时";
inline constexpr const char* kExportFilter = "Excel 工作簿(*.xlsx)";

class ExportController : public QObject {
    Q_OBJECT

public:
    // Files go next to the program folder's file/Options.ini; the selected service names them.
    ExportController(SharedTable& results, const ServiceChoice& choice, ProgramFiles files,
                     QWidget& window);
    ~ExportController() override;

    QMenu* menu() const { return menu_; }
    // Pops the menu up at the mouse position (the click of 超级按钮2).
    void showMenu();

    // "一 键 导 出": the default name is the service's short name and the date and time.
    void exportAll();
    // "自定义导出": opens the chooser; its "导出文档" runs the export with the ticked columns.
    void openCustomExport();
    ExportChooserWindow* chooserWindow() const;

    // Asks for the file and starts writing; false when cancelled or an export is running.
    bool runExport(const ExportColumnFilter& filter, const std::string& defaultName, QWidget* dialogParent);
    bool busy() const { return running_ != nullptr; }
    QProgressDialog* progressDialog() const;

    // The seconds in the timing message: shortest form, up to 13 significant digits.
    static QString secondsText(qint64 milliseconds);

Q_SIGNALS:
    // An export ended (saved, cancelled or failed), after its message.
    void exportEnded(ExportOutcome::Status status);

private:
    struct Running {
        std::atomic<bool> cancel{false};
        std::atomic<int> written{0};
        int rows = 0;
        std::filesystem::path file;
        qint64 startedMs = 0;
    };
    void finished(const ExportOutcome& outcome);
    void showProgress();

    SharedTable& results_;
    const ServiceChoice& choice_;
    ProgramFiles files_;
    QWidget& window_;
    QMenu* menu_ = nullptr;
    QPointer<ExportChooserWindow> chooser_;
    QPointer<QProgressDialog> progress_;
    QTimer* progressTimer_ = nullptr;
    std::shared_ptr<Running> running_;
    BackgroundCalls calls_;  // last: a running export ends (waitForRunning) before the rest goes
};

}  // namespace tarvo
