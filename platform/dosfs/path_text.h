#pragma once
// DOS path texts as both programs write them: a folder path ends in a backslash, and a name is
// joined to a folder path with one. Plain text work; nothing here asks the disk.

#include <string>
#include <string_view>

namespace platform::dosfs {

// text with a backslash appended unless it ends in one already; the empty text becomes "\".
// Nothing else changes: "c:\a\\" stays as it is.
std::string withBackslash(std::string_view text);

// A folder path ending in exactly one backslash: a run of trailing backslashes folds to one, and
// one is appended where there is none ("c:\" stays "c:\", "c:" becomes "c:\").
std::string withOneBackslash(std::string_view path);

// The path to a name inside a folder as the folder lists write it (no trailing backslash except
// at a root): "C:\" + "a" is "C:\a", "C:\x" + "a" is "C:\x\a".
std::string joinFolder(std::string_view folder, std::string_view name);

} // namespace platform::dosfs
