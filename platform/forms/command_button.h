#pragma once
// A push button. By default Enter clicks the focused button, as on the original machine;
// setReactsToEnter(false) leaves Enter (and Esc) alone.

#include "platform/forms/twips.h"

#include <QPushButton>

#include <string>

namespace platform::forms {

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    void setReactsToEnter(bool reacts) { reactsToEnter_ = reacts; }

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool reactsToEnter_ = true;
};

} // namespace platform::forms
