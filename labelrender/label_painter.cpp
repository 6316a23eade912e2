#include "labelrender/label_painter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>

#include "labelrender/code_drawing.h"
#include "labels/barcode_image.h"

namespace tarvo {

namespace {

QString qText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

QRect codeRect(const PlannedCode& code, double dpiX, double dpiY, QPoint origin) {
    return {origin.x() + tenthsToDots(code.tenths.left, dpiX), origin.y() + tenthsToDots(code.tenths.top, dpiY),
            tenthsToDots(code.tenths.width, dpiX), tenthsToDots(code.tenths.height, dpiY)};
}

void drawMark(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(255, 0, 255));
    pen.setStyle(Qt::DashLine);
    pen.setWidth(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(-1, -1, 1, 1));
    painter.restore();
}

}  // namespace

int tenthsToDots(int tenths, double dpi) { return static_cast<int>(std::lround(tenths * dpi / 254.0)); }

QFont labelFont(const LabelFont& font) {
    QFont qfont(qText(font.name));
    qfont.setPointSize(font.size > 0 ? font.size : 1);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setStrikeOut(font.strikeout);
    return qfont;
}

QSize labelTextExtent(const LabelFont& font, const std::string& text, int dpi) {
    QImage device(1, 1, QImage::Format_Mono);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dotsPerMetre);
    device.setDotsPerMeterY(dotsPerMetre);
    const QFontMetrics metrics(labelFont(font), &device);
    return metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), kTextFlags, qText(text)).size();
}

void paintLabel(QPainter& painter, const LabelPrintPlan& plan, const LabelPaintOptions& options) {
    const QPaintDevice* device = painter.device();
    const double dpiX = device ? device->logicalDpiX() : 96;
    const double dpiY = device ? device->logicalDpiY() : 96;
    const QPoint origin = options.origin;
    painter.save();

    if (options.outline) {
        QPen pen(Qt::gray);
        pen.setWidth(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(origin.x(), origin.y(), tenthsToDots(plan.paperWidth, dpiX) - 1,
                               tenthsToDots(plan.paperHeight, dpiY) - 1));
    }
    if (plan.qr) {
        const QRect rect = codeRect(*plan.qr, dpiX, dpiY, origin);
        drawSymbolModules(painter, makeQrModules(plan.qr->text), rect);
        if (options.selectedCode == LabelPaintOptions::Code::Qr) drawMark(painter, rect);
    }
    if (plan.barcode) {
        const QRect rect = codeRect(*plan.barcode, dpiX, dpiY, origin);
        drawSymbolModules(painter, makeBarcodeModules(plan.barcode->text), rect);
        if (options.selectedCode == LabelPaintOptions::Code::Barcode) drawMark(painter, rect);
    }

    painter.setPen(Qt::black);
    for (const PlannedText& text : plan.texts) {
        const QPointF at(origin.x() + text.x * dpiX / 254.0, origin.y() + text.y * dpiY / 254.0);
        painter.save();
        painter.setFont(labelFont(text.font));
        painter.translate(at);
        // The angle turns the text counter-clockwise about its top-left corner.
        if (text.font.angle != 0) painter.rotate(-text.font.angle / 10.0);
        QRectF bounds;
        painter.drawText(QRectF(0, 0, 1 << 20, 1 << 20), kTextFlags, qText(text.text), &bounds);
        if (static_cast<int>(text.item) == options.selectedItem) drawMark(painter, bounds);
        painter.restore();
    }
    painter.restore();
}

}  // namespace tarvo
