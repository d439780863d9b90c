/*
 * Routes input events through a chain of registered guards before Qt delivers them. notify()
 * passes other event types, and everything while no guard is registered, straight to QApplication.
 * For the rest, throughGuards() nests one guard's around() inside the next, with the real delivery
 * innermost.
 */
#include "platform/forms/application.h"

#include <algorithm>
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
    // With two guards, from 0 runs the first, from 1 the second, and from 2 delivers. The bool
    // comes back out through each around(). The callbacks capture by reference, so a guard must
    // run its handle before around() returns.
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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    if (guards().empty() || !isGuardedInput(event->type()))
        return QApplication::notify(receiver, event);
    return throughGuards(0, receiver, event, [&] { return QApplication::notify(receiver, event); });
}

} // namespace platform::forms
