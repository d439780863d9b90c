/*
 * Groups radio buttons by parent: the first one created in a parent makes a named QButtonGroup
 * there, and later ones find and join it.
 */
#include "platform/forms/option_button.h"

#include "platform/forms/button_caption.h"

#include <QButtonGroup>

namespace platform::forms {

OptionButton::OptionButton(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QRadioButton(parent), caption_(new ButtonCaption(this)) {
    // Qt's own exclusivity would also reach option buttons inside child panels; the original
    // grouped them by their direct container only.
    if (parent != nullptr) {
        // Searching direct children only keeps a group inside a nested panel from being taken for
        // this parent's.
        auto* group = parent->findChild<QButtonGroup*>(QStringLiteral("optionButtons"),
                                                       Qt::FindDirectChildrenOnly);
        if (group == nullptr) {
            group = new QButtonGroup(parent);
            group->setObjectName(QStringLiteral("optionButtons"));
        }
        group->addButton(this);
    }
    // A change of choice toggles two buttons, one off and one on; only the latter emits Click().
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on) emit Click();
    });
    setCaption(caption);
    placeTwips(this, rect);
    caption_->follow();
}

void OptionButton::setCaption(const std::string& caption) {
    caption_->setText(QString::fromStdString(caption));
    setAccessibleName(caption_->text());
}
std::string OptionButton::Caption() const {
    return caption_->text().toStdString();
}

} // namespace platform::forms
