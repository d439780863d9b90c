/*
 * Paints a pixmap scaled to the widget and turns Qt mouse events into signals with numeric button
 * and shift values and positions in twips. A null pixmap paints nothing, but the mouse handlers
 * work the same. leftPressed_ links a press to its release, which decides whether Click() follows
 * MouseUp().
 */
#include "platform/forms/image.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform::forms {

// The values are bits that add up: left and right held together give 1 + 2 = 3. Other buttons add
// nothing.
int buttonValue(Qt::MouseButtons buttons) {
    int value = 0;
    if (buttons & Qt::LeftButton) value |= 1;
    if (buttons & Qt::RightButton) value |= 2;
    if (buttons & Qt::MiddleButton) value |= 4;
    return value;
}

// Bits again, so Ctrl with Alt gives 2 + 4 = 6.
int shiftValue(Qt::KeyboardModifiers modifiers) {
    int value = 0;
    if (modifiers & Qt::ShiftModifier) value |= 1;
    if (modifiers & Qt::ControlModifier) value |= 2;
    if (modifiers & Qt::AltModifier) value |= 4;
    return value;
}

namespace {
int xTwips(const QMouseEvent* event) {
    return twips(event->position().toPoint().x());
}
int yTwips(const QMouseEvent* event) {
    return twips(event->position().toPoint().y());
}
} // namespace

Image::Image(QWidget* parent, TwipsRect rect, const QString& picturePath) : QWidget(parent) {
    if (!picturePath.isEmpty()) picture_.load(picturePath);
    // Moves without a button report button 0, as the original's did.
    setMouseTracking(true);
    placeTwips(this, rect);
}

void Image::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void Image::setPicture(const QString& picturePath) {
    // A file that cannot be loaded gives a null pixmap, which makes the image transparent.
    setPicture(QPixmap(picturePath));
}

void Image::setTip(const std::string& tip) {
    setToolTip(QString::fromStdString(tip));
}

void Image::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return; // a transparent click area
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture_);
}

void Image::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
    emit MouseDown(buttonValue(event->button()), shiftValue(event->modifiers()), xTwips(event),
                   yTwips(event));
}

void Image::mouseMoveEvent(QMouseEvent* event) {
    // Uses buttons(), the set held down, because button() is always NoButton for a move.
    emit MouseMove(buttonValue(event->buttons()), shiftValue(event->modifiers()), xTwips(event),
                   yTwips(event));
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    // Worked out before leftPressed_ is cleared. Qt sends the release here even when the pointer
    // has left the widget, so the rectangle test is what rejects a press dragged outside.
    const bool click = event->button() == Qt::LeftButton && leftPressed_ &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) leftPressed_ = false;
    emit MouseUp(buttonValue(event->button()), shiftValue(event->modifiers()), xTwips(event),
                 yTwips(event));
    if (click) emit Click();
}

} // namespace platform::forms
