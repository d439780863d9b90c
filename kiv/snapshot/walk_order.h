#pragma once
// The order every walk over a drive visits its folders in, each opened from its parent.

#include "platform/dosfs/filesystem.h"

#include <string>
#include <utility>
#include <vector>

namespace kiv::snapshot {

// The folders still to visit, depth first in pre-order: for each folder on the way down, the
// folder itself held open, its plain subfolders in listing order and the next one of them to
// visit. A folder's subfolders are visited right after it, and nothing already waiting is ever
// moved to make room for them. Each subfolder is opened from its open parent, so no path is
// resolved again (a path deeper than the host's limit could not be). Levels further up than
// OpenLevels are closed again, so that no depth runs out of descriptors; the walk back up opens
// a closed level again from the nearest open one above it, name by name.
class PendingFolders {
public:
    static constexpr std::size_t OpenLevels = 200;

    // The plain subfolder names of parent (a folder path ending in a backslash, open as folder),
    // in listing order; they are the next folders handed out. Without names the folder closes.
    // parent is the folder next() handed out last, or the walk's first folder.
    void add(std::string parent, platform::dosfs::Folder folder, std::vector<std::string> names) {
        if (names.empty()) return;
        levels_.push_back({std::move(parent), std::move(folder), std::move(names), 0});
        close(levels_.size());
    }

    // The next folder to visit: its path (ending in a backslash) and the folder opened (not open
    // when it cannot be). False when none is left.
    bool next(std::string& path, platform::dosfs::Folder& folder) {
        while (!levels_.empty() && levels_.back().next == levels_.back().names.size())
            levels_.pop_back();
        if (levels_.empty()) return false;
        reopen(levels_.size() - 1);
        Level& level = levels_.back();
        const std::string& name = level.names[level.next++];
        path = level.parent + name + '\\';
        folder = level.folder.openFolder(name);
        return true;
    }

private:
    struct Level {
        std::string parent;
        platform::dosfs::Folder folder;
        std::vector<std::string> names;
        std::size_t next = 0;
    };

    // Closes the level OpenLevels above depth (the walk's first folder stays open: every
    // reopening starts at an open level).
    void close(std::size_t depth) {
        if (depth > OpenLevels + 1) levels_[depth - OpenLevels - 1].folder = {};
    }

    // Opens level at again, when it was closed, from its parent level: the folder that parent
    // handed out last. A level that cannot be opened stays closed, and its subfolders with it.
    void reopen(std::size_t at) {
        if (levels_[at].folder.isOpen() || at == 0) return;
        std::size_t from = at;
        while (from > 0 && !levels_[from - 1].folder.isOpen())
            --from;
        if (from == 0) return;
        for (std::size_t i = from; i <= at; ++i) {
            const Level& parent = levels_[i - 1];
            levels_[i].folder = parent.folder.openFolder(parent.names[parent.next - 1]);
            close(i + 1);
        }
    }

    std::vector<Level> levels_;
};

} // namespace kiv::snapshot
