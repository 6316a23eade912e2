#pragma once
// A label that reports a press of the left mouse button (the login window's links).
#include <QLabel>
#include <QMouseEvent>

namespace tarvo {

class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
        setCursor(Qt::PointingHandCursor);
    }

Q_SIGNALS:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) Q_EMIT pressed();
        QLabel::mousePressEvent(event);
    }
};

}  // namespace tarvo
