/*
 * Turns a symbol's modules and a box into whole-dot positions, then paints them. codeGeometry does
 * all the measuring and settles whether the symbol fits; drawSymbolModules only follows the
 * result, so the same geometry can serve for checking and for painting. Both work in device dots,
 * with the box and the painter in the same coordinates.
 */
#include "labelrender/code_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvo {

// Integer division rounds down, so the symbol never exceeds its space: 95 modules in 300 dots get
// 3 dots each and use 285.
int dotsPerModule(int modules, int dots) { return modules <= 0 || dots <= 0 ? 0 : dots / modules; }

// The tiny subtraction keeps a product that floating point leaves just above a whole number from
// gaining a dot. At 203 dpi, 2 mm is 15.98 dots and becomes 16; 0.3 mm is 2.4 and becomes 3.
int mmToDotsCeil(double mm, double dpi) { return static_cast<int>(std::ceil(mm * dpi / 25.4 - 1e-9)); }

// The needed size is filled in before the fit is tested, so a caller can name the smallest box
// even when the symbol is refused. Symbols without modules keep the default Empty fit and zero
// sizes.
CodeGeometry codeGeometry(const SymbolModules& modules, const QRect& box, double dpi, bool showText) {
    CodeGeometry g;
    if (modules.empty() || modules.width <= 0) return g;
    if (modules.linear) {
        g.textPixels = showText ? mmToDotsCeil(kCodeTextHeightMm, dpi) : 0;
        const int gap = showText ? mmToDotsCeil(kCodeTextGapMm, dpi) : 0;
        const int minBars = mmToDotsCeil(kMinBarHeightMm, dpi);
        g.neededWidth = modules.width * kMinDotsPerModule;
        // With the text line at 203 dpi this is 16 + 3 + 16 = 35 dots.
        g.neededHeight = minBars + gap + g.textPixels;
        g.moduleDots = dotsPerModule(modules.width, box.width());
        if (g.moduleDots < kMinDotsPerModule) {
            g.fit = CodeFit::TooNarrow;
            return g;
        }
        if (box.height() < g.neededHeight) {
            g.fit = CodeFit::TooLow;
            return g;
        }
        const int width = modules.width * g.moduleDots;
        // The symbol takes the full box height, text line included. Spare width is halved in whole
        // dots: 15 spare dots leave 7 on the left and 8 on the right.
        g.symbol = QRect(box.left() + (box.width() - width) / 2, box.top(), width, box.height());
        g.barHeight = box.height() - (showText ? gap + g.textPixels : 0);
        if (showText) g.textLine = QRect(g.symbol.left(), box.top() + g.barHeight + gap, width, g.textPixels);
    } else {
        // A two-dimensional symbol is limited by the shorter side, so TooNarrow stands for either
        // direction here. With 25 modules in a box of 120 by 100 dots, a module gets 4 dots and
        // the symbol starts 10 dots from the left.
        const int side = std::min(box.width(), box.height());
        g.neededWidth = g.neededHeight = std::max(modules.width, modules.height) * kMinDotsPerModule;
        g.moduleDots = dotsPerModule(std::max(modules.width, modules.height), side);
        if (g.moduleDots < kMinDotsPerModule) {
            g.fit = CodeFit::TooNarrow;
            return g;
        }
        const int w = modules.width * g.moduleDots;
        const int h = modules.height * g.moduleDots;
        g.symbol = QRect(box.left() + (box.width() - w) / 2, box.top() + (box.height() - h) / 2, w, h);
    }
    g.fit = CodeFit::Fits;
    return g;
}

void drawSymbolModules(QPainter& painter, const SymbolModules& modules, const CodeGeometry& g) {
    if (!g.fits()) return;
    const int m = g.moduleDots;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const SymbolModules::Rect& r : modules.rects) {
        if (modules.linear) {
            // Bars take their height from the geometry, not from the rectangle, which leaves the
            // text line clear below them.
            painter.fillRect(QRect(g.symbol.left() + r.x * m, g.symbol.top(), r.width * m, g.barHeight), Qt::black);
        } else {
            painter.fillRect(QRect(g.symbol.left() + r.x * m, g.symbol.top() + r.y * m, r.width * m, r.height * m),
                             Qt::black);
        }
    }
    if (!g.textLine.isEmpty() && !modules.text.empty()) {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        // Cap height about 0.7 of the pixel size: the digits stand kCodeTextHeightMm high.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(g.textPixels / 0.72))));
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString text = QString::fromUtf8(modules.text.data(), static_cast<qsizetype>(modules.text.size()));
        const QFontMetrics metrics(font, painter.device());
        const int width = metrics.horizontalAdvance(text);
        // A text wider than the bars gives a negative offset and sticks out equally on both sides.
        const int x = g.textLine.left() + (g.textLine.width() - width) / 2;
        // drawText takes the baseline, and QRect::bottom() is the last row inside the rectangle,
        // so one more row makes the digits stand on its lower edge.
        painter.drawText(QPoint(x, g.textLine.bottom() + 1), text);
    }
    painter.restore();
}

}  // namespace tarvo
