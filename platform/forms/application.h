#pragma once
// The application object of a program made of forms, and what a program asks before it makes
// one: whether there is a display to open windows on.

#include <QApplication>

namespace platform::forms {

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
};

} // namespace platform::forms
