#pragma once
// "Create uninstall file" as either window runs it: the window-side half that turns the window's
// list into records, asks for the name and shows the hourglass, around the writer of
// uninstall_file.h.

#include "kiv/gui/session/session.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

inline constexpr std::string_view NamePrompt =
    "Please enter name of the uninstall file (no extension).";
inline constexpr std::string_view NameTitle = "Create Uninstall File";

// The records of the main window: the path label's caption, then the entries as listed. An entry
// that is not one name (holding "\\" or "/", or "." or "..") is left out: it would read back as
// another file, or as a folder.
std::vector<std::string> recordsFromMain(std::string_view pathLabel,
                                         const std::vector<std::string>& entries);
// The records of the drive-check window: its lines, each file line without its leading TAB; a
// file line that is not one name is left out.
std::vector<std::string> recordsFromDriveCheck(const std::vector<std::string>& lines);

// Nothing when the list is empty; otherwise asks for the name and, unless the answer is empty or
// no uninstall file's name, writes records() under it with the hourglass up.
void createUninstallFile(platform::dosfs::FileSystem& fs, const Services& services,
                         std::string_view windowsDirectory, int listCount,
                         const std::function<std::vector<std::string>()>& records);

} // namespace kiv::uninstall
