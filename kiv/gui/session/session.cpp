#include "kiv/gui/session/session.h"

#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/launcher/launcher.h"

namespace kiv {

// A click or key arrives between two folders of the walk, as it did when the walk yielded to the
// event loop after each folder: a command it starts (a one-folder save, a file action, the
// untouchable list written) never meets a folder half done, and a dialog it opens keeps the walk
// waiting until it closes.
class Session::InputPause : public platform::forms::InputGuard {
public:
    explicit InputPause(snapshot::WalkSlot& walks) : walks_(walks) {
        platform::forms::addInputGuard(this);
    }
    ~InputPause() override { platform::forms::removeInputGuard(this); }
    InputPause(const InputPause&) = delete;
    InputPause& operator=(const InputPause&) = delete;

    bool around(QObject* /*receiver*/, QEvent* /*event*/,
                const std::function<bool()>& handle) override {
        const snapshot::WalkPause pause(walks_);
        return handle();
    }

private:
    snapshot::WalkSlot& walks_;
};

Session::Session(platform::dosfs::FileSystem& fs, Services services)
    : fs_(fs), walks_(fs), inputPause_(std::make_unique<InputPause>(walks_)),
      services_(std::move(services)) {}

Session::~Session() = default;

Services platformServices() {
    Services services;
    services.messageBox = [](const std::string& text, int buttonsAndIcon,
                             const std::string& title) {
        return platform::forms::MsgBox(text, buttonsAndIcon, title);
    };
    services.inputBox = [](const std::string& prompt, const std::string& title) {
        return platform::forms::InputBox(prompt, title);
    };
    services.startProgram = &platform::launcher::startProgram;
    services.clearClipboard = &platform::forms::clearClipboard;
    return services;
}

} // namespace kiv
