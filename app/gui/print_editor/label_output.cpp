#include "app/gui/print_editor/label_output.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "labelrender/label_painter.h"
#include "labelrender/label_pdf.h"
#include "platform/print_service.h"
#include "platform/qt_text.h"

namespace tarvo {

int labelTargetDpi(const QString& choice) {
    if (choice == QString::fromUtf8(kPdfPrinterChoice) || choice.isEmpty()) return kPdfLabelDpi;
    const int dpi = printerDefaultResolution(choice);
    return dpi > 0 ? dpi : kPdfLabelDpi;
}

QStringList installedPrinterNames() { return QPrinterInfo::availablePrinterNames(); }

QString systemDefaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

LabelOutput::LabelOutput(QString printerName, int dpi) : printerName_(std::move(printerName)), resolution_(dpi) {}

LabelOutput::LabelOutput(const std::filesystem::path& pdfFile, int dpi)
    : pdf_(std::make_unique<LabelPdfWriter>(pdfFile, dpi)), pdfName_(pathToQString(pdfFile)), resolution_(dpi) {}

LabelOutput::~LabelOutput() = default;

bool LabelOutput::print(const LabelPrintPlan& plan) {
    if (!error_.isEmpty()) return false;
    if (pdf_) {
        if (!pdf_->addLabel(plan)) {
            error_ = QStringLiteral("标签没有写入PDF文件：") + toQString(pdf_->error());
            return false;
        }
        ++printed_;
        return true;
    }
    if (plan.paperWidth <= 0 || plan.paperHeight <= 0) {
        error_ = QStringLiteral("标签尺寸至少要 1 × 1 毫米，请检查标签宽度和高度。");
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName_);
    // Qt falls back to the default printer when the named one is gone: never print there.
    if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat ||
        printer.printerName() != printerName_) {
        error_ = QStringLiteral("找不到打印机【%1】，请在打印机列表中重新选择。").arg(printerName_);
        return false;
    }
    // The resolution the label was checked and laid out for, so that the codes' modules land
    // on whole dots of the printer.
    printer.setResolution(resolution_);
    printer.setDocName(QStringLiteral("Tarvo查询 标签"));
    printer.setFullPage(true);
    printer.setPageLayout(labelPageLayout(plan));
    QPainter painter;
    if (!painter.begin(&printer)) {
        error_ = QStringLiteral("打印机【%1】无法开始打印（打印机状态：出错）。请检查打印机是否连接、是否缺纸。")
                     .arg(printerName_);
        return false;
    }
    paintLabel(painter, plan);
    painter.end();  // hands the job to the print service
    // Qt keeps no answer of the print service (CUPS); its own message is read right after.
    const QString serviceError = lastPrintServiceError();
    if (!serviceError.isEmpty()) {
        error_ = QStringLiteral("打印机【%1】没有接收这张标签，打印服务说：%2\r\n请检查打印机后再打印。")
                     .arg(printerName_, serviceError);
        return false;
    }
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
        error_ = QStringLiteral("打印机【%1】打印出错，标签可能没有打印。请检查打印机后再打印。").arg(printerName_);
        return false;
    }
    ++printed_;
    return true;
}

bool LabelOutput::finish() {
    if (!error_.isEmpty()) return false;
    if (pdf_ && printed_ > 0 && !pdf_->finish()) {
        error_ = QStringLiteral("PDF文件【%1】没有写成：").arg(pdfName_) + toQString(pdf_->error());
        return false;
    }
    return true;
}

}  // namespace tarvo
