/*
 * Shrinks a widget to the bounding box of a line and paints the line inside it, looking the colour
 * up at each paint so that a palette change takes effect.
 */
#include "platform/forms/line.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace platform::forms {

Line::Line(QWidget* parent, int x1, int y1, int x2, int y2, LineColour colour)
    : QWidget(parent), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPoint a(px(x1), px(y1));
    const QPoint b(px(x2), px(y2));
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    // The end point is not drawn (as with the original's line drawing), but a line is never
    // thinner or shorter than one pixel.
    const int width = std::max(1, std::abs(b.x() - a.x()));
    const int height = std::max(1, std::abs(b.y() - a.y()));
    setGeometry(left, top, width, height);
    // Pixel ends (10, 2) and (4, 8) give a 6 by 6 widget at (4, 2), with from_ (6, 0) and to_ (0,
    // 6).
    from_ = a - QPoint(left, top);
    to_ = b - QPoint(left, top);
}

// The colour group is named outright for each LineColour, so the line looks the same in an
// inactive window.
QColor Line::paintedColour() const {
    switch (colour_) {
    case LineColour::ButtonShadow:
        return palette().color(QPalette::Active, QPalette::Dark);
    case LineColour::ButtonHighlight:
        return palette().color(QPalette::Active, QPalette::Light);
    case LineColour::GrayText:
        return palette().color(QPalette::Disabled, QPalette::Text);
    }
    return palette().color(QPalette::Dark);
}

void Line::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = paintedColour();
    // A horizontal or vertical line fills its one-pixel-thick widget; equal end points still give
    // one pixel.
    if (from_.x() == to_.x() || from_.y() == to_.y()) {
        painter.fillRect(rect(), colour);
        return;
    }
    painter.setPen(QPen(colour, 1));
    painter.drawLine(from_, to_);
}

} // namespace platform::forms
