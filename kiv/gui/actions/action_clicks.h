#pragma once
// What a click on a file action's icon does in either window: the window-side half that turns the
// selected line into the file it names, asks the user (the folder to copy to, the Yes to delete,
// the "Sorry..." of a failed recovery), hands the answers to the file actions and keeps the lists.

#include "kiv/actions/file_actions.h"
#include "kiv/gui/actions/result_list.h"
#include "kiv/gui/session/session.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

class QObject;
namespace platform::forms {
class Image;
}

namespace kiv::actions {

// The file the selected entry names. Main: every entry is a bare name in the checked folder.
std::optional<SelectedFile> selectedInMain(const ResultList& list, std::string_view folder);
// Drive check: a file line (a TAB, then the name) belongs to the nearest folder line above it.
// Nothing for no selection, a folder line, or a file line with no folder line above it.
std::optional<SelectedFile> selectedInDriveCheck(const ResultList& list);

// One action in the main window, on the folder its lists were checked in.
void runInMain(platform::dosfs::FileSystem& fs, const Services& services, Action action,
               const CheckedFolder& folder, ResultList& lstNew, ResultList& lstDel);

// One action in the drive-check window, on its folder and file lines.
void runInDriveCheck(platform::dosfs::FileSystem& fs, const Services& services, Action action,
                     ResultList& lstNew, ResultList& lstDel);

// Connects a window's four action icons (Copy, Delete, Execute, Recover, in that order) to run,
// which carries the action out on that window's lists; the connections live as long as window.
void connectActionIcons(QObject* window, const std::array<platform::forms::Image*, 4>& icons,
                        const std::function<void(Action)>& run);

} // namespace kiv::actions
