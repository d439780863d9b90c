#include "kiv/drivecheck/folder_reader.h"

#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/walk_order.h"

namespace kiv::drivecheck {

namespace dosfs = platform::dosfs;

FolderReader::FolderReader(dosfs::FileSystem& fs, std::string windowsDirectory)
    : fs_(fs), untouchable_(std::move(windowsDirectory)) {}

bool FolderReader::isUntouchable(std::string_view folder) {
    return untouchable_.contains(fs_, folder);
}

FolderListing FolderReader::list(std::string_view folder) {
    // One listing serves both: hidden and system entries are never plain folders, and folders
    // are never files.
    const auto entries = fs_.listFolder(
        folder, "*.*", dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System);
    FolderListing listing;
    listing.files.reserve(entries.size());
    for (const auto& entry : entries) {
        if ((entry.attributes & dosfs::attr::Directory) == 0)
            listing.files.push_back(entry.name);
        else if (snapshot::isPlainFolder(entry))
            listing.subfolders.push_back(entry.name);
    }
    return listing;
}

std::vector<std::string> FolderReader::readSnapshot(std::string_view folder) {
    return snapshot::RecordFile::ReadTextList(
        fs_, std::string(folder) + std::string(snapshot::SnapshotName),
        snapshot::SnapshotRecordLength, snapshot::SnapshotBound);
}

} // namespace kiv::drivecheck
