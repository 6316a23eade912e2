#pragma once
// The design surface 画板_模板编辑: the label's outline with its size in millimetres, the
// barcode, the QR code and every shown text item of the layout at its pixel position, drawn
// through the shared label painter. Elements are selected and dragged with the mouse (Shift
// snaps to whole millimetres), the selected barcode or QR code is resized by its lower right
// mark, and keys go to the window (arrow nudges). The four corner marks 放大按钮1 … 放大按钮4
// are children of the surface.
//
// The surface edits the window's LabelLayout in place while dragging and says so through its
// signals; it rebuilds nothing else (no preview, no code pictures) until the drag ends.
#include <QWidget>

#include <array>
#include <string>

#include "labels/barcode_symbol.h"
#include "labels/label_layout.h"

class QFrame;

namespace tarvo {

// Selection values: 0 none, 1..n a text item, and the pictures' tags.
inline constexpr int kBarcodeTag = 2001;
inline constexpr int kQrTag = 3001;
inline constexpr int kMarkSize = 5;

// The key codes the readout refresh understands (those of the arrow keys on Windows).
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;
inline constexpr int kKeyImePlaceholder = 229;

// What the barcode and QR code encode: made again when label data arrives, a template is
// created or their content boxes change. Empty until then: the designer shows an empty code
// as a grey mark, never as some stand-in content a scanner would read.
struct LabelCodeTexts {
    std::string barcode;
    std::string qr;
};

// The pixel nearest to the whole millimetre nearest to `pixels`.
int snapToWholeMillimetre(int pixels);

class LabelDesignSurface : public QWidget {
    Q_OBJECT

public:
    LabelDesignSurface(LabelLayout& layout, const LabelCodeTexts& codes, QWidget* parent);

    // Screen pixels per design pixel (1 = the label's millimetres at 3.78 pixels each). The
    // layout keeps design pixels; only drawing and the mouse are scaled.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    // The zoom that shows the whole label (and its outline's labels) in a room of that size.
    double fitZoom(const QSize& room) const;

    // The label outline's size, the integers of the size boxes and their texts for the labels.
    void setLabelSize(const QString& widthText, const QString& heightText);
    int labelWidthMm() const { return widthMm_; }
    int labelHeightMm() const { return heightMm_; }

    void setSelection(int selection) { selection_ = selection; update(); }
    // The printer resolution the codes are laid out for: they are drawn at the physical size
    // they print at (their modules on that printer's whole dots), scaled to the screen.
    void setTargetDpi(int dpi) { dpi_ = dpi; update(); }
    int selection() const { return selection_; }

    // The element of a selection: an item's measured text, or a picture's rectangle; an
    // empty rectangle for 0 or an unknown value.
    QRect elementRect(int selection) const;
    bool elementVisible(int selection) const;
    // The top element under a point (texts over pictures, the selected text over the others);
    // 0 when none.
    int elementAt(const QPoint& point) const;
    // The tooltip of the element under a point: items tell about the arrow keys, the barcode
    // and the QR code how to make them scan; empty over nothing.
    QString toolTipAt(const QPoint& point) const;

    // Marks outside the corners of the selected element; mark 4 resizes pictures only.
    void placeMarks();
    QFrame* mark(int number) const { return marks_.at(number - 1); }
    bool resizeMarkEnabled() const;

    bool dragging() const { return drag_ != Drag::None; }

Q_SIGNALS:
    // The mouse was pressed on an element: the window selects it (before any drag).
    void elementPressed(int selection);
    // A move or resize starts, goes on, ends (the layout changed in place while it went on).
    void dragStarted();
    void dragMoved();
    void dragFinished();
    // A key pressed while the surface has the focus, as a Windows key code for the arrows.
    void keyPressed(int key);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Drag { None, Move, Resize };
    QPoint toLayout(const QPointF& widgetPoint) const;
    LabelRect* pictureRect(int selection);
    void paintOutline(QPainter& painter);
    void paintCodes(QPainter& painter);
    void paintTexts(QPainter& painter);

    LabelLayout& layout_;
    const LabelCodeTexts& codes_;
    int widthMm_ = 50;
    int heightMm_ = 30;
    QString widthText_ = QStringLiteral("50");
    QString heightText_ = QStringLiteral("30");
    int selection_ = 0;
    int dpi_ = 300;
    double zoom_ = 1;
    std::array<QFrame*, 4> marks_{};

    Drag drag_ = Drag::None;
    QPoint pressAt_;
    QPoint startTopLeft_;  // element (move) or mark 4 (resize) when the drag started
    bool moved_ = false;

    // The codes' modules, made again only when their picture's text changes.
    std::string barcodeText_, qrText_;
    SymbolModules barcodeModules_, qrModules_;
    bool codesMade_ = false;
};

}  // namespace tarvo
