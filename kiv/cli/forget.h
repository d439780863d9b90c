#pragma once
// kiv forget: the Delete walk of "Delete all kiv.dat files", from any folder.

#include "kiv/cli/walks.h"

#include <functional>
#include <string>
#include <string_view>

namespace kiv::cli {

// The Delete walk from folder: every kiv.dat it reaches goes (untouchable folders and what lies
// below them keep theirs, as do folders the walk never enters); the saved-folders index is the
// caller's to forget. onSnapshot is told each one (its path as its folder line shows it) before it
// goes; with dryRun nothing goes, and only onSnapshot is told.
WalkOutcome forgetTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                       std::string_view windowsDirectory, std::string_view folder, bool dryRun,
                       const std::function<void(const std::string&)>& onSnapshot,
                       const KeepGoing& keepGoing);

} // namespace kiv::cli
