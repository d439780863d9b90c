#include "kiv/snapshot/tree_walk.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/untouchable_list.h"
#include "kiv/snapshot/walk_order.h"

#include <optional>
#include <string>
#include <vector>

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;

namespace {
// The saved-folders index, kept open for the walk. Only records that were written are counted,
// so a path that does not fit (or a failed write) leaves no gap that would end the list early.
class FolderIndex {
public:
    explicit FolderIndex(dosfs::FileSystem& fs) {
        // Written over an old index that could not be removed, the new list would be followed by
        // the old one's later records; that old index is left whole instead.
        if (!fs.deleteFile(common::FolderIndexPath) && fs.exists(common::FolderIndexPath)) return;
        file_.open(fs, common::FolderIndexPath, common::FolderRecordLength);
    }
    ~FolderIndex() { file_.close(); }
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    void add(std::string_view folderPath) {
        if (file_.WriteText(written_ + 1, folderPath)) ++written_;
    }

private:
    RecordFile file_;
    std::uint64_t written_ = 0;
};

// The old snapshot goes whatever its attributes, as after clearing them; its name is the one
// the listing gave.
constexpr unsigned OldSnapshot = dosfs::replace::Overwrite | dosfs::replace::AsListed;

class Walk {
public:
    Walk(dosfs::FileSystem& fs, std::string_view windowsDirectory, WalkMode mode,
         std::string_view pattern)
        : fs_(fs), mode_(mode), pattern_(pattern),
          everyName_(pattern == "*.*" || pattern == "*" || pattern.empty()),
          untouchable_(std::string(windowsDirectory)) {}

    // Visits the folder at path, open as folder, and answers the names of its plain
    // subfolders, in listing order.
    std::vector<std::string> visit(const std::string& path, dosfs::Folder& folder,
                                   FolderIndex* index) {
        std::vector<std::string> subfolders;
        if (untouchable_.contains(fs_, path)) return subfolders;
        if (index != nullptr) index->add(path);
        if (!folder.isOpen()) {
            // Not readable: only its old snapshot can still go, by its path.
            const std::string snapshot = path + std::string(common::SnapshotName);
            fs_.setAttributes(snapshot, dosfs::attr::Normal);
            fs_.deleteFile(snapshot);
            return subfolders;
        }

        // One listing serves the subfolders, the old snapshot and the files: hidden and system
        // entries are never plain folders, and folders never count as files.
        auto entries = folder.list("*.*", EveryEntry);
        folder.removeStaleTemporaries();
        const dosfs::Entry* old = snapshotEntry(entries);
        std::vector<std::string> names;
        names.reserve(entries.size());
        // The names move out of the listing; only the old snapshot's entry is read afterwards.
        for (auto& entry : entries) {
            if ((entry.attributes & dosfs::attr::Directory) != 0) {
                if (isPlainFolder(entry)) subfolders.push_back(std::move(entry.name));
            } else if (mode_ == WalkMode::Save && &entry != old &&
                       (everyName_ || dosfs::matchesPattern(entry.name, pattern_))) {
                names.push_back(std::move(entry.name));
            }
        }
        // A folder of that name is neither replaced nor removed.
        if (old != nullptr && (old->attributes & dosfs::attr::Directory) != 0) return subfolders;
        // Every visited folder loses its old snapshot; Save writes a new one where there are files.
        if (mode_ == WalkMode::Save && !names.empty())
            folder.replaceFile(old != nullptr ? old->name : std::string(common::SnapshotName),
                               encodeList(names, common::SnapshotRecordLength),
                               dosfs::attr::Hidden | dosfs::attr::System, OldSnapshot);
        else if (old != nullptr)
            folder.deleteFile(old->name, OldSnapshot);
        return subfolders;
    }

private:
    dosfs::FileSystem& fs_;
    WalkMode mode_;
    std::string pattern_;
    bool everyName_; // the pattern matches every name
    UntouchableList untouchable_;
};

} // namespace

WalkMode walkModeFromWord(std::string_view word) {
    return word == "Save" ? WalkMode::Save : WalkMode::Delete;
}

WalkResult WalkTree(dosfs::FileSystem& fs, WalkSlot& slot, std::string_view windowsDirectory,
                    std::string_view startFolder, WalkMode mode, std::string_view pattern,
                    const std::function<void()>& yield) {
    const WalkClaim claim(slot);
    if (!claim.held()) return WalkResult::Refused;

    std::optional<FolderIndex> index;
    if (mode == WalkMode::Save) index.emplace(fs);
    Walk walk(fs, windowsDirectory, mode, pattern);

    PendingFolders pending;
    std::string path(startFolder);
    dosfs::Folder folder = fs.openFolder(path);
    do {
        auto subfolders = walk.visit(path, folder, index ? &*index : nullptr);
        pending.add(std::move(path), std::move(folder), std::move(subfolders));
        if (yield) yield();
    } while (pending.next(path, folder));
    return WalkResult::Done;
}

} // namespace kiv::snapshot
