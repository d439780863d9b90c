#pragma once
// The walks as the command line runs them: the windows' Save walk and drive check, told each
// folder as it goes and stopped at the next folder when asked.

#include "kiv/drivecheck/check_tree.h"
#include "kiv/snapshot/walk_guard.h"
#include "kiv/snapshot/walk_outcome.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::cli {

using snapshot::WalkOutcome;

// Asked after each folder with it; false stops the walk there.
using KeepGoing = std::function<bool(std::string_view folder)>;

// The Save walk from folder; writeIndex as the whole-drive save does. onSaved, when given, is
// told each saved folder's file names.
WalkOutcome
saveTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
         std::string_view windowsDirectory, std::string_view folder, bool writeIndex,
         const std::function<void(const std::string&, const std::vector<std::string>&)>& onSaved,
         const KeepGoing& keepGoing);

// The drive check's walk from folder; onFolder is given every checked folder's findings.
WalkOutcome checkTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                      std::string_view windowsDirectory, std::string_view folder,
                      const std::function<void(const drivecheck::FolderResult&)>& onFolder,
                      const KeepGoing& keepGoing);

} // namespace kiv::cli
