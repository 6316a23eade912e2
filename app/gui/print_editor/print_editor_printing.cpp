// The print editor's printing: the printer choice (remembered in data.ini, never made the
// system's default), one label ("打印标签") and the checked finished rows ("打印选中").
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>


#include "app/gui/print_editor/label_output.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "core/leading_number.h"
#include "platform/message_boxes.h"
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
    loadingControls_ = was;
}

void PrintEditorWindow::printerChosen() {
    if (loadingControls_) return;
    dataIni_.write(kPrinterSection, kPrinterKey, c_.printer->currentText().toStdString());
}

QString PrintEditorWindow::chosenPrinter() const { return c_.printer->currentText(); }

LabelPageSettings PrintEditorWindow::pageSettings() const {
    return pageSettingsFromTexts(c_.labelWidth->text().toStdString(), c_.labelHeight->text().toStdString(),
                                 c_.offsetX->text().toStdString(), c_.offsetY->text().toStdString(),
                                 !c_.portrait->isChecked());
}

std::unique_ptr<LabelOutput> PrintEditorWindow::openOutput(const QString& fileName) {
    if (chosenPrinter() != QString::fromUtf8(kPdfPrinterChoice)) return std::make_unique<LabelOutput>(chosenPrinter());
    SaveFileRequest request;
    request.folder = pathToQString(files_.root());
    request.fileName = fileName;
    request.filterDescription = QStringLiteral("PDF 文件(*.pdf)");
    request.suffix = QStringLiteral("pdf");
    const std::optional<std::filesystem::path> file = SaveFileDialog::choose(this, request);
    if (!file) return nullptr;
    return std::make_unique<LabelOutput>(*file, kPdfLabelDpi);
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

bool PrintEditorWindow::printLabel() {
    std::unique_ptr<LabelOutput> output = openOutput(QStringLiteral("标签.pdf"));
    if (!output) return false;
    const bool ok = output->print(currentPlan(pageSettings(), PlaceholderTexts::Skip)) && output->finish();
    if (!ok) {
        MessageBoxes::information(this, output->error(), QStringLiteral("打印标签"), MessageBoxes::Icon::Warning);
        return false;
    }
    clearAfterPrint();
    Q_EMIT printed(1);
    return true;
}

int PrintEditorWindow::printCheckedRows() {
    const std::vector<int> rows = results_.read([](const ResultTable& table) {
        std::vector<int> done;
        for (int row = 1; row < table.rowCount(); ++row) {
            if (table.isChecked(row) && table.cellText(row, col::kStatus) == status::kDone) done.push_back(row);
        }
        return done;
    });
    if (rows.empty()) return 0;
    std::unique_ptr<LabelOutput> output = openOutput(QStringLiteral("标签.pdf"));
    if (!output) return 0;

    QProgressDialog progress(QStringLiteral("正在打印标签…"), QStringLiteral("取消"), 0,
                             static_cast<int>(rows.size()), this);
    progress.setWindowTitle(QStringLiteral("打印选中"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    bool failed = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCoreApplication::processEvents();
        if (progress.wasCanceled()) break;
        buildRowLabelData(rows[i]);
        if (!output->print(currentPlan(pageSettings(), PlaceholderTexts::Skip))) {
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
                                  QStringLiteral("打印选中"), MessageBoxes::Icon::Warning);
        Q_EMIT printed(output->printed());
        return failed ? output->printed() : 0;
    }
    Q_EMIT printed(output->printed());
    return output->printed();
}

void PrintEditorWindow::shiftOffset(QLineEdit* box, int by) {
    box->setText(QString::number(leadingInt(box->text().toStdString()) + by));
}

}  // namespace tarvo
