#pragma once
// Folder snapshots: the one-folder check and save, which leave an untouchable folder alone (see
// untouchable_list.h).

#include "platform/dosfs/filesystem.h"

#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

struct CheckResult {
    std::vector<std::string> newFiles;     // "New files", in listing order
    std::vector<std::string> deletedFiles; // "Deleted files", in record order, as stored
};

// "Check for movements in this folder": listedNames are the names the file list shows after a
// refresh (see fileListNames), taken over by the comparison. Leaves an empty visible kiv.dat where
// there was none. Both lists empty when the folder is untouchable.
[[nodiscard]] CheckResult checkFolder(platform::dosfs::FileSystem& fs,
                                      std::string_view windowsDirectory,
                                      std::string_view folderPath,
                                      std::vector<std::string> listedNames);

enum class SaveOutcome { Saved, Untouchable, Failed };

// "Save movements for this folder": replaces the folder's kiv.dat whole with listedNames (names
// that do not fit a record left out), hidden + system afterwards; an empty list gives a 0-byte
// file. An untouchable folder is left alone.
[[nodiscard]] SaveOutcome saveFolder(platform::dosfs::FileSystem& fs,
                                     std::string_view windowsDirectory, std::string_view folderPath,
                                     const std::vector<std::string>& listedNames);

} // namespace kiv::snapshot
