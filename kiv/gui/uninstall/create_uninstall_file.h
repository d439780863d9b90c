#pragma once
// "Create uninstall file" as either window runs it: the window-side half that asks for the name
// and shows the hourglass, around the writer of uninstall_file.h.

#include "kiv/gui/session/session.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

// Nothing when the list is empty; otherwise asks for the name and, unless the answer is empty or
// no uninstall file's name, writes records() under it with the hourglass up.
void createUninstallFile(platform::dosfs::FileSystem& fs, const Services& services,
                         std::string_view windowsDirectory, int listCount,
                         const std::function<std::vector<std::string>()>& records);

} // namespace kiv::uninstall
