#pragma once
// The one painting routine for labels: the designer's preview, PDF files and printers all
// draw a label through paintLabel, so what the operator sees is what prints.
//
// A label is painted from its plan (labels/label_print_job.h): positions in tenths of a
// millimetre become device dots at the device's resolution, texts are written with their
// top-left corner at their position in their font, and the codes are laid on whole dots.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "labels/label_print_job.h"

class QPainter;

namespace tarvo {

struct LabelPaintOptions {
    // Where the label's top-left corner lies, in device dots of the painter.
    QPoint origin{0, 0};
    // Designer marks: a dashed frame around the selected text (index into the plan's items)
    // or code, and the label's outline.
    int selectedItem = -1;
    enum class Code { None, Barcode, Qr } selectedCode = Code::None;
    bool outline = false;
};

// The painter's device resolution decides the size of a dot; its coordinates must be device
// dots (no scaling). White is never painted: the codes and texts go onto what is there.
void paintLabel(QPainter& painter, const LabelPrintPlan& plan, const LabelPaintOptions& options = {});

// The font of an item (Windows names such as "微软雅黑" resolve through the substitutes of
// labelrender/fonts.h).
QFont labelFont(const LabelFont& font);

// The extent of an item's text in its font on a design surface of `dpi` dots per inch (96 for
// the designer), used to size the item's element.
QSize labelTextExtent(const LabelFont& font, const std::string& text, int dpi = 96);

// Tenths of a millimetre to dots at dpi, rounded to the nearest dot.
int tenthsToDots(int tenths, double dpi);

}  // namespace tarvo
