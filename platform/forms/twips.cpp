#include "platform/forms/twips.h"

#include <QWidget>

namespace platform::forms {

void placeTwips(QWidget* widget, TwipsRect rect) {
    // Edges are converted, not sizes, so that controls that touch in twips touch on screen.
    const int left = px(rect.left);
    const int top = px(rect.top);
    widget->setGeometry(left, top, px(rect.left + rect.width) - left,
                        px(rect.top + rect.height) - top);
}

} // namespace platform::forms
