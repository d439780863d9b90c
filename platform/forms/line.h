#pragma once
// A line piece of one pixel from (x1, y1) to (x2, y2) in twips, in a system colour. Two
// horizontal lines 15 twips apart, shadow then highlight, make an etched rule. The line takes
// no mouse input.

#include "platform/forms/twips.h"

#include <QPalette>
#include <QWidget>

namespace platform::forms {

enum class LineColour {
    ButtonShadow,    // QPalette::Dark
    ButtonHighlight, // QPalette::Light
    GrayText,        // the disabled text colour
};

class Line : public QWidget {
    Q_OBJECT
public:
    Line(QWidget* parent, int x1, int y1, int x2, int y2, LineColour colour);
    LineColour colour() const { return colour_; }
    QColor paintedColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from_; // in the widget, pixels
    QPoint to_;
    LineColour colour_;
};

} // namespace platform::forms
