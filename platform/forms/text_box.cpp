/*
 * Wraps QLineEdit so that its text passes as UTF-8 std::string.
 */
#include "platform/forms/text_box.h"

namespace platform::forms {

TextBox::TextBox(QWidget* parent, TwipsRect rect, const std::string& text)
    : QLineEdit(QString::fromStdString(text), parent) {
    // Connected after the base constructor has set the text, so the initial text emits no
    // Change().
    connect(this, &QLineEdit::textChanged, this, &TextBox::Change);
    placeTwips(this, rect);
}

std::string TextBox::Text() const {
    return text().toStdString();
}
void TextBox::setText(const std::string& text) {
    QLineEdit::setText(QString::fromStdString(text));
}

} // namespace platform::forms
