#pragma once
// What a click on a file action's icon does in either window: the window-side half that asks the
// user (the folder to copy to, the Yes to delete, the "Sorry..." of a failed recovery) and hands
// the answers to the file actions.

#include "kiv/actions/file_actions.h"
#include "kiv/gui/session/session.h"

#include <array>
#include <functional>

class QObject;
namespace platform::forms {
class Image;
}

namespace kiv::actions {

// One action in the main window, on the folder its lists were checked in.
void runInMain(platform::dosfs::FileSystem& fs, const Services& services, Action action,
               const CheckedFolder& folder, ResultList& lstNew, ResultList& lstDel);

// One action in the drive-check window, on its folder and file lines.
void runInDriveCheck(platform::dosfs::FileSystem& fs, const Services& services, Action action,
                     ResultList& lstNew, ResultList& lstDel);

// Connects a window's four action icons (Copy, Delete, Execute, Recover, in that order) to run,
// which carries the action out on that window's lists; the connections live as long as window.
void connectActionIcons(QObject* window, const std::array<platform::forms::Image*, 4>& icons,
                        std::function<void(Action)> run);

} // namespace kiv::actions
