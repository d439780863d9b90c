/*
 * Shows modal message and input boxes through Qt and turns the result into the numeric answers or
 * text that callers expect. MsgBox and InputBox forward to whichever seam is current, which is the
 * Qt implementation until a test installs another. The Qt message box splits one packed integer
 * into button set, icon and default button, then maps the pressed button back to its answer.
 */
#include "platform/forms/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform::forms {

namespace {
constexpr int ButtonsMask = 0x7;
constexpr int IconMask = 0x70;
constexpr int DefaultButtonMask = 0x300; // vbDefaultButton2 256, vbDefaultButton3 512

QString titleOrAppName(const std::string& title) {
    if (!title.empty()) return QString::fromStdString(title);
    return QGuiApplication::applicationDisplayName();
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters: the default button is picked by its index here, and the last entry can serve
// as the answer when no button was pressed. Values without a case, 6 and 7, get OK alone.
std::vector<ButtonAnswer> buttonsFor(int buttons) {
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case vbOKCancel:
        return {{B::Ok, vbOK}, {B::Cancel, vbCancel}};
    case vbAbortRetryIgnore:
        return {{B::Abort, vbAbort}, {B::Retry, vbRetry}, {B::Ignore, vbIgnore}};
    case vbYesNoCancel:
        return {{B::Yes, vbYes}, {B::No, vbNo}, {B::Cancel, vbCancel}};
    case vbYesNo:
        return {{B::Yes, vbYes}, {B::No, vbNo}};
    case vbRetryCancel:
        return {{B::Retry, vbRetry}, {B::Cancel, vbCancel}};
    default:
        return {{B::Ok, vbOK}};
    }
}

QMessageBox::Icon iconFor(int icon) {
    switch (icon) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

class QtDialogs : public DialogSeam {
public:
    int messageBox(const std::string& text, int buttonsAndIcon, const std::string& title) override {
        QMessageBox box(iconFor(buttonsAndIcon & IconMask), titleOrAppName(title),
                        QString::fromStdString(text), QMessageBox::NoButton,
                        QApplication::activeWindow());
        const auto buttons = buttonsFor(buttonsAndIcon & ButtonsMask);
        for (const auto& b : buttons)
            box.addButton(b.button);
        // The shift turns 256 into index 1 and 512 into 2. For example 291 (3 + 32 + 256) gives
        // Yes/No/Cancel, the question icon and No as default. An index past the set, such as 2
        // with Yes/No, leaves the choice to Qt.
        const auto defaultIndex =
            static_cast<std::size_t>((buttonsAndIcon & DefaultButtonMask) >> 8);
        if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].button);
        box.exec();
        const auto* pressed = box.clickedButton();
        for (const auto& b : buttons)
            if (pressed != nullptr && pressed == box.button(b.button)) return b.answer;
        // Closed without a button: the cancelling answer, or the only button there is.
        for (const auto& b : buttons)
            if (b.answer == vbCancel) return vbCancel;
        // Reached only for sets without Cancel: Yes/No gives vbNo, Abort/Retry/Ignore gives
        // vbIgnore, OK alone gives vbOK.
        return buttons.size() == 1 ? buttons.front().answer : buttons.back().answer;
    }

    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(titleOrAppName(title));
        dialog.setLabelText(QString::fromStdString(prompt));
        dialog.setTextValue(QString::fromStdString(defaultText));
        // Keeps Cancel distinct from an accepted empty text; InputBox then folds both into an
        // empty string.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue().toStdString();
    }
};

QtDialogs realDialogs;
// Never null, since the setter swaps nullptr for realDialogs, so the calls below need no check. An
// installed seam must outlive its use here.
DialogSeam* current = &realDialogs;
} // namespace

void setDialogSeamForTesting(DialogSeam* seam) {
    current = seam != nullptr ? seam : &realDialogs;
}

int MsgBox(const std::string& text, int buttonsAndIcon, const std::string& title) {
    return current->messageBox(text, buttonsAndIcon, title);
}

std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText) {
    return current->inputBox(prompt, title, defaultText).value_or(std::string());
}

} // namespace platform::forms
