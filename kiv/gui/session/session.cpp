#include "kiv/gui/session/session.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/launcher/launcher.h"

namespace kiv {

Session::Session(platform::dosfs::FileSystem& fs, Services services)
    : fs_(fs), walks_(fs), services_(std::move(services)) {}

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
