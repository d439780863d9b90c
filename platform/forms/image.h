#pragma once
// An image control: a picture stretched to its rectangle, or, without a picture, a transparent
// click area that draws nothing and lies over the artwork beneath it (a later created child lies
// above the earlier ones). Mouse events report the form toolkit's values: button 1 left, 2 right, 4
// middle (for MouseMove the buttons held, 0 for none), shift 1 Shift, 2 Ctrl, 4 Alt, x and y in
// twips in the image's own coordinates.

#include "platform/forms/twips.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>

namespace platform::forms {

class Image : public QWidget {
    Q_OBJECT
public:
    // An empty picturePath makes a transparent image.
    Image(QWidget* parent, TwipsRect rect, const QString& picturePath = {});

    void setPicture(const QPixmap& picture);
    void setPicture(const QString& picturePath);
    bool isTransparent() const { return picture_.isNull(); }
    void setTip(const std::string& tip);

signals:
    // A left button pressed and released over the image.
    void Click();
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    bool leftPressed_ = false;
};

// The toolkit's values of Qt mouse buttons and keyboard modifiers, shared by the controls.
int buttonValue(Qt::MouseButtons buttons);
int shiftValue(Qt::KeyboardModifiers modifiers);

} // namespace platform::forms
