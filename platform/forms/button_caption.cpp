/*
 * Lays a word-wrapping label over a button, to the right of its indicator. The label is the
 * button's child and also its event filter, so it places itself again when the button's size,
 * style or font changes.
 */
#include "platform/forms/button_caption.h"

#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace platform::forms {

ButtonCaption::ButtonCaption(QAbstractButton* button) : QLabel(button), button_(button) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicks on the caption belong to the button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    button->installEventFilter(this);
}

void ButtonCaption::follow() {
    QStyleOptionButton option;
    option.initFrom(button_);
    const bool radio = qobject_cast<QRadioButton*>(button_) != nullptr;
    const int indicator = button_->style()->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, button_);
    const int spacing = button_->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                            : QStyle::PM_CheckBoxLabelSpacing,
                                                      &option, button_);
    const int left = indicator + spacing;
    // An indicator of 13 pixels and a spacing of 6 give left 19, so a button 100 wide leaves 81
    // for the text. A button narrower than 19 gets width 0, not a negative one.
    setGeometry(left, 0, std::max(0, button_->width() - left), button_->height());
}

bool ButtonCaption::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange ||
         event->type() == QEvent::FontChange))
        follow();
    // The base filter returns false, so the button still handles the event itself.
    return QLabel::eventFilter(watched, event);
}

} // namespace platform::forms
