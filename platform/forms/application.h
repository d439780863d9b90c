#pragma once
// The application object of a program made of forms: a QApplication that hands every user input
// (a mouse button, a key, the wheel, a shortcut, a context menu, a window's close) to the input
// guards before its handler runs, and tells them when the handler has returned. A program whose
// work runs on another thread makes that work wait at a safe point while a command runs, as it
// did when the work yielded to the event loop. Mouse moves, paints and timers pass unguarded.

#include <QApplication>

#include <functional>

namespace platform::forms {

class InputGuard {
public:
    virtual ~InputGuard() = default;
    // Runs handle (the input's delivery, with the handlers it calls) inside the guard.
    virtual bool around(QObject* receiver, QEvent* event, const std::function<bool()>& handle) = 0;
};

// Registered guards are asked in the order added; a guard removes itself before it goes.
void addInputGuard(InputGuard* guard);
void removeInputGuard(InputGuard* guard);

// Whether an event of this type is user input that the guards see.
bool isGuardedInput(QEvent::Type type);

// Whether the environment names a display to open windows on: DISPLAY or WAYLAND_DISPLAY set, or
// QT_QPA_PLATFORM naming a platform of its own (offscreen, say). Asked before the application is
// made, which aborts the program when it finds none.
bool displayNamed();

// From now on, Qt's failure to open the display it was given (one that is named but cannot be
// reached) prints message on standard error and ends the program with status, instead of the
// abort Qt ends it with.
void exitWhenNoDisplay(const char* message, int status);

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform::forms
