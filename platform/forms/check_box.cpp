/*
 * A check box whose text lives in a ButtonCaption child, while the base's own text stays empty.
 */
#include "platform/forms/check_box.h"

#include "platform/forms/button_caption.h"

namespace platform::forms {

CheckBox::CheckBox(QWidget* parent, TwipsRect rect, const std::string& caption)
    : QCheckBox(parent), caption_(new ButtonCaption(this)) {
    connect(this, &QCheckBox::toggled, this, &CheckBox::Click);
    setCaption(caption);
    placeTwips(this, rect);
    // Qt holds back the resize event of a hidden widget until it is shown, so the caption is
    // placed here once.
    caption_->follow();
}

void CheckBox::setCaption(const std::string& caption) {
    caption_->setText(QString::fromStdString(caption));
    setAccessibleName(caption_->text());
}
std::string CheckBox::Caption() const {
    return caption_->text().toStdString();
}

} // namespace platform::forms
