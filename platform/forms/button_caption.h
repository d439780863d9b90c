#pragma once
// The caption of an option button or check box: wrapped at word boundaries within the control
// and centred on its height, as the original's were, beside the indicator. Only those two
// controls use it.

#include <QAbstractButton>
#include <QLabel>

namespace platform::forms {

class ButtonCaption : public QLabel {
    Q_OBJECT
public:
    explicit ButtonCaption(QAbstractButton* button);
    // Lays the caption out beside the button's indicator (after a resize or a style change).
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
};

} // namespace platform::forms
