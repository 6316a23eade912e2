#pragma once
// The millimetre rulers above and left of the design surface: a number every 10 mm, a long tick
// every 10 mm and a short one every 5 mm, up to 500 mm whatever the label size.
#include <QWidget>

namespace tarvo {

inline constexpr int kRulerThickness = 24;
inline constexpr int kRulerMillimetres = 500;

class LabelRuler : public QWidget {
public:
    LabelRuler(Qt::Orientation orientation, QWidget* parent);

    // Where tick i (millimetres) lies, in pixels from the surface's origin (at zoom 1).
    static int tickPosition(int millimetres);
    // The design surface's zoom: the ticks follow it.
    void setZoom(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    double zoom_ = 1;
};

}  // namespace tarvo
