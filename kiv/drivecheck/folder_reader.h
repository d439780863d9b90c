#pragma once
// The disk work of the drive check for one folder, in the three calls the walk makes: the
// untouchable test, one listing, and the snapshot. The walk knows nothing else of how the disk is
// reached.

#include "kiv/snapshot/untouchable_list.h"
#include "platform/dosfs/filesystem.h"

#include <string>
#include <string_view>
#include <vector>

namespace kiv::drivecheck {

struct FolderListing {
    std::vector<std::string> subfolders; // the plain subfolders' names, in listing order
    std::vector<std::string> files;      // every file's name, hidden and system ones too
};

class FolderReader {
public:
    // windowsDirectory ends in a backslash; the untouchable-folders file lies there.
    FolderReader(platform::dosfs::FileSystem& fs, std::string windowsDirectory);

    // Whether folder is listed in the untouchable-folders file as it is now (created empty when
    // missing).
    bool isUntouchable(std::string_view folder);

    // The folder's entries; a folder that cannot be listed gives none.
    FolderListing list(std::string_view folder);

    // The names folder's kiv.dat stores, up to its first empty record. A missing kiv.dat is
    // created empty (and visible), as every opening of a record file does.
    std::vector<std::string> readSnapshot(std::string_view folder);

private:
    platform::dosfs::FileSystem& fs_;
    snapshot::UntouchableList untouchable_;
};

} // namespace kiv::drivecheck
