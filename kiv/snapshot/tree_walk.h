#pragma once
// The walk over a folder and everything below it that rewrites (Save) or removes (Delete) every
// folder's snapshot, depth first in pre-order.

#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string_view>

namespace kiv::snapshot {

inline constexpr std::string_view FolderIndexPath = "c:\\kiv-folders.dat";

enum class WalkMode { Save, Delete };

// Only the exact word "Save" selects Save.
WalkMode walkModeFromWord(std::string_view word);

enum class WalkResult { Done, Refused };

// Walks startFolder (ending in a backslash) in the given mode, listing each folder's files with
// pattern, and calls yield once after each folder. Refused, touching nothing, while another walk
// runs (also one started from inside yield).
WalkResult WalkTree(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                    std::string_view startFolder, WalkMode mode, std::string_view pattern,
                    const std::function<void()>& yield);

// Whether a walk is running now.
bool walkInProgress();

} // namespace kiv::snapshot
