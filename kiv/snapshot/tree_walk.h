#pragma once
// The walk over a folder and everything below it that rewrites (Save) or removes (Delete) every
// folder's snapshot, depth first in pre-order; a Save walk also writes the saved-folders index.

#include "kiv/snapshot/walk_guard.h"
#include "kiv/snapshot/walk_outcome.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

enum class WalkMode { Save, Delete };

// What the command line asks of a walk beyond what the windows do.
struct WalkOptions {
    // Whether a Save walk writes the saved-folders index (the whole-drive save does; a save of a
    // folder's tree leaves the index alone).
    bool writeIndex = true;
    // Told each saved folder's file names as the walk found them (also those too long for a
    // record), before its snapshot is written.
    std::function<void(const std::string& folder, const std::vector<std::string>& names)> onSaved;
    // Asked after each folder with that folder; false ends the walk there (every snapshot
    // written so far stays whole).
    std::function<bool(std::string_view folder)> keepGoing;
    // Asked after each folder, before keepGoing: whether every snapshot of the folders visited
    // so far must be written (or removed) by then. Without it they are, at the latest, when the
    // walk ends; a command run from keepGoing that reads or writes those snapshots asks for it.
    std::function<bool()> settle;
    // A Delete walk tells each snapshot it removes (its folder as the walk forms it, its name as
    // listed) before it goes; with dryRun nothing is removed, only told.
    std::function<void(const std::string& folder, const std::string& name)> onDeleted;
    bool dryRun = false;
};

// Walks startFolder (ending in a backslash) in the given mode, listing each folder's files with
// pattern, and calls yield once after each folder, every snapshot of the folders before it
// written. Refused, touching nothing, while another walk
// holds slot (also one started from inside yield). A snapshot that cannot be written or removed,
// a folder that cannot be read or listed in the index, is a failed step of the outcome; the
// walk goes on with the next one. Short of descriptors or memory it never takes a folder for
// unreadable: it backs off, or ends as Failed before that folder (see walkFolders).
WalkOutcome WalkTree(platform::dosfs::FileSystem& fs, WalkSlot& slot,
                     std::string_view windowsDirectory, std::string_view startFolder, WalkMode mode,
                     std::string_view pattern, const std::function<void()>& yield);
// The same with the command line's options; Stopped when keepGoing ended it.
WalkOutcome WalkTreeWith(platform::dosfs::FileSystem& fs, WalkSlot& slot,
                         std::string_view windowsDirectory, std::string_view startFolder,
                         WalkMode mode, std::string_view pattern, const WalkOptions& options);
// The same under a claim its caller holds already (a window claims the slot before it starts the
// thread that walks); Refused when the claim is not held.
WalkOutcome WalkTreeWith(platform::dosfs::FileSystem& fs, const WalkClaim& claim,
                         std::string_view windowsDirectory, std::string_view startFolder,
                         WalkMode mode, std::string_view pattern, const WalkOptions& options);

} // namespace kiv::snapshot
