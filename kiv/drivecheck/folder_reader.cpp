#include "kiv/drivecheck/folder_reader.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/walk_order.h"

namespace kiv::drivecheck {

namespace dosfs = platform::dosfs;
using common::SnapshotBound;
using common::SnapshotName;
using common::SnapshotRecordLength;
using snapshot::RecordFile;

namespace {
// A snapshot up to this size is read in one request; a larger one record block by block.
constexpr std::size_t WholeLimit = 8u << 20;
} // namespace

FolderReader::FolderReader(dosfs::FileSystem& fs, std::string windowsDirectory)
    : fs_(fs), untouchable_(std::move(windowsDirectory)) {}

bool FolderReader::isUntouchable(std::string_view folder) {
    return untouchable_.contains(fs_, folder);
}

FolderListing FolderReader::list(const dosfs::Folder& folder) {
    FolderListing listing;
    auto entries = folder.list("*.*", snapshot::EveryEntry);
    // Asked with folders, a folder that could be read lists "." and ".." at least.
    listing.read = !entries.empty();
    if (const dosfs::Entry* entry = snapshot::snapshotEntry(entries)) listing.snapshot = *entry;
    // One listing serves both: hidden and system entries are never plain folders, and folders
    // are never files. The names move out of it.
    listing.files.reserve(entries.size());
    for (auto& entry : entries) {
        if ((entry.attributes & dosfs::attr::Directory) == 0)
            listing.files.push_back(std::move(entry.name));
        else if (snapshot::isPlainFolder(entry))
            listing.subfolders.push_back(std::move(entry.name));
    }
    return listing;
}

std::vector<std::string> FolderReader::readSnapshot(std::string_view path, dosfs::Folder& folder,
                                                    const FolderListing& listing) {
    if (!folder.isOpen())
        return RecordFile::ReadTextList(fs_, std::string(path) + std::string(SnapshotName),
                                        SnapshotRecordLength, SnapshotBound);
    // What the listing shows costs no lookup: a link is never opened, a folder is no record file,
    // a plain file is read whole, and a missing kiv.dat is created under that name. Anything else
    // (an unread folder, a file that cannot be read in one go) goes the way of every record file.
    unsigned how = dosfs::replace::Keep;
    if (listing.snapshot) {
        const dosfs::Entry& entry = *listing.snapshot;
        if ((entry.attributes & (dosfs::attr::Link | dosfs::attr::Directory)) != 0) return {};
        if (auto bytes = folder.readWhole(entry.name, WholeLimit))
            return snapshot::decodeList(*bytes, SnapshotRecordLength, SnapshotBound);
    } else if (listing.read) {
        how = dosfs::replace::AsListed;
    }
    return RecordFile::ReadTextList(folder, SnapshotName, SnapshotRecordLength, SnapshotBound, how);
}

} // namespace kiv::drivecheck
