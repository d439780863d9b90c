#pragma once
// Message box and input box with the original's constants and answers. Both go through one
// seam, so that tests can answer them without a person.

#include <optional>
#include <string>

namespace platform::forms {

// Buttons (add one icon).
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbAbortRetryIgnore = 2;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbRetryCancel = 5;
// Icons.
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;
// Answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbAbort = 3;
constexpr int vbRetry = 4;
constexpr int vbIgnore = 5;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    // Returns the pressed button (vbOK ... vbNo).
    virtual int messageBox(const std::string& text, int buttonsAndIcon,
                           const std::string& title) = 0;
    // The typed text, or nothing on Cancel.
    virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) = 0;
};

// nullptr restores the real dialogs. The seam is not owned.
void setDialogSeamForTesting(DialogSeam* seam);

// An empty title shows the application's name, as the original did.
int MsgBox(const std::string& text, int buttonsAndIcon = vbOKOnly, const std::string& title = {});
// The typed text; empty on Cancel.
std::string InputBox(const std::string& prompt, const std::string& title = {},
                     const std::string& defaultText = {});

} // namespace platform::forms
