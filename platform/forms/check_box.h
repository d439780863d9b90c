#pragma once
// A check box. Click() fires when the value changes (by the user or by setValue()).

#include "platform/forms/twips.h"

#include <QCheckBox>

#include <string>

namespace platform::forms {

class ButtonCaption;

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    // 0 cleared, 1 checked.
    int Value() const { return isChecked() ? 1 : 0; }
    void setValue(int value) { setChecked(value != 0); }

signals:
    void Click();

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ButtonCaption* caption_;
};

} // namespace platform::forms
