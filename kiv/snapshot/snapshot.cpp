#include "kiv/snapshot/snapshot.h"

#include "kiv/snapshot/record_file.h"
#include "platform/text/cp1252.h"

#include <unordered_map>

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;
namespace text = platform::text;

namespace {
std::string snapshotPath(std::string_view folderPath) {
    return std::string(folderPath) + std::string(SnapshotName);
}

// The names not yet answered by a snapshot record, each record taking the first remaining name
// equal to it under the name comparison: the same outcome as searching the list from its start
// for every record, without the quadratic cost.
class PendingNames {
public:
    explicit PendingNames(std::vector<std::string> names)
        : names_(std::move(names)), next_(names_.size(), None), taken_(names_.size(), false) {
        first_.reserve(names_.size());
        // From the back, so that each chain of equal names runs in list order.
        for (std::size_t i = names_.size(); i-- > 0;) {
            auto [at, added] = first_.try_emplace(text::toLower(names_[i]), i);
            if (!added) {
                next_[i] = at->second;
                at->second = i;
            }
        }
    }

    // Removes the first remaining name equal to record; false when there is none.
    bool take(std::string_view record) {
        auto found = first_.find(text::toLower(record));
        if (found == first_.end() || found->second == None) return false;
        taken_[found->second] = true;
        found->second = next_[found->second];
        return true;
    }

    std::vector<std::string> remaining() && {
        std::vector<std::string> left;
        left.reserve(names_.size());
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (!taken_[i]) left.push_back(std::move(names_[i]));
        return left;
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> first_; // lower-cased name -> first remaining
    std::vector<std::size_t> next_;                      // the next name equal to this one
    std::vector<bool> taken_;
};
} // namespace

std::string withTrailingBackslash(std::string_view path) {
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] == '\\')
        folder.pop_back();
    if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
    return folder;
}

bool IsUntouchable(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                   std::string_view folderPath) {
    const auto entries = RecordFile::ReadTextList(
        fs, std::string(windowsDirectory) + std::string(UntouchableFileName), FolderRecordLength,
        UntouchableBound);
    for (const auto& entry : entries)
        if (text::sameName(entry, folderPath)) return true;
    return false;
}

CheckResult checkFolder(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view folderPath, const std::vector<std::string>& listedNames) {
    CheckResult result;
    if (IsUntouchable(fs, windowsDirectory, folderPath)) return result;

    std::vector<std::string> current;
    current.reserve(listedNames.size());
    for (const auto& name : listedNames)
        if (name != SnapshotName) current.push_back(name);
    PendingNames pending(std::move(current));

    // Reading creates the snapshot when it is missing: a checked folder keeps an empty one.
    auto stored =
        RecordFile::ReadTextList(fs, snapshotPath(folderPath), SnapshotRecordLength, SnapshotBound);
    for (auto& name : stored)
        if (!pending.take(name) && name != SnapshotName)
            result.deletedFiles.push_back(std::move(name));
    result.newFiles = std::move(pending).remaining();
    return result;
}

SaveOutcome saveFolder(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                       std::string_view folderPath, const std::vector<std::string>& listedNames) {
    if (IsUntouchable(fs, windowsDirectory, folderPath)) return SaveOutcome::Untouchable;
    dosfs::Folder folder = fs.openFolder(folderPath);
    folder.removeStaleTemporaries();
    // The old snapshot is replaced whatever its attributes, as after clearing them; a failure
    // leaves it as it was.
    const bool replaced =
        folder.replaceFile(SnapshotName, encodeList(listedNames, SnapshotRecordLength),
                           dosfs::attr::Hidden | dosfs::attr::System, dosfs::replace::Overwrite);
    return replaced ? SaveOutcome::Saved : SaveOutcome::Failed;
}

} // namespace kiv::snapshot
