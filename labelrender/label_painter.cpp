/*
 * Paints a planned label, or one of its codes, on any Qt paint device. Plan positions are tenths
 * of a millimetre in unturned label coordinates; they become dots at the target resolution, and
 * the caller's origin is added last. Codes keep to whole dots, while texts may start between dots.
 * The image functions prepare a white image of the right size and resolution and hand it to the
 * same painting code that serves other devices.
 */
#include "labelrender/label_painter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>

#include "labelrender/code_drawing.h"

namespace tarvo {

namespace {

QString qText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Measuring and painting share these flags; different ones would make the label check judge
// another layout than the one drawn.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

void drawMark(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(255, 0, 255));
    pen.setStyle(Qt::DashLine);
    // Width 0 is a cosmetic pen: the line stays one dot wide under any transform.
    pen.setWidth(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(-1, -1, 1, 1));
    painter.restore();
}

QString problemText(const PlannedCode& code, const CodeGeometry& g) {
    const bool qr = code.kind == CodeKind::Qr;
    if (code.modules.empty()) {
        return code.text.empty() || g.fit == CodeFit::Empty ? QStringLiteral("内容为空") : QStringLiteral("无法编码");
    }
    return g.fit == CodeFit::TooLow ? QStringLiteral("框太矮") : (qr ? QStringLiteral("框太小") : QStringLiteral("框太窄"));
}

// A grey hatched box with a word of why: clearly no code, never anything a scanner reads.
void drawProblemMark(QPainter& painter, const QRect& box, const QString& why) {
    if (box.width() <= 0 || box.height() <= 0) return;
    painter.save();
    painter.setPen(QPen(QColor(160, 160, 160), 0));
    painter.setBrush(QBrush(QColor(200, 200, 200), Qt::BDiagPattern));
    // An outline drawn with a thin pen covers one dot more than the rectangle's size, hence the
    // one less to stay inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    // The word scales with the box: 60 by 60 dots give min(20, 10) = 10 pixels, and 6 is the floor
    // for tiny boxes.
    font.setPixelSize(std::max(6, std::min(box.height() / 3, box.width() / 6)));
    painter.setFont(font);
    painter.setPen(QColor(120, 120, 120));
    painter.drawText(box, Qt::AlignCenter, why);
    painter.restore();
}

// The geometry is worked out at the label's own position and shifted afterwards by a whole-dot
// origin, so the origin cannot change the module size or the fit. Without marks, a code that does
// not fit leaves its place blank.
void paintCode(QPainter& painter, const PlannedCode& code, double dpi, QPoint origin, bool marks) {
    CodeGeometry g = plannedCodeGeometry(code, dpi);
    const QRect box = codeBoxDots(code, dpi).translated(origin);
    if (g.fits()) {
        g.symbol.translate(origin);
        g.textLine.translate(origin);
        drawSymbolModules(painter, code.modules, g);
    } else if (marks) {
        drawProblemMark(painter, box, problemText(code, g));
    }
}

}  // namespace

// 254 tenths of a millimetre are one inch, so 500 tenths at 203 dpi give 400 dots.
int tenthsToDots(int tenths, double dpi) { return static_cast<int>(std::lround(tenths * dpi / 254.0)); }

// Width and height are rounded by themselves, not as the difference of two rounded edges, so
// moving a code never changes its size in dots.
QRect codeBoxDots(const PlannedCode& code, double dpi) {
    return {tenthsToDots(code.tenths.left, dpi), tenthsToDots(code.tenths.top, dpi),
            tenthsToDots(code.tenths.width, dpi), tenthsToDots(code.tenths.height, dpi)};
}

CodeGeometry plannedCodeGeometry(const PlannedCode& code, double dpi) {
    return codeGeometry(code.modules, codeBoxDots(code, dpi), dpi, code.showText);
}

// The negated box corner as origin brings the code's box to the image's top-left corner. At least
// one dot each way is kept, because a QImage with a zero side is null and cannot be painted on.
QImage renderCodeImage(const PlannedCode& code, int dpi, bool problemMarks) {
    const QRect box = codeBoxDots(code, dpi);
    QImage image(std::max(1, box.width()), std::max(1, box.height()), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintCode(painter, code, dpi, -box.topLeft(), problemMarks);
    return image;
}

QFont labelFont(const LabelFont& font) {
    QFont qfont(qText(font.name));
    // Qt accepts only point sizes above zero.
    qfont.setPointSize(font.size > 0 ? font.size : 1);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setStrikeOut(font.strikeout);
    return qfont;
}

// The one-dot image serves only to carry the resolution, which turns point sizes into dots. The
// huge layout rectangle keeps long texts from wrapping, as in paintLabel.
QSize labelTextExtent(const LabelFont& font, const std::string& text, int dpi) {
    QImage device(1, 1, QImage::Format_Mono);
    // 203 dpi is stored as 7992 dots per metre, which Qt rounds back to 203 when it works out the
    // logical resolution.
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dotsPerMetre);
    device.setDotsPerMeterY(dotsPerMetre);
    const QFontMetrics metrics(labelFont(font), &device);
    return metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), kTextFlags, qText(text)).size();
}

// The resolution comes from the painter's device, so an image needs its dots per metre set before
// it gets here. The painter's state is restored at the end.
void paintLabel(QPainter& painter, const LabelPrintPlan& plan, const LabelPaintOptions& options) {
    const QPaintDevice* device = painter.device();
    const double dpiX = device ? device->logicalDpiX() : 96;
    const double dpiY = device ? device->logicalDpiY() : 96;
    // Codes use the horizontal resolution in both directions, which keeps their modules square in
    // dots.
    const double dpi = dpiX;
    QPoint origin = options.origin;
    painter.save();
    if (plan.landscape) {
        // The turned page is the label's height wide: the label's top edge runs down its right
        // side. A quarter turn about whole dots keeps every module on whole dots.
        painter.translate(origin.x() + tenthsToDots(plan.paperHeight, dpiX), origin.y());
        // After the shift and the clockwise turn, label point (x, y) lands at (height - y, x). A
        // label of 500 by 300 dots has its top-left corner at (300, 0) and its top-right corner at
        // (300, 500) on the page.
        painter.rotate(90);
        // The translation already holds the origin; keeping it would add it twice.
        origin = QPoint(0, 0);
    }

    if (options.outline) {
        QPen pen(Qt::gray);
        pen.setWidth(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(origin.x(), origin.y(), tenthsToDots(plan.paperWidth, dpiX) - 1,
                               tenthsToDots(plan.paperHeight, dpiY) - 1));
    }
    // Codes come before the texts, so a text that overlaps a code is drawn over it.
    for (const std::optional<PlannedCode>* code : {&plan.qr, &plan.barcode}) {
        if (!*code) continue;
        paintCode(painter, **code, dpi, origin, options.problemMarks);
        const bool selected = (**code).kind == CodeKind::Qr ? options.selectedCode == LabelPaintOptions::Code::Qr
                                                            : options.selectedCode == LabelPaintOptions::Code::Barcode;
        // The mark surrounds the code's whole box, not the centred symbol, so it also shows for a
        // code that does not fit.
        if (selected) drawMark(painter, codeBoxDots(**code, dpi).translated(origin));
    }

    // The outline may have left a grey pen, and texts take their colour from the pen.
    painter.setPen(Qt::black);
    for (const PlannedText& text : plan.texts) {
        const QPointF at(origin.x() + text.x * dpiX / 254.0, origin.y() + text.y * dpiY / 254.0);
        painter.save();
        painter.setFont(labelFont(text.font));
        // Moving to the text's corner before rotating makes that corner the pivot.
        painter.translate(at);
        // The angle turns the text counter-clockwise about its top-left corner.
        if (text.font.angle != 0) painter.rotate(-text.font.angle / 10.0);
        QRectF bounds;
        painter.drawText(QRectF(0, 0, 1 << 20, 1 << 20), kTextFlags, qText(text.text), &bounds);
        // bounds is in the text's own turned coordinates, so the mark has to be drawn before the
        // restore to turn with the text.
        if (static_cast<int>(text.item) == options.selectedItem) drawMark(painter, bounds);
        painter.restore();
    }
    painter.restore();
}

QImage renderLabelImage(const LabelPrintPlan& plan, int dpi, const LabelPaintOptions& options) {
    int width = std::max(1, tenthsToDots(plan.paperWidth, dpi));
    int height = std::max(1, tenthsToDots(plan.paperHeight, dpi));
    // paintLabel turns a landscape label, so the image takes the turned page's shape: 500 by 300
    // dots become 300 by 500.
    if (plan.landscape) std::swap(width, height);
    QImage image(width, height, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintLabel(painter, plan, options);
    return image;
}

}  // namespace tarvo
