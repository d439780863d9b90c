#include "kiv/snapshot/untouchable_list.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "platform/text/cp1252.h"

namespace kiv::snapshot {

namespace {
// A larger file is not held in memory: the plain test reads it afresh for each folder.
constexpr std::uint64_t CacheLimit = 1u << 20;
} // namespace

UntouchableList::UntouchableList(std::string windowsDirectory)
    : windowsDirectory_(std::move(windowsDirectory)),
      path_(common::untouchableFilePath(windowsDirectory_)) {}

bool UntouchableList::refresh(platform::dosfs::FileSystem& fs) {
    if (!opened_) {
        file_ = fs.openFolder(windowsDirectory_).watch(common::UntouchableFileName);
        opened_ = true;
    }
    if (auto bytes = file_.read(CacheLimit)) return take(std::move(*bytes));
    // Missing (opening creates it), not a plain file, or too large to keep: the slow way.
    auto file = fs.openRandom(path_);
    if (!file) {
        // Neither readable nor creatable: it reads as an empty list.
        cached_ = true;
        bytes_.clear();
        lowered_.clear();
        return true;
    }
    const std::uint64_t size = file->size();
    if (size > CacheLimit) {
        cached_ = false;
        return false;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(file->readAt(0, bytes.data(), bytes.size()));
    file->close();
    return take(std::move(bytes));
}

bool UntouchableList::take(std::string bytes) {
    if (cached_ && bytes == bytes_) return true;
    lowered_.clear();
    // The size limit keeps this well inside the bound of records a reader looks at.
    for (std::size_t at = 0; at < bytes.size(); at += common::FolderRecordLength) {
        const std::string entry =
            decodeRecord(std::string_view(bytes).substr(at, common::FolderRecordLength),
                         common::FolderRecordLength);
        if (entry.empty()) break;
        lowered_.insert(platform::text::toLower(entry));
    }
    bytes_ = std::move(bytes);
    cached_ = true;
    return true;
}

bool UntouchableList::contains(platform::dosfs::FileSystem& fs, std::string_view folderPath) {
    if (!refresh(fs)) return IsUntouchable(fs, windowsDirectory_, folderPath);
    return lowered_.count(platform::text::toLower(folderPath)) != 0;
}

} // namespace kiv::snapshot
