#pragma once
// Labels to a PDF file, one page per label, each page the size of its label, drawn by
// paintLabel at a printer's resolution (203 or 300 dpi for label printers). The file is
// written beside its target and renamed over it only when every page was drawn.
#include <QPageLayout>

#include <filesystem>
#include <memory>
#include <string>

#include "labels/label_print_job.h"

namespace tarvo {

// The page of a plan: the paper in whole millimetres, no margins; landscape turns the paper
// (its width and height swap), as a printer driver does.
QPageLayout labelPageLayout(const LabelPrintPlan& plan);

class LabelPdfWriter {
public:
    LabelPdfWriter(std::filesystem::path file, int dpi);
    ~LabelPdfWriter();  // a writer that was not finished leaves no file behind
    LabelPdfWriter(const LabelPdfWriter&) = delete;
    LabelPdfWriter& operator=(const LabelPdfWriter&) = delete;

    // Adds one page; false (with error()) when the file cannot be written.
    bool addLabel(const LabelPrintPlan& plan);
    // Writes the file; false (with error()) when it cannot be written or holds no page.
    bool finish();
    int pageCount() const { return pages_; }
    const std::string& error() const { return error_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::filesystem::path file_;
    int dpi_;
    int pages_ = 0;
    std::string error_;
};

}  // namespace tarvo
