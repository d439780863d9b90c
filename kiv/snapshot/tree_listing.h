#pragma once
// A tree as the host has it, listed whole into memory, and what changed between two such
// listings: the tracking of an installation compares the tree with itself, before and after,
// and needs neither snapshots nor Kiv's walks' rules. Every folder below the root is entered,
// whatever its name, attributes or the untouchable-folders file say; a link is an entry and is
// never entered. Names are kept exactly as the host has them and compared byte for byte.
#include "kiv/snapshot/folder_walk.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

using platform::dosfs::HostEntry;

struct ListedFolder {
    std::string path; // a DOS path ending in a backslash, its names as the host spells them
    std::vector<HostEntry> entries; // in listing order; none when it could not be listed
    bool listed = false;
    std::string failure; // why it could not be listed
};

struct TreeListing {
    std::vector<ListedFolder> folders; // in the walk's order: each folder before those below it
    // Done, Stopped, or Failed short of descriptors or memory even after backing off.
    WalkEnd end = WalkEnd::Done;
    std::string endFolder; // Stopped: the folder listed last; Failed: the one it could not list
    int error = 0;         // Failed: why
};

// Lists root (a folder path ending in a backslash) and every folder below it on the walk
// engine's threads. keepGoing is asked after every folder with its path; false stops the walk.
TreeListing listTree(platform::dosfs::FileSystem& fs, std::string_view root,
                     const std::function<bool(std::string_view folder)>& keepGoing);

enum class Change : std::uint8_t {
    New,     // not there before
    Gone,    // there before, not now
    Changed, // there before and now, but another kind, size, time or file
};

struct EntryChange {
    Change change;
    HostEntry entry; // as it is now; as it was for a gone entry
};

// One folder's changes, and whether it is new itself.
struct FolderChanges {
    std::string path;
    bool isNew = false; // not a folder before (a new folder, or one where something else was)
    std::vector<EntryChange> entries;
};

// A folder that one of the listings could not read: nothing in it or below it is compared.
struct UnreadFolder {
    std::string path;
    bool before = false; // which listing failed (before the command, else after it)
    std::string failure;
};

struct TreeChanges {
    // Folders with changes or new ones, in the after listing's order, then the folders that are
    // gone, in the before listing's order.
    std::vector<FolderChanges> folders;
    std::vector<UnreadFolder> unread;
};

// Compares two listings of the same root. A file or link is changed when its kind, size,
// modification time or identity differs; a folder only when its kind or identity does (what it
// holds is compared in its own group).
TreeChanges compareListings(const TreeListing& before, const TreeListing& after);

} // namespace kiv::snapshot
