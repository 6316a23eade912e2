/*
 * Paints small pictures from vector shapes onto transparent pixmaps. A switch hands a fresh
 * painter to one drawing helper per service icon, while the footer picture is painted on its own.
 * Coordinates are fixed pixel positions, so a larger kServiceIconSize would leave empty space
 * instead of enlarging the drawing. Helpers may leave pen and brush changed because a painter
 * serves one picture, and later shapes cover earlier ones. Nothing is cached: each call paints
 * again.
 */
#include "app/gui/main/service_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace tarvo {

namespace {

const QColor kSprigGreen(46, 150, 60);
const QColor kHourglassPink(236, 104, 164);
const QColor kFlameRed(222, 38, 28);
const QColor kFlameCore(255, 170, 40);
const QColor kPadlockGreen(40, 160, 70);
const QColor kAppleDark(52, 52, 58);
const QColor kMapleOrange(240, 120, 24);
const QColor kClockPink(232, 92, 150);
const QColor kCrownGold(222, 172, 20);
const QColor kQuestionBlack(0, 0, 0);

void drawSprig(QPainter& p) {
    // darker(120) divides the colour's HSV value by 1.2, here from 150 to 125, so the outline
    // follows when the base colour is changed.
    p.setPen(QPen(kSprigGreen.darker(120), 1.4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stem(QPointF(4.0, 15.0));
    stem.cubicTo(QPointF(6.0, 10.0), QPointF(8.0, 6.0), QPointF(12.5, 1.5));
    // The curve stays a thin line because a fresh painter has no brush; with one set, the open
    // path would be filled.
    p.drawPath(stem);
    p.setPen(Qt::NoPen);
    p.setBrush(kSprigGreen);
    // Each entry is a leaf's centre and its turn in degrees, positive being clockwise on screen.
    // The ellipse is centred on the origin, so it turns about its own middle, and save/restore
    // keeps one leaf's shift from adding to the next.
    const struct { double x, y, angle; } leaves[] = {{4.0, 9.5, -30}, {10.5, 8.5, 35}, {7.5, 4.5, -40}, {12.5, 4.0, 20}};
    for (const auto& leaf : leaves) {
        p.save();
        p.translate(leaf.x, leaf.y);
        p.rotate(leaf.angle);
        p.drawEllipse(QRectF(-3.2, -1.6, 6.4, 3.2));
        p.restore();
    }
}

void drawHourglass(QPainter& p) {
    p.setPen(QPen(kHourglassPink.darker(130), 1.2));
    p.drawLine(QPointF(3, 1.5), QPointF(13, 1.5));
    p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
    p.setBrush(kHourglassPink);
    QPolygonF glass;
    // The points run down the right side and up the left, so the outline never crosses itself. The
    // waist lies between x 8.8 and 7.2, a neck 1.6 wide at half height.
    glass << QPointF(4, 2) << QPointF(12, 2) << QPointF(8.8, 8) << QPointF(12, 14) << QPointF(4, 14)
          << QPointF(7.2, 8);
    p.drawPolygon(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 246));
    QPolygonF sand;
    sand << QPointF(6, 4) << QPointF(10, 4) << QPointF(8, 7);
    p.drawPolygon(sand);
}

void drawFlame(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kFlameRed);
    QPainterPath outer(QPointF(8, 0.5));
    outer.cubicTo(QPointF(9, 4), QPointF(14, 6), QPointF(13, 11));
    outer.cubicTo(QPointF(12.5, 14), QPointF(10, 15.5), QPointF(8, 15.5));
    outer.cubicTo(QPointF(5, 15.5), QPointF(3, 13.5), QPointF(3, 10.5));
    // The last curve returns to the starting point (8, 0.5), which closes the outline at the tip.
    outer.cubicTo(QPointF(3, 7.5), QPointF(6, 6), QPointF(8, 0.5));
    p.drawPath(outer);
    p.setBrush(kFlameCore);
    QPainterPath inner(QPointF(8, 7));
    inner.cubicTo(QPointF(9, 9.5), QPointF(11, 10.5), QPointF(10.5, 12.5));
    inner.cubicTo(QPointF(10, 14.5), QPointF(6, 14.5), QPointF(5.5, 12.5));
    inner.cubicTo(QPointF(5.2, 10.5), QPointF(7, 9.5), QPointF(8, 7));
    p.drawPath(inner);
}

void drawPadlock(QPainter& p) {
    // The shackle stands up and to the left: the lock is open.
    p.setPen(QPen(kPadlockGreen.darker(110), 1.8, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle(QPointF(4.5, 6.5));
    shackle.lineTo(QPointF(4.5, 4.5));
    // Qt counts angles counterclockwise, so starting at 180 with a sweep of -180 goes from the
    // left end over the top to the right end at x 10.5.
    shackle.arcTo(QRectF(4.5, 0.8, 6.0, 7.0), 180, -180);
    shackle.lineTo(QPointF(10.5, 3.5));
    p.translate(-2.5, 0);
    p.drawPath(shackle);
    // Undoes the shift, which is meant for the shackle alone; without this the body and keyhole
    // would move left too.
    p.translate(2.5, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(kPadlockGreen);
    p.drawRoundedRect(QRectF(4, 7, 10, 8.5), 1.5, 1.5);
    p.setBrush(QColor(220, 245, 225));
    p.drawEllipse(QRectF(8, 9.5, 2, 2));
    p.drawRect(QRectF(8.6, 11, 0.8, 2.5));
}

void drawApple(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAppleDark);
    QPainterPath body;
    body.addEllipse(QRectF(2, 4.5, 6.8, 10.5));
    body.addEllipse(QRectF(7.2, 4.5, 6.8, 10.5));
    QPainterPath bite;
    bite.addEllipse(QRectF(11.6, 6.2, 4.8, 4.8));
    // The two ellipses overlap between x 7.2 and 8.8, and the default odd-even fill would leave
    // that strip empty; simplified() merges them first. Subtracting the bite keeps that spot
    // transparent, where painting over it would need a known background colour.
    p.drawPath(body.simplified().subtracted(bite));
    p.save();
    p.translate(9.6, 2.4);
    p.rotate(-40);
    p.drawEllipse(QRectF(-2.6, -1.1, 5.2, 2.2));
    p.restore();
}

void drawMapleLeaf(QPainter& p) {
    // A leaf of eleven points around its centre with a notch above the stem.
    p.setPen(QPen(kMapleOrange.darker(130), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 11), QPointF(8, 15.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kMapleOrange);
    const QPointF centre(8, 8);
    constexpr int kCorners = 22;
    QPolygonF leaf;
    for (int i = 0; i < kCorners; ++i) {
        // Corners are 360 / 22, about 16.4 degrees, apart. Since y grows downwards, -90 puts
        // corner 0 at the top and corner 11 straight down, towards the stem.
        const double angle = qDegreesToRadians(-90.0 + 360.0 * i / kCorners);
        double radius = (i % 2 == 0) ? 7.2 : 3.4;
        // Even corners are tips at 7.2 and odd ones valleys at 3.4, but these overrides win at the
        // bottom: corner 11 is drawn in to 2.0, and its neighbours 10 and 12, otherwise full tips,
        // end at 3.0.
        if (i == kCorners / 2) radius = 2.0;
        if (i == kCorners / 2 - 1 || i == kCorners / 2 + 1) radius = 3.0;
        leaf << centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    p.drawPolygon(leaf);
}

void drawClock(QPainter& p) {
    p.setPen(QPen(kClockPink.darker(120), 1.4));
    p.setBrush(kClockPink);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(QColor(255, 240, 247));
    p.setPen(Qt::NoPen);
    // Both circles share the centre (8, 8), where the hands start too; the smaller one leaves a
    // ring 1.8 wide.
    p.drawEllipse(QRectF(3.3, 3.3, 9.4, 9.4));
    p.setPen(QPen(kClockPink.darker(160), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4.6));
    p.drawLine(QPointF(8, 8), QPointF(10.6, 9.4));
}

void drawCrown(QPainter& p) {
    p.setPen(QPen(kCrownGold.darker(140), 0.8));
    p.setBrush(kCrownGold);
    QPolygonF crown;
    crown << QPointF(1.5, 4.5) << QPointF(5, 9) << QPointF(8, 2.5) << QPointF(11, 9) << QPointF(14.5, 4.5)
          << QPointF(13.5, 12.5) << QPointF(2.5, 12.5);
    p.drawPolygon(crown);
    // The band begins at y 12.5, where the crown's base ends, so the two shapes join without a
    // gap.
    p.drawRect(QRectF(2.5, 12.5, 11, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 40));
    p.drawEllipse(QRectF(7, 9, 2, 2));
}

void drawQuestionMark(QPainter& p) {
    p.setPen(QPen(kQuestionBlack, 2.4, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    // Moves to the arc's start without drawing; arcTo alone would first draw a line from the
    // path's origin at (0, 0).
    hook.arcMoveTo(QRectF(4, 1.5, 8, 7), 160);
    // Sweeps clockwise from 160 degrees over the top to -70, the lower right, from where the next
    // curve leads into the stem.
    hook.arcTo(QRectF(4, 1.5, 8, 7), 160, -230);
    hook.quadTo(QPointF(8, 8.5), QPointF(8, 11));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(kQuestionBlack);
    p.drawEllipse(QRectF(6.6, 12.6, 2.8, 2.8));
}

}  // namespace

QPixmap serviceIconPixmap(ServiceIcon icon) {
    QPixmap pixmap(kServiceIconSize, kServiceIconSize);
    // A new pixmap's content is undefined, so it is cleared before painting. An icon value without
    // a case below yields this empty picture.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
        case ServiceIcon::Sprig: drawSprig(painter); break;
        case ServiceIcon::Hourglass: drawHourglass(painter); break;
        case ServiceIcon::Flame: drawFlame(painter); break;
        case ServiceIcon::Padlock: drawPadlock(painter); break;
        case ServiceIcon::Apple: drawApple(painter); break;
        case ServiceIcon::MapleLeaf: drawMapleLeaf(painter); break;
        case ServiceIcon::Clock: drawClock(painter); break;
        case ServiceIcon::Crown: drawCrown(painter); break;
        case ServiceIcon::Question: drawQuestionMark(painter); break;
    }
    return pixmap;
}

QPixmap footerPicture() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 120), 1.2));
    p.setBrush(QColor(210, 225, 245));
    p.drawRoundedRect(QRectF(3, 1.5, 11, 19), 2, 2);
    p.setBrush(QColor(90, 130, 190));
    p.drawRect(QRectF(5, 4, 7, 12));
    p.setPen(QPen(QColor(30, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
    // An alpha of 160 out of 255 lets the phone drawn before show through the lens.
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QRectF(10, 9, 8, 8));
    p.drawLine(QPointF(17, 16), QPointF(21.5, 20.5));
    return pixmap;
}

}  // namespace tarvo
