#include "kiv/snapshot/snapshot.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/pending_names.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/untouchable_list.h"

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;

CheckResult checkFolder(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view folderPath, std::vector<std::string> listedNames) {
    if (IsUntouchable(fs, windowsDirectory, folderPath)) return {};
    // Reading creates the snapshot when it is missing: a checked folder keeps an empty one.
    auto stored =
        RecordFile::ReadTextList(fs, std::string(folderPath) + std::string(common::SnapshotName),
                                 common::SnapshotRecordLength, common::SnapshotBound);
    // The file list shows the snapshot under every other spelling as a file of its own.
    NameChanges changes =
        compareWithSnapshot(std::move(listedNames), stored, SnapshotSpelling::Exact);
    return {std::move(changes.added), std::move(changes.removed)};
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
