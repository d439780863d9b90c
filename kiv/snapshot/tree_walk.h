#pragma once
// The walk over a folder and everything below it that rewrites (Save) or removes (Delete) every
// folder's snapshot, depth first in pre-order; a Save walk also writes the saved-folders index.

#include "kiv/snapshot/walk_guard.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string_view>

namespace kiv::snapshot {

enum class WalkMode { Save, Delete };

// Only the exact word "Save" selects Save.
WalkMode walkModeFromWord(std::string_view word);

enum class WalkResult { Done, Refused };

// Walks startFolder (ending in a backslash) in the given mode, listing each folder's files with
// pattern, and calls yield once after each folder. Refused, touching nothing, while another walk
// holds slot (also one started from inside yield).
WalkResult WalkTree(platform::dosfs::FileSystem& fs, WalkSlot& slot,
                    std::string_view windowsDirectory, std::string_view startFolder, WalkMode mode,
                    std::string_view pattern, const std::function<void()>& yield);

} // namespace kiv::snapshot
