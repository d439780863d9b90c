// The window program: the main window and all it opens. `kiv` without arguments hands over to it;
// Setup's package ships it as the program itself, so it still runs a command given arguments.

#include "kiv/app/program_start.h"
#include "kiv/cli/command_line.h"
#include "kiv/gui/app/hot_stuff_menu.h"
#include "kiv/gui/main/main_window.h"
#include "kiv/gui/session/session.h"
#include "platform/dosfs/filesystem.h"
#include "platform/forms/application.h"
#include "platform/forms/system.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    kiv::app::allowWalkDescriptors();
    // With a command it runs without a display: no window and no GUI platform is ever loaded.
    if (kiv::cli::wanted(argc, argv)) return kiv::cli::main(argc, argv);

    // Without a display Qt would abort; the command line needs none.
    constexpr const char* NoDisplay =
        "kiv: no display found to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set); the commands need none: see 'kiv --help'";
    if (!platform::forms::displayNamed()) {
        std::fprintf(stderr, "%s\n", NoDisplay);
        return kiv::cli::Failure;
    }
    platform::forms::exitWhenNoDisplay(
        "kiv: the display could not be opened; the commands need none: see 'kiv --help'",
        kiv::cli::Failure);
    platform::forms::Application app(argc, argv);
    QApplication::setApplicationName("kiv");
    // The desktop names the window after its entry, kiv.desktop, not after this program's file.
    QGuiApplication::setDesktopFileName("kiv");
    platform::forms::useClassicLook();

    // A command-line walk refused meanwhile names the window as the walk it waits for.
    platform::dosfs::FileSystem::setWalkHolderName("the Kiv window");
    if (const auto refusal = platform::dosfs::FileSystem::prefixRefusal(); !refusal.empty()) {
        std::fprintf(stderr, "kiv: %s\n", refusal.c_str());
        return 2;
    }
    const auto prefix = platform::dosfs::FileSystem::defaultPrefix();
    if (!platform::dosfs::FileSystem::createPrefix(prefix)) {
        std::fprintf(stderr, "kiv: cannot create the drives folder %s\n", prefix.c_str());
        return 1;
    }
    platform::dosfs::FileSystem fs(prefix);
    kiv::Session session(fs);

    kiv::main::Main window(session);
    new kiv::app::HotStuffMenu(session, window); // owned by the window
    // Kiv ends with its main window (or at once, from its quit buttons), whatever else is open.
    QObject::connect(&window, &platform::forms::Form::unloaded, &app, &QCoreApplication::quit);
    window.load(); // start-up, with the first run's save before the window is shown
    window.showAfterStartUp();
    return QApplication::exec();
}
