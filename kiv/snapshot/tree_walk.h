#pragma once
// The walks over a folder and everything below it, depth first in pre-order, as one job: a
// request says what the walk does in every folder (rewrite its snapshot, remove it, or compare
// the folder with it), a sink gets one typed report per folder and answers whether to go on, and
// the walk ends with one WalkOutcome. The command line, the windows and the benchmarks all walk
// through WalkTree.

#include "kiv/snapshot/walk_guard.h"
#include "kiv/snapshot/walk_outcome.h"
#include "platform/dosfs/filesystem.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

enum class WalkMode {
    Save,   // every folder's snapshot rewritten from its files; the saved-folders index too
    Delete, // every folder's snapshot removed
    Check,  // every folder compared with its snapshot (the drive check): nothing is written but
            // an empty, visible kiv.dat where a folder had none
};

struct WalkRequest {
    std::string root{}; // ending in a backslash; a folder's path is its parent's and its name
    WalkMode mode = WalkMode::Save;
    // Where the untouchable-folders file lies; it is read afresh for every folder.
    std::string windowsDirectory{};
    // Save: whether the saved-folders index is written (the whole-drive save does; a save of a
    // folder's tree leaves the index alone).
    bool writeIndex = true;
    // Delete: nothing is removed; the reports tell what would be.
    bool dryRun = false;
    // Save: the files a snapshot lists.
    std::string pattern = "*.*";
    // How many threads read the folders; 0 as readThreads() says. Whatever the number, the
    // reports, their order and everything written are the same.
    unsigned threads = 0;
};

// What the walk did in one visited folder, told before the folder's own changes are made.
struct FolderReport {
    std::string folder{}; // as the walk forms it, ending in a backslash
    // Save: the names its new snapshot gets, as the walk found them (also those too long for a
    // record); valid during the call only.
    std::span<const std::string> saved{};
    // Check: the new files (lower-cased, in listing order; never a kiv.dat) and the deleted ones
    // (as stored, in record order). The sink may take them.
    std::vector<std::string> newFiles{};
    std::vector<std::string> deletedFiles{};
    // Delete: the name, as listed, of the snapshot it removes (with dryRun, would remove); empty
    // when it has none.
    std::string removedSnapshot{};
    // The steps that failed by the time of the report (reading the folder or its snapshot,
    // listing it in the index). The steps done beside the walk (writing, removing or creating
    // its kiv.dat) are told in the outcome only; it holds these too.
    std::vector<StepFailure> failures{};
};

// Where the walk's reports go. Everything runs on the walk's thread.
class WalkSink {
public:
    virtual ~WalkSink() = default;
    // Each visited folder's report, in walk order. False ends the walk there (Stopped; every
    // snapshot written so far stays whole).
    virtual bool folder(FolderReport& report) = 0;
    // Once after every folder, visited or left for untouchable, with the folder visited last:
    // the place where a caller runs something between two folders. False ends the walk there.
    virtual bool between(std::string_view /*lastFolder*/) { return true; }
    // Whether every snapshot of the folders visited so far must be written (or removed) when
    // between runs, for what runs there reads or writes them. Without it they are, at the
    // latest, when the walk ends.
    virtual bool settleBetween() const { return false; }
};

// Walks request.root under claim, which its caller holds for the walk's whole length; Refused,
// touching nothing, when the claim is not held. The walk also stands between two folders while
// a WalkPause of the claim's slot is held. A step that fails (a folder or snapshot that cannot
// be read, a snapshot that cannot be written or removed, a folder not listed in the index) is a
// failed step of the outcome; the walk goes on with the next one. Short of descriptors or memory
// it never takes a folder for unreadable: it backs off, or ends as Failed before that folder
// (see walkFolders). Stopped when the sink ended it.
WalkOutcome WalkTree(platform::dosfs::FileSystem& fs, const WalkClaim& claim,
                     const WalkRequest& request, WalkSink& sink);

} // namespace kiv::snapshot
