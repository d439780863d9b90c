#pragma once
// Message box and input box with the original's constants and answers. Both go through one
// seam, so that tests can answer them without a person.

#include <deque>
#include <optional>
#include <string>
#include <vector>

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

// Tests: installs itself as the seam for its lifetime, answers from queues and logs every
// dialog asked. With its queue empty a message box answers vbCancel (vbOK for an OK-only box,
// vbNo for Yes/No) and an input box answers Cancel.
class RecordingDialogs : public DialogSeam {
public:
    struct Asked {
        bool input = false; // input box (else message box)
        std::string text;   // the text or prompt
        std::string title;
        int flags = 0; // buttons and icon of a message box
        std::string defaultText;
    };

    RecordingDialogs() { setDialogSeamForTesting(this); }
    ~RecordingDialogs() override { setDialogSeamForTesting(nullptr); }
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

    int messageBox(const std::string& text, int buttonsAndIcon, const std::string& title) override {
        asked_.push_back({false, text, title, buttonsAndIcon, {}});
        if (messageAnswers_.empty()) {
            int buttons = buttonsAndIcon & 7;
            return buttons == vbOKOnly ? vbOK : buttons == vbYesNo ? vbNo : vbCancel;
        }
        int answer = messageAnswers_.front();
        messageAnswers_.pop_front();
        return answer;
    }

    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override {
        asked_.push_back({true, prompt, title, 0, defaultText});
        if (inputAnswers_.empty()) return std::nullopt;
        auto answer = inputAnswers_.front();
        inputAnswers_.pop_front();
        return answer;
    }

private:
    std::deque<int> messageAnswers_;
    std::deque<std::optional<std::string>> inputAnswers_;
    std::vector<Asked> asked_;
};

} // namespace platform::forms
