#include "kiv/snapshot/snapshot.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/pending_names.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/untouchable_list.h"
#include "platform/text/cp1252.h"

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;
namespace text = platform::text;

namespace {
std::string snapshotPath(std::string_view folderPath) {
    return std::string(folderPath) + std::string(common::SnapshotName);
}
} // namespace

bool IsUntouchable(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                   std::string_view folderPath) {
    for (const auto& entry : readUntouchableFolders(fs, windowsDirectory))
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
        if (name != common::SnapshotName) current.push_back(name);
    PendingNames pending(std::move(current));

    // Reading creates the snapshot when it is missing: a checked folder keeps an empty one.
    auto stored = RecordFile::ReadTextList(fs, snapshotPath(folderPath),
                                           common::SnapshotRecordLength, common::SnapshotBound);
    for (auto& name : stored)
        if (!pending.take(name) && name != common::SnapshotName)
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
    const bool replaced = folder.replaceFile(
        common::SnapshotName, encodeList(listedNames, common::SnapshotRecordLength),
        dosfs::attr::Hidden | dosfs::attr::System, dosfs::replace::Overwrite);
    return replaced ? SaveOutcome::Saved : SaveOutcome::Failed;
}

} // namespace kiv::snapshot
