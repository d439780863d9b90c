#include "kiv/housekeeping/hot_stuff_menu.h"
#include "kiv/main/main_window.h"
#include "platform/dosfs/filesystem.h"
#include "platform/forms/system.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kiv");
    // Only Main's quit buttons end the program. Main has no task-bar entry, so to Qt it is no
    // main window, and closing the drive-check window would otherwise end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::forms::useClassicLook();

    const auto prefix = platform::dosfs::FileSystem::defaultPrefix();
    if (!platform::dosfs::FileSystem::createPrefix(prefix)) {
        std::fprintf(stderr, "kiv: cannot create the drives folder %s\n", prefix.c_str());
        return 1;
    }
    platform::dosfs::FileSystem fs(prefix);

    kiv::main::Main window(fs);
    new kiv::housekeeping::HotStuffMenu(window); // owned by the window
    window.load(); // start-up, with the first run before the window is shown
    window.showModeless();
    return QApplication::exec();
}
