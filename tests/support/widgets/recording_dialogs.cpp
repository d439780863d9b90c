/*
 * Stands in for the program's dialogs: a call is logged in asked_ first, then takes the front
 * answer of the queue for its kind. Message and input answers never mix, so a test may queue both
 * in any order.
 */
#include "tests/support/widgets/recording_dialogs.h"

namespace kiv::testing {

namespace forms = platform::forms;

RecordingDialogs::RecordingDialogs() {
    forms::setDialogSeamForTesting(this);
}

// Clears the seam without restoring an earlier one, so two recorders must not overlap.
RecordingDialogs::~RecordingDialogs() {
    forms::setDialogSeamForTesting(nullptr);
}

int RecordingDialogs::messageBox(const std::string& text, int buttonsAndIcon,
                                 const std::string& title) {
    asked_.push_back({false, text, title, buttonsAndIcon, {}});
    if (messageAnswers_.empty()) {
        // The low three bits hold the button set: 36 & 7 is 4, whatever the icon.
        const int buttons = buttonsAndIcon & 7;
        return buttons == forms::vbOKOnly  ? forms::vbOK
               : buttons == forms::vbYesNo ? forms::vbNo
                                           : forms::vbCancel;
    }
    const int answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

std::optional<std::string> RecordingDialogs::inputBox(const std::string& prompt,
                                                      const std::string& title,
                                                      const std::string& defaultText) {
    asked_.push_back({true, prompt, title, 0, defaultText});
    if (inputAnswers_.empty()) return std::nullopt;
    auto answer = inputAnswers_.front();
    inputAnswers_.pop_front();
    return answer;
}

} // namespace kiv::testing
