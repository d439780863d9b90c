#include "platform/forms/command_button.h"

#include <QKeyEvent>

namespace platform::forms {

CommandButton::CommandButton(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QPushButton(QString::fromStdString(caption), parent) {
    // Enter is handled here, not through the dialog default-button machinery, which would also
    // change the look of every button.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CommandButton::Click);
    placeTwips(this, rect);
}

void CommandButton::setCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
}
std::string CommandButton::Caption() const {
    return text().toStdString();
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && reactsToEnter_ && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    if (enter || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace platform::forms
