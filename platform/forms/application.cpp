/*
 * Checks the environment for a display, and installs a Qt message handler that turns a fatal
 * platform plugin message into a chosen text and exit status, passing other messages on.
 */
#include "platform/forms/application.h"

#include <cstdio>
#include <cstdlib>

namespace platform::forms {

namespace {
// Held outside the function because a Qt message handler is a plain function pointer, so the
// lambda can capture nothing.
const char* noDisplayMessage = nullptr;
int noDisplayStatus = 1;
QtMessageHandler earlierHandler = nullptr;

// A variable set to an empty string counts as unset.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}
} // namespace

bool displayNamed() {
    return named("DISPLAY") || named("WAYLAND_DISPLAY") || named("QT_QPA_PLATFORM");
}

// Only the pointer is kept, so message must outlive the handler's use.
void exitWhenNoDisplay(const char* message, int status) {
    noDisplayMessage = message;
    noDisplayStatus = status;
    earlierHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Qt's last word before it aborts: no platform plugin could be started.
            if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
                std::fprintf(stderr, "%s\n", noDisplayMessage);
                // Skips static destructors and atexit handlers, and never returns to Qt's abort.
                std::_Exit(noDisplayStatus);
            }
            if (earlierHandler != nullptr) {
                earlierHandler(type, context, text);
                return;
            }
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
            if (type == QtFatalMsg) std::abort();
        });
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

} // namespace platform::forms
