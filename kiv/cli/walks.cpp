#include "kiv/cli/walks.h"

#include "kiv/snapshot/tree_walk.h"

namespace kiv::cli {

WalkOutcome
saveTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
         std::string_view windowsDirectory, std::string_view folder, bool writeIndex,
         const std::function<void(const std::string&, const std::vector<std::string>&)>& onSaved,
         const KeepGoing& keepGoing) {
    snapshot::WalkOptions options;
    options.writeIndex = writeIndex;
    options.onSaved = onSaved;
    options.keepGoing = keepGoing;
    return snapshot::WalkTreeWith(fs, claim, windowsDirectory, folder, snapshot::WalkMode::Save,
                                  "*.*", options);
}

WalkOutcome checkTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                      std::string_view windowsDirectory, std::string_view folder,
                      const std::function<void(const drivecheck::FolderResult&)>& onFolder,
                      const KeepGoing& keepGoing) {
    std::string current(folder);
    return drivecheck::CheckTree(
        fs, claim, windowsDirectory, folder,
        [&](drivecheck::FolderResult& result) {
            current = result.folder;
            if (onFolder) onFolder(result);
            return true;
        },
        [&] { return !keepGoing || keepGoing(current); });
}

} // namespace kiv::cli
