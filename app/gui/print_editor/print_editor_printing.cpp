// The print editor's printing: the printer choice (remembered in data.ini, never made the
// system's default), one label ("打印标签") and the checked finished rows ("打印选中"). Every
// label is checked before anything is printed; a label with a problem is listed and left out,
// never printed with stand-in content.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>

#include "app/gui/common/report_gate.h"
#include "app/gui/print_editor/label_output.h"
#include "app/gui/print_editor/label_refusal_dialog.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "core/leading_number.h"
#include "exchange/export_names.h"
#include "labelrender/label_check.h"
#include "labels/label_data.h"
#include "platform/local_clock.h"
#include "platform/message_boxes.h"
#include "platform/print_service.h"
#include "platform/qt_text.h"
#include "platform/save_file_dialog.h"

namespace tarvo {

void PrintEditorWindow::fillPrinterList() {
    const bool was = loadingControls_;
    loadingControls_ = true;
    c_.printer->clear();
    c_.printer->addItems(installedPrinterNames());
    c_.printer->addItem(QString::fromUtf8(kPdfPrinterChoice));
    const QString remembered = toQString(dataIni_.read(kPrinterSection, kPrinterKey));
    int index = remembered.isEmpty() ? -1 : c_.printer->findText(remembered);
    if (index < 0) index = c_.printer->findText(systemDefaultPrinterName());
    if (index < 0) index = 0;
    c_.printer->setCurrentIndex(index);
    targetDpi_ = labelTargetDpi(chosenPrinter());
    loadingControls_ = was;
}

void PrintEditorWindow::printerChosen() {
    targetDpi_ = labelTargetDpi(chosenPrinter());
    c_.surface->setTargetDpi(targetDpi_);
    refreshPreview();
    if (loadingControls_) return;
    dataIni_.write(kPrinterSection, kPrinterKey, c_.printer->currentText().toStdString());
}

QString PrintEditorWindow::chosenPrinter() const { return c_.printer->currentText(); }

LabelPageSettings PrintEditorWindow::pageSettings() const {
    return pageSettingsFromTexts(c_.labelWidth->text().toStdString(), c_.labelHeight->text().toStdString(),
                                 c_.offsetX->text().toStdString(), c_.offsetY->text().toStdString(),
                                 !c_.portrait->isChecked());
}

std::unique_ptr<LabelOutput> PrintEditorWindow::openOutput() {
    if (chosenPrinter() != QString::fromUtf8(kPdfPrinterChoice)) {
        return std::make_unique<LabelOutput>(chosenPrinter(), targetDpi_);
    }
    SaveFileRequest request;
    request.folder = pathToQString(files_.root());
    // A dated name, like the export's, so that one run does not propose the last run's file.
    request.fileName = toQString(safeFileName("标签" + chineseDateTimeText(currentLocalDateTime()))) +
                       QStringLiteral(".pdf");
    request.filterDescription = QStringLiteral("PDF 文件(*.pdf)");
    request.suffix = QStringLiteral("pdf");
    const std::optional<std::filesystem::path> file = SaveFileDialog::choose(this, request);
    if (!file) return nullptr;
    return std::make_unique<LabelOutput>(*file, targetDpi_);
}

void PrintEditorWindow::reportPdfWritten(const LabelOutput& output, const QString& title) {
    if (!output.isPdf() || output.printed() == 0) return;
    MessageBoxes::information(this, QStringLiteral("已打印 %1 张：%2").arg(output.printed()).arg(output.pdfName()), title);
}

void PrintEditorWindow::clearAfterPrint() {
    for (std::string_view name : clearAfterPrintOrder()) {
        QCheckBox* box = nullptr;
        QLineEdit* edit = nullptr;
        if (name == "价格") {
            box = c_.clearPrice, edit = c_.price;
        } else {
            const int n = leadingInt(name.substr(name.size() - 1)) - 1;
            if (n < 0 || n >= 5) continue;
            box = c_.clearNotes[n], edit = c_.notes[n];
        }
        if (box->isChecked()) edit->clear();  // its change updates the label
    }
}

bool PrintEditorWindow::sizeAndFieldsPrintable(const QString& title) {
    const QString problem = sizeProblem();
    if (!problem.isEmpty()) {
        MessageBoxes::information(this, problem + QStringLiteral("\r\n请改好标签尺寸再打印。"), title,
                                  MessageBoxes::Icon::Warning);
        return false;
    }
    if (!templateFieldsFound(layout_, data_)) {
        QStringList fields;
        for (const std::string& field : templateRowFields(layout_)) fields << toQString(field);
        MessageBoxes::information(this,
                                  QStringLiteral("模板【%1】用到的字段（%2）在当前结果中一个也没有，打印出来的标签会是空的。\r\n"
                                                 "请选择适合这个查询服务的模板，或在模板中改用结果表格里的列名。")
                                      .arg(c_.templates->currentText(), fields.join(QStringLiteral("、"))),
                                  title, MessageBoxes::Icon::Warning);
        return false;
    }
    return true;
}

bool PrintEditorWindow::printLabel() {
    ReportGate gate;  // the batch's reports wait while its dialogs are open
    const QString title = QStringLiteral("打印标签");
    if (!sizeAndFieldsPrintable(title)) return false;
    const LabelPrintPlan plan = printPlan();
    const std::vector<std::string> problems = labelProblems(plan, targetDpi_);
    if (!problems.empty()) {
        askPrintOthers(this, {RefusedLabel{0, problems}}, 0);
        return false;
    }
    std::unique_ptr<LabelOutput> output = openOutput();
    if (!output) return false;
    const bool ok = output->print(plan) && output->finish();
    if (!ok) {
        MessageBoxes::information(this, output->error(), title, MessageBoxes::Icon::Warning);
        return false;
    }
    clearAfterPrint();
    reportPdfWritten(*output, title);
    Q_EMIT printed(1);
    return true;
}

int PrintEditorWindow::printCheckedRows() {
    // The questions, the file dialog and the progress are modal over the editor and the main
    // window: between two labels only 取消 takes input, and the batch's reports (a batch may run
    // meanwhile) wait until the printing is over.
    ReportGate gate;
    const QString title = QStringLiteral("打印选中");
    const std::vector<int> rows = results_.read([](const ResultTable& table) {
        std::vector<int> done;
        for (int row = 1; row < table.rowCount(); ++row) {
            if (table.isChecked(row) && table.cellText(row, col::kStatus) == status::kDone) done.push_back(row);
        }
        return done;
    });
    if (rows.empty()) return 0;

    // Every label is checked first; the operator sees the refused ones before anything prints.
    std::vector<RefusedLabel> refused;
    std::vector<int> printable;
    for (int row : rows) {
        buildRowLabelData(row);
        if (row == rows.front() && !sizeAndFieldsPrintable(title)) return 0;
        std::vector<std::string> problems = labelProblems(printPlan(), targetDpi_);
        if (problems.empty()) {
            printable.push_back(row);
        } else {
            refused.push_back({row, std::move(problems)});
        }
    }
    if (!refused.empty() && !askPrintOthers(this, refused, static_cast<int>(printable.size()))) return 0;
    if (printable.empty()) return 0;
    std::unique_ptr<LabelOutput> output = openOutput();
    if (!output) return 0;

    QProgressDialog progress(QStringLiteral("正在打印标签…"), QStringLiteral("取消"), 0,
                             static_cast<int>(printable.size()), this);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::ApplicationModal);  // between two labels only 取消 takes input
    progress.setMinimumDuration(0);
    progress.setValue(0);
    bool failed = false;
    std::vector<RefusedLabel> lateRefused;
    for (std::size_t i = 0; i < printable.size(); ++i) {
        // The one place a loop lets events in: the progress is modal over every window, so only
        // its 取消 takes input, and the batch's reports are held by the gate above.
        QCoreApplication::processEvents();
        if (progress.wasCanceled()) break;
        buildRowLabelData(printable[i]);
        // A note cleared after the last label may change this one: it is checked again.
        const LabelPrintPlan plan = printPlan();
        if (std::vector<std::string> problems = labelProblems(plan, targetDpi_); !problems.empty()) {
            lateRefused.push_back({printable[i], std::move(problems)});
            continue;
        }
        if (!output->print(plan)) {
            failed = true;
            break;
        }
        clearAfterPrint();
        progress.setValue(static_cast<int>(i + 1));
    }
    progress.reset();
    if (failed || !output->finish()) {
        // Shown once; the labels after the failed one are not printed.
        MessageBoxes::information(this,
                                  output->error() + QStringLiteral("\r\n已打印 %1 张，其余标签没有打印。")
                                                        .arg(output->printed()),
                                  title, MessageBoxes::Icon::Warning);
        Q_EMIT printed(output->printed());
        return failed ? output->printed() : 0;
    }
    if (!lateRefused.empty()) askPrintOthers(this, lateRefused, 0);
    reportPdfWritten(*output, title);
    Q_EMIT printed(output->printed());
    return output->printed();
}

void PrintEditorWindow::shiftOffset(QLineEdit* box, int by) {
    box->setText(QString::number(leadingInt(box->text().toStdString()) + by));
}

}  // namespace tarvo
