#pragma once
// What the windows of one run of Kiv share, made once by the program and handed to every window:
// the drives, the one walk slot, the Windows directory and the current drive as the main window
// found them, and the services a window asks of the machine. No window reaches into another for
// any of these.

#include "kiv/snapshot/walk_guard.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace kiv {

// The machine's services a window uses; each defaults to the platform's own.
struct Services {
    // A message box: the pressed button (see platform/forms/dialogs.h).
    std::function<int(const std::string& text, int buttonsAndIcon, const std::string& title)>
        messageBox;
    // An input box: the typed text, empty on Cancel.
    std::function<std::string(const std::string& prompt, const std::string& title)> inputBox;
    // Starts a file as a program without waiting; whether a process was started.
    std::function<bool(const platform::dosfs::FileSystem& fs, std::string_view dosPath)>
        startProgram;
    // Empties the clipboard.
    std::function<void()> clearClipboard;
};
Services platformServices();

class Session {
public:
    explicit Session(platform::dosfs::FileSystem& fs, Services services = platformServices());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::dosfs::FileSystem& fileSystem() const { return fs_; }
    // The one walk slot of the program: every walk claims it, and with it the prefix's walk lock.
    // A command that must run between two folders of a walk holds a WalkPause of it.
    snapshot::WalkSlot& walkSlot() { return walks_; }
    const Services& services() const { return services_; }

    // The Windows directory as the main window keeps it: lower case, a backslash last
    // ("c:\windows\"), read once at start-up. Empty before.
    const std::string& windowsDirectory() const { return windowsDirectory_; }
    void setWindowsDirectory(std::string folder) { windowsDirectory_ = std::move(folder); }

    // The drive the main window's drive list shows, as it shows it ("c: [label]"): the drive of
    // the whole-drive commands.
    const std::string& currentDrive() const { return currentDrive_; }
    void setCurrentDrive(std::string driveText) { currentDrive_ = std::move(driveText); }

    // The main window: the parent of the windows opened from it.
    QWidget* mainWindow() const { return mainWindow_; }
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    platform::dosfs::FileSystem& fs_;
    snapshot::WalkSlot walks_;
    Services services_;
    std::string windowsDirectory_;
    std::string currentDrive_;
    QWidget* mainWindow_ = nullptr;
};

} // namespace kiv
