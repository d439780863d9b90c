#include "platform/forms/application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform::forms {

namespace {
// The GUI thread's guards; only that thread delivers input.
std::vector<InputGuard*>& guards() {
    static std::vector<InputGuard*> registered;
    return registered;
}

bool throughGuards(std::size_t from, QObject* receiver, QEvent* event,
                   const std::function<bool()>& deliver) {
    if (from == guards().size()) return deliver();
    return guards()[from]->around(
        receiver, event, [&] { return throughGuards(from + 1, receiver, event, deliver); });
}
} // namespace

void addInputGuard(InputGuard* guard) {
    guards().push_back(guard);
}

void removeInputGuard(InputGuard* guard) {
    std::erase(guards(), guard);
}

bool isGuardedInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

namespace {
const char* noDisplayMessage = nullptr;
int noDisplayStatus = 1;
QtMessageHandler earlierHandler = nullptr;

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}
} // namespace

bool displayNamed() {
    return named("DISPLAY") || named("WAYLAND_DISPLAY") || named("QT_QPA_PLATFORM");
}

void exitWhenNoDisplay(const char* message, int status) {
    noDisplayMessage = message;
    noDisplayStatus = status;
    earlierHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Qt's last word before it aborts: no platform plugin could be started.
            if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
                std::fprintf(stderr, "%s\n", noDisplayMessage);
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

bool Application::notify(QObject* receiver, QEvent* event) {
    if (guards().empty() || !isGuardedInput(event->type()))
        return QApplication::notify(receiver, event);
    return throughGuards(0, receiver, event, [&] { return QApplication::notify(receiver, event); });
}

} // namespace platform::forms
