/*
 * Draws a label layout at a chosen zoom and turns mouse presses and drags into changes of that
 * layout. Positions stay in design pixels: toLayout divides mouse points by the zoom and
 * paintEvent scales the painter by it, so hit tests and drawing agree. A press picks an element or
 * the resize mark and remembers where it started, moves write the new position or size into
 * layout_, and the release ends the drag, with signals reporting the stages. The corner marks are
 * real child widgets in screen pixels, so placeMarks has to follow changes of zoom, selection and
 * layout.
 */
#include "app/gui/print_editor/label_design_surface.h"

#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "app/gui/print_editor/label_ruler.h"
#include "app/gui/print_editor/print_editor_controls.h"
#include "core/leading_number.h"
#include "labelrender/code_drawing.h"
#include "labelrender/label_painter.h"
#include "labels/barcode_image.h"
#include "labels/label_print_job.h"

namespace tarvo {

namespace {

// Qt numbers the arrow keys differently from the kKey constants, so these four are translated;
// other keys keep Qt's number.
int keyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left: return kKeyLeft;
        case Qt::Key_Up: return kKeyUp;
        case Qt::Key_Right: return kKeyRight;
        case Qt::Key_Down: return kKeyDown;
        default: return qtKey;
    }
}

void colourMark(QFrame* mark, const QColor& colour) {
    QPalette palette = mark->palette();
    palette.setColor(QPalette::Window, colour);
    mark->setPalette(palette);
}

}  // namespace

// Works from the pixel position, not from a distance moved: at 3.78 pixels per millimetre, 100
// pixels are 26.46 mm, rounded to 26 mm, which is 98.28 and so pixel 98.
int snapToWholeMillimetre(int pixels) {
    return static_cast<int>(std::lround(std::round(pixels / kPixelsPerMm) * kPixelsPerMm));
}

// Keeps references to the layout and the code texts, so both must outlive the surface. Changes
// made to them from outside show at the next repaint.
LabelDesignSurface::LabelDesignSurface(LabelLayout& layout, const LabelCodeTexts& codes, QWidget* parent)
    : QWidget(parent), layout_(layout), codes_(codes) {
    setObjectName(QStringLiteral("画板_模板编辑"));
    // Runs before the marks exist. That works because selection_ is still 0, which makes
    // placeMarks return before it touches marks_.
    setZoom(1);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    for (int i = 0; i < 4; ++i) {
        auto* mark = new QFrame(this);
        mark->setObjectName(QStringLiteral("放大按钮%1").arg(i + 1));
        mark->setFixedSize(kMarkSize, kMarkSize);
        mark->setAutoFillBackground(true);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);  // the surface handles mark 4
        colourMark(mark, QColor(128, 224, 0));
        mark->move(760 + i * 8, 4);  // out of the way until something is selected
        marks_[i] = mark;
    }
    mark(4)->setEnabled(false);
}

// The marks are moved here because the painter's scaling does not reach child widgets. zoomChanged
// carries the clamped value (a request for 0.1 reports 0.25) and is sent even when nothing
// changed, so a slot that calls setZoom again would recurse.
void LabelDesignSurface::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 8.0);
    const int side = static_cast<int>((LabelRuler::tickPosition(kRulerMillimetres) + 20) * zoom_);
    setFixedSize(side, side);
    placeMarks();
    update();
    Q_EMIT zoomChanged(zoom_);
}

// The tighter direction decides: a 50 × 30 mm label needs 229 × 153.4 pixels, so a room of 458 ×
// 400 gives min(2, 2.6) = 2. The result is not clamped here; setZoom does that. Sizes without a
// usable area give 1 instead of a zero or negative zoom.
double LabelDesignSurface::fitZoom(const QSize& room) const {
    const double width = widthMm_ * kPixelsPerMm + 40;  // the outline and its size labels
    const double height = heightMm_ * kPixelsPerMm + 40;
    if (room.width() <= 0 || room.height() <= 0 || width <= 0 || height <= 0) return 1;
    return std::min(room.width() / width, room.height() / height);
}

// Rounds down rather than towards zero, so that points left of or above the surface during a drag
// stay evenly spaced: at zoom 2, x = -1 becomes -1, where a plain cast would give 0.
QPoint LabelDesignSurface::toLayout(const QPointF& widgetPoint) const {
    return QPoint(static_cast<int>(std::floor(widgetPoint.x() / zoom_)), static_cast<int>(std::floor(widgetPoint.y() / zoom_)));
}

void LabelDesignSurface::setLabelSize(const QString& widthText, const QString& heightText) {
    widthText_ = widthText;
    heightText_ = heightText;
    widthMm_ = leadingInt(widthText.toStdString());
    heightMm_ = leadingInt(heightText.toStdString());
    update();
}

// Gives write access to the rectangle inside layout_. The null result for text items is what the
// drag code uses to tell them from pictures.
LabelRect* LabelDesignSurface::pictureRect(int selection) {
    if (selection == kBarcodeTag) return &layout_.barcodeRect;
    if (selection == kQrTag) return &layout_.qrRect;
    return nullptr;
}

QRect LabelDesignSurface::elementRect(int selection) const {
    if (selection == kBarcodeTag || selection == kQrTag) {
        const LabelRect& r = selection == kBarcodeTag ? layout_.barcodeRect : layout_.qrRect;
        return {r.left, r.top, r.width, r.height};
    }
    if (selection < 1 || selection > static_cast<int>(layout_.items.size())) return {};
    const LabelItem& item = layout_.items[selection - 1];
    return {item.left, item.top, item.width, item.height};
}

bool LabelDesignSurface::elementVisible(int selection) const {
    if (selection == kBarcodeTag || selection == kQrTag) return true;
    if (selection < 1 || selection > static_cast<int>(layout_.items.size())) return false;
    return layout_.items[selection - 1].shown;
}

// Tests in the reverse of the painting order, so the element seen on top wins: the selected text
// is painted last, later items cover earlier ones, and the barcode is drawn over the QR code. A
// change of order in paintTexts or paintCodes needs the same change here.
int LabelDesignSurface::elementAt(const QPoint& point) const {
    if (elementVisible(selection_) && selection_ < kBarcodeTag && elementRect(selection_).contains(point)) {
        return selection_;
    }
    for (int i = static_cast<int>(layout_.items.size()); i >= 1; --i) {
        if (elementVisible(i) && elementRect(i).contains(point)) return i;
    }
    if (elementRect(kBarcodeTag).contains(point)) return kBarcodeTag;
    if (elementRect(kQrTag).contains(point)) return kQrTag;
    return 0;
}

QString LabelDesignSurface::toolTipAt(const QPoint& point) const {
    const int element = elementAt(point);
    if (element == kBarcodeTag) return QString::fromUtf8(kBarcodeTooltip);
    if (element == kQrTag) return QString::fromUtf8(kQrTooltip);
    return element >= 1 ? QString::fromUtf8(kItemTooltip) : QString();
}

// The enabled state of mark 4 doubles as the flag for whether a resize may start; placeMarks sets
// it for pictures and clears it for texts.
bool LabelDesignSurface::resizeMarkEnabled() const { return mark(4)->isEnabled(); }

void LabelDesignSurface::placeMarks() {
    const QRect element = elementRect(selection_);
    if (selection_ == 0 || element.isNull()) return;
    // The marks are widgets: they stand in screen pixels, around the zoomed element.
    const QRect r(QPoint(static_cast<int>(std::lround(element.left() * zoom_)), static_cast<int>(std::lround(element.top() * zoom_))),
                  QPoint(static_cast<int>(std::lround((element.left() + element.width()) * zoom_)) - 1,
                         static_cast<int>(std::lround((element.top() + element.height()) * zoom_)) - 1));
    // The rectangle's right and bottom are inclusive, hence the -1 above: left 10 and width 20 at
    // zoom 1.5 give 15 to 44, and the right-hand marks start at 45, touching the element without
    // covering it.
    const int w = kMarkSize, h = kMarkSize;
    mark(1)->move(r.left() - w, r.top() - h);
    mark(2)->move(r.left() - w, r.top() + r.height());
    mark(3)->move(r.left() + r.width(), r.top() - h);
    mark(4)->move(r.left() + r.width(), r.top() + r.height());
    const bool picture = selection_ == kBarcodeTag || selection_ == kQrTag;
    const bool visible = elementVisible(selection_);
    for (QFrame* m : marks_) {
        m->raise();
        m->setVisible(visible);
    }
    colourMark(mark(4), picture ? QColor(255, 0, 255) : QColor(128, 224, 0));
    mark(4)->setEnabled(picture);
}

void LabelDesignSurface::paintOutline(QPainter& painter) {
    const double w = widthMm_ * kPixelsPerMm;
    const double h = heightMm_ * kPixelsPerMm;
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(w + 1, 0), QPointF(w + 1, h + 10));
    painter.drawLine(QPointF(0, h + 1), QPointF(w + 10, h + 1));
    const QFontMetrics metrics(painter.font());
    const QString heightLabel = heightText_ + QStringLiteral("mm");
    const QString widthLabel = widthText_ + QStringLiteral("mm");
    painter.save();
    // After the turn the text runs upwards, so it starts half its length below the middle of the
    // edge and ends half its length above it.
    painter.translate(w + 3, h / 2 + metrics.horizontalAdvance(heightLabel) / 2.0);
    painter.rotate(-90);  // reads upwards beside the right edge
    painter.drawText(QRectF(0, 0, 1000, 100), Qt::AlignLeft | Qt::AlignTop, heightLabel);
    painter.restore();
    painter.drawText(QRectF(w / 2 - metrics.horizontalAdvance(widthLabel) / 2.0, h + 3, 1000, 100),
                     Qt::AlignLeft | Qt::AlignTop, widthLabel);
}

void LabelDesignSurface::paintCodes(QPainter& painter) {
    const std::string& barcode = codes_.barcode;
    const std::string& qr = codes_.qr;
    // The modules are kept between paints, and the assignment in the argument records the text
    // they belong to. codesMade_ forces the first round, when an empty text would equal the empty
    // stored one and nothing would be made.
    if (!codesMade_ || barcode != barcodeText_) barcodeModules_ = makeBarcodeModules(barcodeText_ = barcode);
    if (!codesMade_ || qr != qrText_) qrModules_ = makeQrModules(qrText_ = qr);
    codesMade_ = true;
    const auto draw = [&](CodeKind kind, const LabelRect& r, const std::string& text, const SymbolModules& modules) {
        if (r.width <= 0 || r.height <= 0) return;
        PlannedCode code;
        code.kind = kind;
        code.tenths = {pixelsToTenths(r.left), pixelsToTenths(r.top), pixelsToTenths(r.width), pixelsToTenths(r.height)};
        code.text = text;
        code.showText = kind == CodeKind::Barcode && layout_.barcodeText;
        code.modules = modules;
        // Laid out at the printer's dots, then scaled into the box: the size the code prints at.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(r.left, r.top, r.width, r.height), renderCodeImage(code, dpi_, true));
        painter.restore();
    };
    draw(CodeKind::Qr, layout_.qrRect, qr, qrModules_);
    draw(CodeKind::Barcode, layout_.barcodeRect, barcode, barcodeModules_);
}

void LabelDesignSurface::paintTexts(QPainter& painter) {
    // Every shown item, the selected one last (on top), through the label painter.
    LabelPrintPlan plan;
    plan.paperWidth = plan.paperHeight = 0;
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        const LabelItem& item = layout_.items[i];
        if (!item.shown) continue;
        plan.texts.push_back({pixelsToTenths(item.left), pixelsToTenths(item.top), item.font, item.text, i});
    }
    // Moves the selected item to the end and keeps the others in order: with item 2 of three
    // selected, they are painted 1, 3, 2. PlannedText counts items from 0, selections count from
    // 1.
    std::stable_partition(plan.texts.begin(), plan.texts.end(),
                          [&](const PlannedText& t) { return static_cast<int>(t.item) + 1 != selection_; });
    LabelPaintOptions options;
    options.selectedItem = selection_ >= 1 && selection_ < kBarcodeTag ? selection_ - 1 : -1;
    paintLabel(painter, plan, options);
}

void LabelDesignSurface::paintEvent(QPaintEvent* event) {
    // Drawn on a 96 dpi picture of the exposed part, so that pixels of the layout are pixels
    // on the screen at zoom 1; the zoom scales the drawing, never the layout.
    const QRect exposed = event->rect();
    QImage image(exposed.size(), QImage::Format_RGB32);
    // 3780 dots per metre are 96 dpi, so font sizes given in points come out the same whatever the
    // screen's own resolution.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The shift comes before the scaling because the exposed corner is in screen pixels. With
        // a corner at x = 100 and zoom 2, layout x = 60 lands at 120 - 100 = 20 in the image.
        painter.translate(-exposed.topLeft());
        painter.scale(zoom_, zoom_);
        paintOutline(painter);
        paintCodes(painter);
        paintTexts(painter);
    }
    QPainter(this).drawImage(exposed.topLeft(), image);
}

void LabelDesignSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPoint at = toLayout(event->position());
    pressAt_ = at;
    moved_ = false;
    // Tested before the elements, so the mark wins where it lies over another one. It is compared
    // in widget pixels, with 2 pixels of margin that make the 5 pixel mark a 9 pixel target.
    if (resizeMarkEnabled() && mark(4)->isVisible() &&
        mark(4)->geometry().adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
        drag_ = Drag::Resize;
        const LabelRect* r = pictureRect(selection_);
        startTopLeft_ = r ? QPoint(r->left + r->width, r->top + r->height) : at;
        Q_EMIT dragStarted();
        return;
    }
    const int element = elementAt(at);
    if (element == 0) return;
    // The listener has to set the selection during this signal: mouseMoveEvent moves whatever
    // selection_ names, while the start position below comes from the pressed element.
    Q_EMIT elementPressed(element);
    drag_ = Drag::Move;
    startTopLeft_ = elementRect(element).topLeft();
    Q_EMIT dragStarted();
}

void LabelDesignSurface::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) return;
    // Measured from the press, not from the previous event, so rounding does not add up and
    // letting go of Shift returns to the unsnapped position.
    const QPoint delta = toLayout(event->position()) - pressAt_;
    // A click without movement changes nothing, but once a drag has moved, coming back to the
    // start must be written too.
    if (delta.isNull() && !moved_) return;
    moved_ = true;
    if (drag_ == Drag::Move) {
        QPoint to = startTopLeft_ + delta;
        if (event->modifiers() & Qt::ShiftModifier) to = {snapToWholeMillimetre(to.x()), snapToWholeMillimetre(to.y())};
        if (LabelRect* r = pictureRect(selection_)) {
            r->left = to.x();
            r->top = to.y();
        } else if (selection_ >= 1 && selection_ <= static_cast<int>(layout_.items.size())) {
            layout_.items[selection_ - 1].left = to.x();
            layout_.items[selection_ - 1].top = to.y();
        }
    } else if (LabelRect* r = pictureRect(selection_)) {
        const QPoint markAt = startTopLeft_ + delta;
        // Dragging the mark past the top left corner stops at 1 pixel: with left 10 and the mark
        // at -10, the width would be -20 and becomes 1.
        r->width = std::max(1, markAt.x() - r->left);
        r->height = std::max(1, markAt.y() - r->top);
        placeMarks();
    }
    update();
    Q_EMIT dragMoved();
}

void LabelDesignSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_ == Drag::None) return QWidget::mouseReleaseEvent(event);
    if (drag_ == Drag::Resize && selection_ == kQrTag) {
        // The QR code stays square: the larger side wins.
        LabelRect& r = layout_.qrRect;
        r.width = r.height = std::max(r.width, r.height);
    }
    // Cleared before the signal, so that dragging() is already false for its listeners. The signal
    // also follows a press without movement, which pairs it with dragStarted.
    drag_ = Drag::None;
    update();
    Q_EMIT dragFinished();
}

// The base class is not called, so the event stays accepted and does not travel on to the parent
// widget.
void LabelDesignSurface::keyPressEvent(QKeyEvent* event) {
    const int code = keyCode(event->key());
    if (code == kKeyImePlaceholder) return;
    Q_EMIT keyPressed(code);
}

bool LabelDesignSurface::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), toolTipAt(toLayout(help->pos())), this);  // empty hides it
        return true;
    }
    // Other events must reach the base class, which hands them to the paint, mouse and key
    // handlers above.
    return QWidget::event(event);
}

}  // namespace tarvo
