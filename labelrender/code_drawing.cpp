#include "labelrender/code_drawing.h"

#include <QPainter>

#include <algorithm>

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
    for (const SymbolModules::Rect& r : modules.rects) {
        if (modules.linear) {
            painter.fillRect(QRect(left + r.x * moduleX, top, r.width * moduleX, symbolHeight), Qt::black);
        } else {
            painter.fillRect(QRect(left + r.x * moduleX, top + r.y * moduleY, r.width * moduleX, r.height * moduleY),
                             Qt::black);
        }
    }
    painter.restore();
}

}  // namespace tarvo
