/*
 * Sets up and runs a tree walk in Delete mode, carrying the caller's stop check and dry-run flag
 * in the options and handing the walk's outcome back unaltered.
 */
#include "kiv/cli/forget.h"

#include "kiv/cli/report.h"
#include "kiv/snapshot/tree_walk.h"

namespace kiv::cli {

WalkOutcome forgetTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                       std::string_view windowsDirectory, std::string_view folder, bool dryRun,
                       const std::function<void(const std::string&)>& onSnapshot,
                       const KeepGoing& keepGoing) {
    snapshot::WalkOptions options;
    options.keepGoing = keepGoing;
    options.dryRun = dryRun;
    // An empty onSnapshot leaves onDeleted unset. The lambda holds onSnapshot by reference, so
    // options must not outlive this call.
    if (onSnapshot)
        options.onDeleted = [&onSnapshot](const std::string& folder, const std::string& name) {
            onSnapshot(folderText(folder) + name);
        };
    return snapshot::WalkTreeWith(fs, claim, windowsDirectory, folder, snapshot::WalkMode::Delete,
                                  "*.*", options);
}

} // namespace kiv::cli
