#pragma once
// The disk work of the drive check for one folder, in the three calls the walk makes: the
// untouchable test, one listing, and the snapshot. The walk knows nothing else of how the disk is
// reached. The folder comes open (a walk opens each subfolder from its parent, see
// PendingFolders); one that could not be opened is reached by its path.

#include "kiv/snapshot/untouchable_list.h"
#include "platform/dosfs/filesystem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::drivecheck {

struct FolderListing {
    std::vector<std::string> subfolders; // the plain subfolders' names, in listing order
    std::vector<std::string> files;      // every file's name, hidden and system ones too
    bool read = false;                   // whether the folder could be read
    // The entry that the folder's path + "kiv.dat" names, if the listing has one.
    std::optional<platform::dosfs::Entry> snapshot;
};

class FolderReader {
public:
    // windowsDirectory ends in a backslash; the untouchable-folders file lies there.
    FolderReader(platform::dosfs::FileSystem& fs, std::string windowsDirectory);

    // Whether folder is listed in the untouchable-folders file as it is now (created empty when
    // missing).
    bool isUntouchable(std::string_view folder);

    // The entries of folder; a folder that cannot be listed (or opened) gives none.
    FolderListing list(const platform::dosfs::Folder& folder);

    // The names the folder's kiv.dat stores, up to its first empty record, as a record file
    // reads them. A missing kiv.dat is created empty (and visible), as every opening of a record
    // file does; a link is not followed. folder is the one at path (not open when it could not be
    // opened); listing is its own, just made.
    std::vector<std::string> readSnapshot(std::string_view path, platform::dosfs::Folder& folder,
                                          const FolderListing& listing);

private:
    platform::dosfs::FileSystem& fs_;
    snapshot::UntouchableList untouchable_;
};

} // namespace kiv::drivecheck
