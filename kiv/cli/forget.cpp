#include "kiv/cli/forget.h"

#include "kiv/drivecheck/check_tree.h"
#include "kiv/snapshot/tree_walk.h"

namespace kiv::cli {

WalkOutcome forgetTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                       std::string_view windowsDirectory, std::string_view folder, bool dryRun,
                       const std::function<void(const std::string&)>& onSnapshot,
                       const KeepGoing& keepGoing) {
    snapshot::WalkOptions options;
    options.keepGoing = keepGoing;
    options.dryRun = dryRun;
    if (onSnapshot)
        options.onDeleted = [&onSnapshot](const std::string& snapshot) {
            // The folder as its line shows it, the name as listed.
            const std::size_t cut = snapshot.rfind('\\') + 1;
            onSnapshot(drivecheck::folderLine(snapshot.substr(0, cut)) + snapshot.substr(cut));
        };
    return snapshot::WalkTreeWith(fs, claim, windowsDirectory, folder, snapshot::WalkMode::Delete,
                                  "*.*", options);
}

} // namespace kiv::cli
