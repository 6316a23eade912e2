#pragma once
// Where printed labels go: an installed printer (each label its own job, one page the size of
// the label, at the printer's own resolution) or, for the choice "打印到PDF", one PDF file with
// a page per label. Both draw through the shared label painter. Choosing a printer here never
// touches the system's default printer: the name goes into each job.
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

#include "labels/label_print_job.h"

namespace tarvo {

class LabelPdfWriter;

inline constexpr const char* kPdfPrinterChoice = "打印到PDF";
// The resolution of the PDF pages' dot grid (that of common label printers).
inline constexpr int kPdfLabelDpi = 300;

// The resolution labels for that choice are laid out and printed at: a printer's own default
// resolution where the print service tells it (else kPdfLabelDpi), kPdfLabelDpi for PDF.
int labelTargetDpi(const QString& choice);

// The installed printers (the system's print service), in its order.
QStringList installedPrinterNames();
// The system's default printer; empty when there is none.
QString systemDefaultPrinterName();

class LabelOutput {
public:
    // Labels to the named printer, at dpi (labelTargetDpi).
    LabelOutput(QString printerName, int dpi);
    // Labels to a PDF file, written when finish() succeeds.
    LabelOutput(const std::filesystem::path& pdfFile, int dpi);
    ~LabelOutput();
    LabelOutput(const LabelOutput&) = delete;
    LabelOutput& operator=(const LabelOutput&) = delete;

    // One label; false with error() set when the printer or the file refused it.
    bool print(const LabelPrintPlan& plan);
    // Ends the output (writes the PDF file); false with error() set when that failed.
    bool finish();
    int printed() const { return printed_; }
    bool isPdf() const { return pdf_ != nullptr; }
    const QString& pdfName() const { return pdfName_; }
    // Dots per inch the labels are drawn at.
    int resolution() const { return resolution_; }
    const QString& error() const { return error_; }

private:
    QString printerName_;
    std::unique_ptr<LabelPdfWriter> pdf_;
    QString pdfName_;
    int printed_ = 0;
    int resolution_ = 0;
    QString error_;
};

}  // namespace tarvo
