/*
 * Turns a run of label plans into one PDF, page by page. The first addLabel opens the output,
 * creates the PDF writer and starts the painter; later calls only set a new page layout and add a
 * page before painting. The first failure is kept in error_ and stops every later addLabel and
 * finish. finish ends the painter and commits the file, while destroying the writer before that
 * drops what was written.
 */
#include "labelrender/label_pdf.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "core/path_text.h"
#include "labelrender/label_painter.h"

namespace tarvo {

// The declaration order matters: members are destroyed in reverse, so the painter goes before the
// writer it paints on, and the writer before the file it writes to.
struct LabelPdfWriter::Parts {
    QSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
};

// Plan sizes are tenths of a millimetre, so 400 × 300 gives a 40 × 30 mm page, or 30 × 40 mm in
// landscape. The orientation stays Portrait because the swap is already done here; Landscape would
// turn the page a second time.
QPageLayout labelPageLayout(const LabelPrintPlan& plan) {
    const QSizeF paper(plan.paperWidth / 10.0, plan.paperHeight / 10.0);
    const QSizeF page = plan.landscape ? paper.transposed() : paper;
    return QPageLayout(QPageSize(page, QPageSize::Millimeter, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

LabelPdfWriter::LabelPdfWriter(std::filesystem::path file, int dpi) : file_(std::move(file)), dpi_(dpi) {}

LabelPdfWriter::~LabelPdfWriter() {
    if (parts_) {
        if (parts_->painter.isActive()) parts_->painter.end();
        parts_->file.cancelWriting();
    }
}

bool LabelPdfWriter::addLabel(const LabelPrintPlan& plan) {
    if (!error_.empty()) return false;
    if (plan.paperWidth <= 0 || plan.paperHeight <= 0) {
        error_ = "the label size must be at least 1 × 1 mm";
        return false;
    }
    const QPageLayout layout = labelPageLayout(plan);
    if (!parts_) {
        parts_ = std::make_unique<Parts>();
        parts_->file.setFileName(QString::fromStdString(pathToUtf8(file_)));
        if (!parts_->file.open(QIODevice::WriteOnly)) {
            error_ = "cannot write " + pathToUtf8(file_) + ": " + parts_->file.errorString().toStdString();
            return false;
        }
        parts_->writer = std::make_unique<QPdfWriter>(&parts_->file);
        parts_->writer->setResolution(dpi_);
        parts_->writer->setCreator(QStringLiteral("Tarvo查询"));
        // The layout must be set before the painter begins, because begin opens the first page
        // with it. Likewise, in the other branch it is set before newPage, so that each page gets
        // its own label's size.
        parts_->writer->setPageLayout(layout);
        if (!parts_->painter.begin(parts_->writer.get())) {
            error_ = "cannot start the PDF file " + pathToUtf8(file_);
            return false;
        }
    } else {
        parts_->writer->setPageLayout(layout);
        if (!parts_->writer->newPage()) {
            error_ = "cannot add a page to " + pathToUtf8(file_);
            return false;
        }
    }
    paintLabel(parts_->painter, plan);
    ++pages_;
    return true;
}

bool LabelPdfWriter::finish() {
    if (!error_.empty()) return false;
    if (!parts_) {
        error_ = "no label to write";
        return false;
    }
    // Ending the painter completes the PDF's closing data, so it has to come before the commit.
    parts_->painter.end();
    if (!parts_->file.commit()) {
        error_ = "cannot write " + pathToUtf8(file_) + ": " + parts_->file.errorString().toStdString();
        parts_.reset();
        return false;
    }
    parts_.reset();
    return true;
}

}  // namespace tarvo
