#include "kiv/snapshot/tree_walk.h"

#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/untouchable_list.h"
#include "kiv/snapshot/walk_order.h"
#include "platform/text/cp1252.h"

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
        if (!fs.deleteFile(FolderIndexPath) && fs.exists(FolderIndexPath)) return;
        file_.open(fs, FolderIndexPath, FolderRecordLength);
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

// The listed file that folder + "kiv.dat" names, the way a path lookup finds it: the exact name
// first, else the first equal under the name comparison. Null when there is none.
const dosfs::Entry* oldSnapshotEntry(const std::vector<const dosfs::Entry*>& files) {
    const dosfs::Entry* caseVariant = nullptr;
    for (const auto* entry : files) {
        if (entry->name == SnapshotName) return entry;
        if (caseVariant == nullptr && platform::text::sameName(entry->name, SnapshotName))
            caseVariant = entry;
    }
    return caseVariant;
}

class Walk {
public:
    Walk(dosfs::FileSystem& fs, std::string_view windowsDirectory, WalkMode mode,
         std::string_view pattern)
        : fs_(fs), mode_(mode), pattern_(pattern), untouchable_(std::string(windowsDirectory)) {}

    // Visits folder and answers the names of its plain subfolders, in listing order.
    std::vector<std::string> visit(const std::string& folder, FolderIndex* index) {
        std::vector<std::string> subfolders;
        if (untouchable_.contains(fs_, folder)) return subfolders;

        const std::string snapshot = folder + std::string(SnapshotName);
        fs_.setAttributes(snapshot, dosfs::attr::Normal);
        if (mode_ == WalkMode::Delete) fs_.deleteFile(snapshot);
        if (index != nullptr) index->add(folder);

        // One listing serves both the subfolders and, in Save, the files: hidden and system
        // entries are never plain folders, and folders never count as files.
        const unsigned switches =
            mode_ == WalkMode::Save
                ? dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System
                : dosfs::list::Folders;
        const auto entries = fs_.listFolder(folder, "*.*", switches);
        std::vector<const dosfs::Entry*> files;
        for (const auto& entry : entries) {
            if ((entry.attributes & dosfs::attr::Directory) != 0) {
                if (isPlainFolder(entry)) subfolders.push_back(entry.name);
            } else if (mode_ == WalkMode::Save && dosfs::matchesPattern(entry.name, pattern_)) {
                files.push_back(&entry);
            }
        }
        if (mode_ == WalkMode::Save) saveSnapshot(snapshot, files);
        return subfolders;
    }

private:
    void saveSnapshot(const std::string& snapshot, const std::vector<const dosfs::Entry*>& files) {
        // The old snapshot goes before the new one is made, so it is not one of the files. (One
        // that stayed read-only can be neither replaced nor deleted, whatever the list holds.)
        const dosfs::Entry* old = oldSnapshotEntry(files);
        std::vector<std::string> names;
        names.reserve(files.size());
        for (const auto* entry : files)
            if (entry != old) names.push_back(entry->name);
        if (names.empty()) {
            fs_.deleteFile(snapshot);
            return;
        }
        fs_.replaceFile(snapshot, encodeList(names, SnapshotRecordLength),
                        dosfs::attr::Hidden | dosfs::attr::System);
    }

    dosfs::FileSystem& fs_;
    WalkMode mode_;
    std::string pattern_;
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
    std::string folder(startFolder);
    do {
        pending.add(folder, walk.visit(folder, index ? &*index : nullptr));
        if (yield) yield();
    } while (pending.next(folder));
    return WalkResult::Done;
}

} // namespace kiv::snapshot
