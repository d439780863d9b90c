#pragma once
// The folder a DOS path names, written the way the folder lists report it: "C:\" at a root,
// otherwise "C:\Program Files" (drive letter upper case, each name as the host spells it, no
// trailing backslash). Accepts "c:" and "c:\" for a root, "c:rel", "\rel" (current drive),
// relative paths (current directory), "/" as a separator, "." and "..".

#include "platform/dosfs/filesystem.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::forms {

// Empty when the path names no existing folder.
std::optional<std::string> canonicalFolder(const platform::dosfs::FileSystem& fs,
                                           std::string_view dosPath);

// The path to a name inside a canonical folder: "C:\" + "a" -> "C:\a", "C:\x" + "a" -> "C:\x\a".
std::string joinFolder(const std::string& folder, const std::string& name);

} // namespace platform::forms
