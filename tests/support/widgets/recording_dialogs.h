#pragma once
// The dialog seam for tests: installs itself for its lifetime, answers from queues and logs every
// dialog asked. With its queue empty a message box answers vbCancel (vbOK for an OK-only box,
// vbNo for Yes/No) and an input box answers Cancel.

#include "platform/forms/dialogs.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kiv::testing {

class RecordingDialogs : public platform::forms::DialogSeam {
public:
    struct Asked {
        bool input = false; // input box (else message box)
        std::string text;   // the text or prompt
        std::string title;
        int flags = 0; // buttons and icon of a message box
        std::string defaultText;
    };

    RecordingDialogs();
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    void answerMessage(int answer) { messageAnswers_.push_back(answer); }
    void answerInput(std::optional<std::string> answer) {
        inputAnswers_.push_back(std::move(answer));
    }

    const std::vector<Asked>& asked() const { return asked_; }
    void clearLog() { asked_.clear(); }
    // Answers queued but never asked for.
    std::size_t unusedAnswers() const { return messageAnswers_.size() + inputAnswers_.size(); }

    int messageBox(const std::string& text, int buttonsAndIcon, const std::string& title) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;

private:
    std::deque<int> messageAnswers_;
    std::deque<std::optional<std::string>> inputAnswers_;
    std::vector<Asked> asked_;
};

} // namespace kiv::testing
