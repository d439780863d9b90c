/*
 * Fills its area with the background colour, then draws the picture over it, so the background
 * shows through transparent parts and around a small picture.
 */
#include "platform/forms/picture_box.h"

#include <QPainter>

namespace platform::forms {

PictureBox::PictureBox(QWidget* parent, TwipsRect rect, const QString& picturePath)
    : QWidget(parent) {
    if (!picturePath.isEmpty()) picture_.load(picturePath);
    placeTwips(this, rect);
}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::setPicture(const QString& picturePath) {
    // A path that can't be loaded yields a null pixmap, which replaces the old picture and leaves
    // only the background.
    setPicture(QPixmap(picturePath));
}

void PictureBox::setStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void PictureBox::setBackColour(const QColor& colour) {
    back_ = colour;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), back_.isValid() ? back_ : palette().color(QPalette::Window));
    if (picture_.isNull()) return;
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture_);
    } else {
        // Unscaled, a picture larger than the widget is cut off at the right and bottom.
        painter.drawPixmap(0, 0, picture_);
    }
}

} // namespace platform::forms
