#pragma once
// The one painting routine for labels: the designer's preview, PDF files and printers all
// draw a label through paintLabel, so what the operator sees is what prints. The preview is a
// picture painted at the printer's resolution (renderLabelImage) and only scaled for the screen.
//
// A label is painted from its plan (labels/label_print_job.h): positions in tenths of a
// millimetre become device dots at the device's resolution, texts are written with their
// top-left corner at their position in their font, and the codes are laid on whole dots with
// one module size (labelrender/code_drawing.h). A landscape plan is painted onto the turned
// page with its content turned a quarter clockwise, so nothing of the label is cut.
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "labelrender/code_drawing.h"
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
    // The designer and preview mark a code that would not print (empty, not encodable, too
    // big for its box) with a grey hatched box that no scanner reads. Never on a print.
    bool problemMarks = false;
};

// The painter's device resolution decides the size of a dot; its coordinates must be device
// dots (no scaling). White is never painted: the codes and texts go onto what is there.
void paintLabel(QPainter& painter, const LabelPrintPlan& plan, const LabelPaintOptions& options = {});

// The page of a plan as a white picture at dpi (turned for landscape), painted by paintLabel.
QImage renderLabelImage(const LabelPrintPlan& plan, int dpi, const LabelPaintOptions& options = {});

// A code's box in device dots at dpi (label coordinates, before any turn).
QRect codeBoxDots(const PlannedCode& code, double dpi);
// The geometry a code gets at dpi.
CodeGeometry plannedCodeGeometry(const PlannedCode& code, double dpi);
// One code alone at dpi on a transparent picture the size of its box, as the label shows it
// (with the problem mark when asked): the designer scales it into the box on the screen.
QImage renderCodeImage(const PlannedCode& code, int dpi, bool problemMarks);

// The font of an item (Windows names such as "微软雅黑" resolve through the substitutes of
// labelrender/fonts.h).
QFont labelFont(const LabelFont& font);

// The extent of an item's text in its font on a design surface of `dpi` dots per inch (96 for
// the designer), used to size the item's element.
QSize labelTextExtent(const LabelFont& font, const std::string& text, int dpi = 96);

// Tenths of a millimetre to dots at dpi, rounded to the nearest dot.
int tenthsToDots(int tenths, double dpi);

}  // namespace tarvo
