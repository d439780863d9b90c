// Setup: installs Kiv from the folder it is started in, or removes an installation again.
#include "platform/dosfs/filesystem.h"
#include "platform/forms/system.h"
#include "setup/gui/form1.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Setup");
    platform::forms::useClassicLook();

    if (const auto refusal = platform::dosfs::FileSystem::prefixRefusal(); !refusal.empty()) {
        std::fprintf(stderr, "Setup: %s\n", refusal.c_str());
        return 2;
    }
    // Installing onto a machine Kiv never ran on lays out its drives first.
    const auto prefix = platform::dosfs::FileSystem::defaultPrefix();
    if (!platform::dosfs::FileSystem::createPrefix(prefix)) {
        std::fprintf(stderr, "Setup: cannot create the drives folder %s\n", prefix.c_str());
        return 1;
    }
    platform::dosfs::FileSystem fs(prefix);

    setup::Form1 window(fs);
    window.showModeless();
    return QApplication::exec();
}
