#pragma once
// A picture without a border, drawn at its natural size from the top-left corner (or stretched).
// It can hold child controls, placed in its own coordinates (a panel).

#include "platform/forms/twips.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace platform::forms {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, TwipsRect rect, const QString& picturePath = {});
    void setPicture(const QPixmap& picture);
    void setPicture(const QString& picturePath);
    const QPixmap& picture() const { return picture_; }
    void setStretch(bool stretch);
    // The background (default: the palette's window colour).
    void setBackColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QColor back_;
    bool stretch_ = false;
};

} // namespace platform::forms
