#include "labelrender/code_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvo {

int dotsPerModule(int modules, int dots) { return modules <= 0 ? 1 : std::max(1, dots / modules); }

void drawSymbolModules(QPainter& painter, const SymbolModules& modules, const QRect& target) {
    if (modules.empty() || modules.width <= 0) return;
    int moduleX = dotsPerModule(modules.width, target.width());
    int moduleY = moduleX;
    if (!modules.linear) moduleX = moduleY = dotsPerModule(modules.width, std::min(target.width(), target.height()));
    const int symbolWidth = modules.width * moduleX;
    const int symbolHeight = modules.linear ? target.height() : modules.height * moduleY;
    const int left = target.left() + (target.width() - symbolWidth) / 2;
    const int top = target.top() + (target.height() - symbolHeight) / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // A linear symbol's bars and text line share the rectangle's height as in zint's picture.
    const double unitY = modules.linear && modules.height > 0 ? static_cast<double>(target.height()) / modules.height : 0;
    const bool hasText = modules.linear && !modules.text.empty() && modules.barHeight > 0;
    const int barHeight = hasText ? static_cast<int>(std::lround(modules.barHeight * unitY)) : symbolHeight;
    for (const SymbolModules::Rect& r : modules.rects) {
        if (modules.linear) {
            painter.fillRect(QRect(left + r.x * moduleX, top, r.width * moduleX, barHeight), Qt::black);
        } else {
            painter.fillRect(QRect(left + r.x * moduleX, top + r.y * moduleY, r.width * moduleX, r.height * moduleY),
                             Qt::black);
        }
    }
    if (hasText && modules.textSize * unitY >= 1) {
        QFont font = painter.font();
        font.setFamily(QStringLiteral("Helvetica"));
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(modules.textSize * unitY))));
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString text = QString::fromUtf8(modules.text.data(), static_cast<qsizetype>(modules.text.size()));
        const double centre = left + modules.textX * moduleX;
        const double baseline = top + modules.textBaseline * unitY;
        const double width = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(QPointF(centre - width / 2, baseline), text);
    }
    painter.restore();
}

}  // namespace tarvo
