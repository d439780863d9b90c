#pragma once
// The drive check: every folder of a tree compared with its snapshot, depth first in pre-order
// as the tree walk goes, each folder's findings handed over as they are. It writes no snapshot
// and leaves the saved-folders index alone; a folder checked without a kiv.dat is left holding an
// empty, visible one.

#include "kiv/snapshot/walk_guard.h"
#include "kiv/snapshot/walk_outcome.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::drivecheck {

// One checked folder's findings.
struct FolderResult {
    std::string folder;                    // as the walk forms it, ending in a backslash
    std::vector<std::string> newFiles;     // lower-cased, in listing order; never "kiv.dat"
    std::vector<std::string> deletedFiles; // as stored, in record order
};

// Checks root (ending in a backslash) and every plain folder below it, leaving out untouchable
// folders with everything below them (the untouchable-folders file in windowsDirectory is read
// afresh for every folder). onFolder gets each checked folder's result (also when it found
// nothing) and may take its lists; yield runs once after every folder, untouchable ones too.
// Either ends the walk at once by returning false. The walk holds slot for its whole length.
// The outcome: Done (every folder checked), Stopped (a callback ended it), Refused (another
// walk holds the slot; nothing was touched) or Failed (short of descriptors or memory even after
// backing off: no folder after the last one reported was checked), with every step that failed
// (a folder or snapshot that could not be read, an empty kiv.dat that could not be made).
snapshot::WalkOutcome CheckTree(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                                std::string_view windowsDirectory, std::string_view root,
                                const std::function<bool(FolderResult&)>& onFolder,
                                const std::function<bool()>& yield);
// The same under a claim its caller holds already (a window claims the slot before it starts the
// thread that walks); Refused when the claim is not held.
snapshot::WalkOutcome CheckTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                                std::string_view windowsDirectory, std::string_view root,
                                const std::function<bool(FolderResult&)>& onFolder,
                                const std::function<bool()>& yield);

} // namespace kiv::drivecheck
