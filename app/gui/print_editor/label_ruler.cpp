/*
 * Paints a millimetre scale along one edge of the design surface. setZoom stores the factor and
 * fixes the widget's length from it, and paintEvent places ticks and numbers with the same factor.
 * Only positions are scaled: the thickness, tick lengths and digits keep their pixel size at any
 * zoom.
 */
#include "app/gui/print_editor/label_ruler.h"

#include <QPainter>

#include "labels/label_layout.h"

namespace tarvo {

namespace {
constexpr int kHalf = kRulerThickness / 2;
constexpr int kShortTick = kRulerThickness / 3;
}  // namespace

LabelRuler::LabelRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    setObjectName(orientation_ == Qt::Horizontal ? QStringLiteral("画板_上标尺") : QStringLiteral("画板_左标尺"));
    setZoom(1);
    setAutoFillBackground(true);
}

void LabelRuler::setZoom(double zoom) {
    zoom_ = zoom;
    // The 20 extra pixels leave room for the last number, which reaches past its tick; they shrink
    // with the zoom, to 10 at 0.5.
    const int length = static_cast<int>((tickPosition(kRulerMillimetres) + 20) * zoom_);
    if (orientation_ == Qt::Horizontal) {
        setFixedSize(length, kRulerThickness);
    } else {
        setFixedSize(kRulerThickness, length);
    }
    update();
}

int LabelRuler::tickPosition(int millimetres) { return static_cast<int>(millimetres * kPixelsPerMm); }

void LabelRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(240, 240, 240));
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const bool horizontal = orientation_ == Qt::Horizontal;
    // The ruler's origin lines up with the surface's origin (the window places them so).
    const int offset = 0;
    const auto writeNumber = [&](const QString& text, double along) {
        if (horizontal) {
            painter.drawText(QPointF(along + offset, 10), text);
        } else {
            painter.save();
            painter.translate(kHalf - 2, along + offset);
            painter.rotate(90);  // the left ruler's numbers run downwards
            painter.drawText(QPointF(0, 0), text);
            painter.restore();
        }
    };
    writeNumber(QStringLiteral("0"), -2);
    // Zoomed out, numbers every 10 mm would run into each other: then every 20 or 50 mm.
    const int numberEvery = zoom_ >= 0.75 ? 10 : zoom_ >= 0.4 ? 20 : 50;
    for (int i = 1; i <= kRulerMillimetres; ++i) {
        if (i % 5 != 0) continue;
        // Computed from i instead of added up, so truncation never shifts a tick by a whole pixel.
        // Of the 24 pixels across, i = 10 draws from 12 and i = 5 from 16.
        const int x = static_cast<int>(i * kPixelsPerMm * zoom_) + offset;
        const int from = i % 10 == 0 ? kHalf : kRulerThickness - kShortTick;
        if (horizontal) {
            painter.drawLine(x, from, x, kRulerThickness);
        } else {
            painter.drawLine(from, x, kRulerThickness, x);
        }
        // At zoom 0.5 numberEvery is 20, so 30 keeps its long tick but gets no number.
        if (i % numberEvery == 0) {
            const QString number = QString::number(i);
            // Steps back about half the text's width to centre it: 7.5 pixels for "100".
            writeNumber(number, static_cast<int>(i * kPixelsPerMm * zoom_) - 2.5 * number.size());
        }
    }
}

}  // namespace tarvo
