#include "kiv/snapshot/folder_read.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <cerrno>

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;

namespace {
// Every entry, the attributes read for folders (and links) only, since every file counts
// whatever its attributes, and for a folder only as far as they tell whether it is entered.
constexpr unsigned EveryEntry = dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System |
                                dosfs::list::FileAttributesUnread |
                                dosfs::list::FolderAttributesShort;
// Every file: hidden and system ones too, none of them asked for its attributes.
constexpr unsigned EveryFile = dosfs::list::FilesOnly | dosfs::list::Hidden | dosfs::list::System |
                               dosfs::list::FileAttributesUnread;
// A snapshot up to this size is read in one request; a larger one record block by block.
constexpr std::size_t WholeLimit = 8u << 20;

// Whether the entry is one that a record file can be read from: no link, no folder.
bool isPlainFile(const dosfs::Entry& entry) {
    return (entry.attributes & (dosfs::attr::Link | dosfs::attr::Directory)) == 0;
}
} // namespace

const dosfs::Entry* snapshotEntry(const std::vector<dosfs::Entry>& entries) {
    const dosfs::Entry* caseVariant = nullptr;
    for (const auto& entry : entries) {
        if (entry.name == common::SnapshotName) return &entry;
        if (caseVariant == nullptr && platform::text::sameName(entry.name, common::SnapshotName))
            caseVariant = &entry;
    }
    return caseVariant;
}

FolderRead readFolder(std::string path, dosfs::Folder folder, bool withSnapshotBytes, int error) {
    FolderRead read;
    read.path = std::move(path);
    read.folder = std::move(folder);
    if (!read.folder.isOpen()) read.error = error;
    errno = 0;
    // A large folder's snapshot is read while the rest of the folder is listed.
    auto entries = read.folder.list("*.*", EveryEntry,
                                    withSnapshotBytes ? common::SnapshotName : std::string_view());
    // Asked with folders, a folder that could be read lists "." and ".." at least.
    read.listed = !entries.empty();
    // Open and not listed for want of memory: not a folder that cannot be read.
    if (!read.listed && read.folder.isOpen() && shortOfResources(errno)) read.error = errno;
    if (const dosfs::Entry* entry = snapshotEntry(entries)) read.snapshot = *entry;
    // One listing serves both: hidden and system entries are never plain folders, and folders
    // are never files. The names move out of it.
    read.files.reserve(entries.size());
    read.subfolders.reserve(static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(),
                      [](const dosfs::Entry& entry) { return isPlainFolder(entry); })));
    for (auto& entry : entries) {
        if (dosfs::isFile(entry))
            read.files.push_back(std::move(entry.name));
        else if (isPlainFolder(entry))
            read.subfolders.push_back(std::move(entry.name));
    }
    // Sized for a record per file listed and a few more: a snapshot holds about as many.
    if (withSnapshotBytes && read.snapshot && isPlainFile(*read.snapshot)) {
        const std::size_t records = read.files.size() + read.files.size() / 8 + 4;
        errno = 0;
        read.snapshotBytes = read.folder.readWhole(*read.snapshot, WholeLimit,
                                                   records * common::SnapshotRecordLength);
        if (!read.snapshotBytes && errno != ENOENT) read.snapshotError = errno;
    }
    return read;
}

void eachSnapshotName(dosfs::FileSystem& fs, FolderRead& read, const TextSink& sink) {
    if (!read.folder.isOpen()) {
        RecordFile::ReadEachText(fs, read.path + std::string(common::SnapshotName),
                                 common::SnapshotRecordLength, common::SnapshotBound, sink);
        return;
    }
    // What the listing shows costs no lookup: a link is never opened, a folder is no record file,
    // bytes already read are decoded, and a missing kiv.dat is created under that name. Anything
    // else (an unread folder, a file that could not be read in one go) goes the way of every
    // record file.
    unsigned how = dosfs::replace::Keep;
    if (read.snapshot) {
        if (!isPlainFile(*read.snapshot)) return;
        if (read.snapshotBytes) {
            decodeEach(*read.snapshotBytes, common::SnapshotRecordLength, common::SnapshotBound,
                       sink);
            return;
        }
    } else if (read.listed) {
        // Listed without one: made new, and so empty, unless one has appeared since.
        if (read.folder.createNew(common::SnapshotName) || dosfs::lastError() != EEXIST) return;
        how = dosfs::replace::AsListed;
    }
    RecordFile::ReadEachText(read.folder, common::SnapshotName, common::SnapshotRecordLength,
                             common::SnapshotBound, how, sink);
}

std::vector<std::string> snapshotNames(dosfs::FileSystem& fs, FolderRead& read) {
    std::vector<std::string> names;
    eachSnapshotName(fs, read, [&names](std::string_view name) { names.emplace_back(name); });
    return names;
}

bool snapshotMissing(const FolderRead& read) {
    return read.folder.isOpen() && read.listed && !read.snapshot;
}

bool createMissingSnapshot(FolderRead& read) {
    return read.folder.createNew(common::SnapshotName) || dosfs::lastError() == EEXIST;
}

bool snapshotNamesHeld(const FolderRead& read) {
    return read.folder.isOpen() && read.snapshot && isPlainFile(*read.snapshot) &&
           read.snapshotBytes;
}

bool eachSnapshotNameRead(const FolderRead& read, const TextSink& sink) {
    if (!snapshotNamesHeld(read)) return false;
    decodeEach(*read.snapshotBytes, common::SnapshotRecordLength, common::SnapshotBound, sink);
    return true;
}

std::optional<std::vector<std::string>> snapshotNamesRead(const FolderRead& read) {
    std::vector<std::string> names;
    if (!eachSnapshotNameRead(read, [&names](std::string_view name) { names.emplace_back(name); }))
        return std::nullopt;
    return names;
}

std::vector<std::string> filesIn(const dosfs::FileSystem& fs, std::string_view folder) {
    std::vector<std::string> names;
    for (auto& entry : fs.listFolder(folder, "*.*", EveryFile))
        if (dosfs::isFile(entry)) names.push_back(std::move(entry.name));
    return names;
}

std::vector<std::string> fileListNames(const dosfs::FileSystem& fs, std::string_view folder) {
    // The list shows a folder only in the form the folder lists write it.
    const std::string listed = fs.canonicalFolder(folder);
    if (listed.empty()) return {};
    return filesIn(fs, listed);
}

} // namespace kiv::snapshot
