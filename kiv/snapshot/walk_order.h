#pragma once
// What every walk over a drive shares: which folders it enters and in what order it visits them.

#include "platform/dosfs/filesystem.h"

#include <string>
#include <utility>
#include <vector>

namespace kiv::snapshot {

// A listed entry that a walk enters: a folder with no attribute but the directory bit (so not
// read-only, hidden, system, archive or a link), other than "." and "..".
inline bool isPlainFolder(const platform::dosfs::Entry& entry) {
    return entry.attributes == platform::dosfs::attr::Directory && entry.name != "." &&
           entry.name != "..";
}

// The folders still to visit, depth first in pre-order: for each folder on the way down, its
// subfolders in listing order and the next one of them to visit. A folder's subfolders are
// visited right after it, and nothing already waiting is ever moved to make room for them.
class PendingFolders {
public:
    // The plain subfolder names of parent (a folder path ending in a backslash), in listing
    // order; they are the next folders handed out.
    void add(std::string parent, std::vector<std::string> names) {
        if (!names.empty()) levels_.push_back({std::move(parent), std::move(names), 0});
    }

    // The path of the next folder to visit (ending in a backslash); false when none is left.
    bool next(std::string& folder) {
        while (!levels_.empty() && levels_.back().next == levels_.back().names.size())
            levels_.pop_back();
        if (levels_.empty()) return false;
        Level& level = levels_.back();
        folder = level.parent + level.names[level.next++] + '\\';
        return true;
    }

private:
    struct Level {
        std::string parent;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Level> levels_;
};

} // namespace kiv::snapshot
