#pragma once
// A single-line text box.

#include "platform/forms/twips.h"

#include <QLineEdit>

#include <string>

namespace platform::forms {

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, TwipsRect rect, const std::string& text = {});
    std::string Text() const;
    void setText(const std::string& text);

signals:
    // The text changed, by the user or by setText().
    void Change();
};

} // namespace platform::forms
