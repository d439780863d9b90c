#pragma once
// A radio button; the option buttons with the same parent form one group. Click() fires when
// it becomes selected (by the user or by setValue(true)).

#include "platform/forms/twips.h"

#include <QRadioButton>

#include <string>

namespace platform::forms {

class ButtonCaption;

class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    OptionButton(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    bool Value() const { return isChecked(); }
    void setValue(bool selected) { setChecked(selected); }

signals:
    void Click();

protected:
    // The whole control answers the mouse, its wrapped caption too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ButtonCaption* caption_;
};

} // namespace platform::forms
