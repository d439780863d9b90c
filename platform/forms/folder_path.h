#pragma once
// Folder paths as the folder lists show them: "C:\" at a root, otherwise "C:\Program Files"
// (drive letter upper case, each name as the host spells it, no trailing backslash). The file
// system makes them (platform::dosfs::FileSystem::canonicalFolder); the lists only join names.

#include <string>

namespace platform::forms {

// The path to a name inside such a folder: "C:\" + "a" -> "C:\a", "C:\x" + "a" -> "C:\x\a".
std::string joinFolder(const std::string& folder, const std::string& name);

} // namespace platform::forms
