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

std::vector<std::string> readUntouchableFolders(platform::dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory) {
    return RecordFile::ReadTextList(fs, common::untouchableFilePath(windowsDirectory),
                                    common::FolderRecordLength, common::UntouchableBound);
}

UntouchableList::UntouchableList(std::string windowsDirectory)
    : windowsDirectory_(std::move(windowsDirectory)) {}

bool UntouchableList::refresh(platform::dosfs::FileSystem& fs) {
    if (!opened_) {
        file_ = fs.openFolder(windowsDirectory_).watch(common::UntouchableFileName);
        opened_ = true;
    }
    // Read again only when the host cannot tell that it is unchanged.
    if (cached_ && file_.unchanged()) return true;
    if (auto bytes = file_.read(CacheLimit)) return take(std::move(*bytes));
    // Missing (the plain test creates it), no plain file, unreadable or too large to keep: the
    // plain test reads it this time.
    cached_ = false;
    return false;
}

bool UntouchableList::take(std::string bytes) {
    if (cached_ && bytes == bytes_) return true;
    auto lowered = std::make_shared<std::unordered_set<std::string>>();
    // Parsed as every reader of a record file parses it (the size limit keeps it well inside the
    // bound).
    for (const auto& entry :
         decodeList(bytes, common::FolderRecordLength, common::UntouchableBound))
        lowered->insert(platform::text::toLower(entry));
    lowered_ = std::move(lowered);
    bytes_ = std::move(bytes);
    cached_ = true;
    return true;
}

bool UntouchableList::contains(platform::dosfs::FileSystem& fs, std::string_view folderPath) {
    if (!refresh(fs)) return IsUntouchable(fs, windowsDirectory_, folderPath);
    if (lowered_->empty()) return false;
    key_.clear();
    platform::text::appendLower(key_, folderPath);
    return lowered_->count(key_) != 0;
}

} // namespace kiv::snapshot
