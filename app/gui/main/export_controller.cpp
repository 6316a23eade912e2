/*
 * Exports a snapshot of the results table to a workbook in the background, from either a one-click
 * menu item or a window where columns are chosen. Both paths end in runExport, which asks for the
 * file, copies the table, opens a progress dialog and hands the writing to calls_. A shared
 * Running record links the two sides: the writer posts its row count and watches the cancel flag,
 * a timer shows the count, and finished() reports the outcome.
 */
#include "app/gui/main/export_controller.h"

#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

#include "app/gui/dialogs/export_chooser_window.h"
#include "exchange/export_names.h"
#include "platform/local_clock.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/save_file_dialog.h"

namespace tarvo {

ExportController::ExportController(SharedTable& results, const ServiceChoice& choice, ProgramFiles files,
                                   QWidget& window)
    : QObject(&window), results_(results), choice_(choice), files_(std::move(files)), window_(window) {
    menu_ = new QMenu(QString::fromUtf8(kExportMenuTitle), &window);
    menu_->setObjectName(QString::fromUtf8(kExportMenuTitle));
    connect(menu_->addAction(QString::fromUtf8(kExportAllItem)), &QAction::triggered, this, &ExportController::exportAll);
    connect(menu_->addAction(QString::fromUtf8(kCustomExportItem)), &QAction::triggered, this,
            &ExportController::openCustomExport);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &ExportController::showProgress);
}

ExportController::~ExportController() {
    // A workbook being written is not cut off half-way: the writer stops at its next row.
    if (running_) running_->cancel = true;
    calls_.waitForRunning();
}

ExportChooserWindow* ExportController::chooserWindow() const { return chooser_.data(); }

QProgressDialog* ExportController::progressDialog() const { return progress_.data(); }

void ExportController::showMenu() { menu_->popup(QCursor::pos()); }

void ExportController::exportAll() {
    const std::string name = oneClickExportName(serviceShortName(choice_.selected.name), currentLocalDateTime());
    runExport(ExportColumnFilter::textColumns(), name, &window_);
}

void ExportController::openCustomExport() {
    const std::string shortName = serviceShortName(choice_.selected.name);
    std::optional<ExportColumnChooser> chooser;
    const int dataRows = results_.read([&chooser](const ResultTable& table) {
        chooser.emplace(ExportColumnChooser::fromTable(table));
        return table.rowCount() - 1;
    });
    const std::string name = customExportName(shortName, dataRows, currentLocalDateTime(), localeUses24HourClock());
    // A chooser left open was built from an earlier state of the table, so it is replaced instead
    // of reused.
    if (chooser_) chooser_->close();
    auto* window = new ExportChooserWindow(std::move(*chooser), ColumnChoiceStore(files_.optionsIni()),
                                           shortName, &window_);
    chooser_ = window;
    // The name is captured here, so it is built from the time and row count at the opening of the
    // window, not at the moment of export.
    connect(window, &ExportChooserWindow::exportChosen, this, [this, window, name](const ColumnSelection& selection) {
        runExport(ExportColumnFilter::selected(selection), name, window);
    });
    window->show();
}

QString ExportController::secondsText(qint64 milliseconds) {
    // Format 'g' drops trailing zeros: 1500 ms gives 1.5 and 2000 ms gives 2.
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'g', 13);
}

// True means that the export was started; how it ended comes later through exportEnded.
bool ExportController::runExport(const ExportColumnFilter& filter, const std::string& defaultName, QWidget* dialogParent) {
    if (running_) {
        MessageBoxes::information(dialogParent, QStringLiteral("上一次导出还在进行，请等它完成后再导出。"));
        return false;
    }
    SaveFileRequest request;
    request.folder = pathToQString(files_.root());
    request.fileName = toQString(safeFileName(defaultName));
    request.filterDescription = QString::fromUtf8(kExportFilter);
    request.suffix = QStringLiteral("xlsx");
    const std::optional<std::filesystem::path> file = SaveFileDialog::choose(dialogParent, request);
    if (!file) return false;

    auto running = std::make_shared<Running>();
    running->file = *file;
    // Taken after the file dialog has closed, so the reported time leaves out the user's choosing
    // but includes copying the table.
    running->startedMs = QDateTime::currentMSecsSinceEpoch();
    // One pass over the table under its lock; the writer works on the copy while a batch goes on.
    auto sheet = std::make_shared<ExportSheet>(
        results_.read([&filter](const ResultTable& table) { return ExportSheet::fromTable(table, filter.columns(table)); }));
    running->rows = sheet->rowCount();
    running_ = running;

    // The row count includes the heading, hence the 1 taken off for the text. The range is at
    // least 1 because QProgressDialog shows a busy indicator for 0 to 0.
    progress_ = new QProgressDialog(QStringLiteral("正在导出 %1 行…").arg(running->rows - 1), QStringLiteral("取消"), 0,
                                    std::max(running->rows, 1), &window_);
    progress_->setObjectName(QStringLiteral("导出进度"));
    progress_->setWindowTitle(QString::fromUtf8(kExportMenuTitle));
    progress_->setWindowModality(Qt::NonModal);
    progress_->setMinimumDuration(500);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the dialog by its title bar also emits canceled. The lambda holds its own Running,
    // so the flag it sets belongs to this export even after running_ has been emptied or replaced.
    connect(progress_, &QProgressDialog::canceled, this, [running] { running->cancel = true; });
    progressTimer_->start();

    calls_.run<ExportOutcome>(
        [sheet, running] {
            // The lambda shares ownership of sheet and running, so both outlive runExport while
            // the writer works.
            return SpreadsheetExporter::write(*sheet, running->file, [running](int written, int) {
                running->written = written;
                return !running->cancel.load();
            });
        },
        [this](ExportOutcome outcome) { finished(outcome); });
    return true;
}

void ExportController::showProgress() {
    if (!running_ || !progress_) return;
    if (progress_->wasCanceled()) running_->cancel = true;  // cancel() reports no signal
    // Held one below the maximum until finished() closes the dialog: with a range of 100, 100
    // written rows show as 99.
    progress_->setValue(std::min(running_->written.load(), progress_->maximum() - 1));
}

void ExportController::finished(const ExportOutcome& outcome) {
    progressTimer_->stop();
    // This close emits canceled too, which by now sets a flag that the writer has stopped reading.
    if (progress_) progress_->close();
    // Emptied before the message boxes, so the next export is allowed from here on; the local
    // pointer keeps the start time and file for the messages.
    const std::shared_ptr<Running> running = std::move(running_);
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - running->startedMs;
    switch (outcome.status) {
        case ExportOutcome::Status::Saved:
            MessageBoxes::information(&window_, QString::fromUtf8(kExportTimePrefix) + secondsText(elapsed));
            if (outcome.truncatedCells > 0) {
                MessageBoxes::information(
                    &window_,
                    QStringLiteral("有 %1 个单元格的内容超过表格单元格的上限（32767 字节），已截断保存。").arg(outcome.truncatedCells),
                    QStringLiteral("提示"), MessageBoxes::Icon::Warning);
            }
            break;
        case ExportOutcome::Status::Failed:
            MessageBoxes::information(&window_,
                                      QStringLiteral("导出失败，文件没有保存：\r\n%1\r\n原因：%2\r\n"
                                                     "请关闭正在使用该文件的程序，或换一个有写入权限且空间足够的文件夹后再导出。")
                                          .arg(pathToQString(running->file), toQString(outcome.reason)),
                                      QStringLiteral("导出失败"), MessageBoxes::Icon::Warning);
            break;
        // The user asked for this, so no message appears, but exportEnded is still emitted.
        case ExportOutcome::Status::Cancelled: break;
    }
    Q_EMIT exportEnded(outcome.status);
}

}  // namespace tarvo
