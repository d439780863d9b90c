#include "kiv/snapshot/untouchable_list.h"

#include "kiv/snapshot/record_file.h"
#include "platform/text/cp1252.h"

#include <chrono>

namespace kiv::snapshot {

namespace {
// A larger file is not held in memory: the plain test reads it afresh for each folder. The limit
// holds two million entries, far beyond any list a person keeps.
constexpr std::uint64_t CacheLimit = std::uint64_t{256} << 20;
} // namespace

std::string untouchableFilePath(std::string_view windowsDirectory) {
    std::string path(windowsDirectory);
    path += UntouchableFileName;
    return path;
}

std::vector<std::string> readUntouchableFolders(platform::dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory) {
    auto entries = RecordFile::ReadTextList(fs, untouchableFilePath(windowsDirectory),
                                            UntouchableRecordLength, UntouchableBound);
    for (auto& entry : entries)
        entry = platform::text::toLower(entry);
    return entries;
}

bool saveUntouchableFolders(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                            const std::vector<std::string>& entries) {
    // The list goes in whole or not at all: a failure half-way leaves the old list, not a part.
    return fs.replaceFile(untouchableFilePath(windowsDirectory),
                          encodeList(entries, UntouchableRecordLength),
                          platform::dosfs::attr::Normal);
}

bool IsUntouchable(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                   std::string_view folderPath) {
    const std::string key = platform::text::toLower(folderPath);
    for (const auto& entry : readUntouchableFolders(fs, windowsDirectory))
        if (entry == key) return true;
    return false;
}

EntryCheck checkEntry(std::string_view entry) {
    EntryCheck check;
    const auto stored = platform::text::toStored(entry);
    if (!stored) {
        check.fault = EntryFault::NotStorable;
    } else if (stored->size() > EntryCapacity) {
        check.fault = EntryFault::TooLong;
        check.bytes = stored->size();
        check.ownBytes = stored->front() == platform::text::OwnBytesMark;
    }
    return check;
}

UntouchableList::UntouchableList(std::string windowsDirectory)
    : windowsDirectory_(std::move(windowsDirectory)) {}

bool UntouchableList::refresh(platform::dosfs::FileSystem& fs) {
    if (!opened_) {
        file_ = fs.openFolder(windowsDirectory_).watch(UntouchableFileName);
        opened_ = true;
    }
    // The same file with the same size and times as at the last read: that read still holds,
    // unless it came within a step of the clock after the file's last change, when a change in
    // that same step leaves the times as they were. Such a change is caught by one more read
    // once the step has passed, not by reading at every folder until then.
    if (cached_ && file_.unchanged(std::chrono::nanoseconds(0)) &&
        (file_.settled() || !file_.settledNow()))
        return true;
    ++reads_;
    if (auto bytes = file_.read(CacheLimit)) return take(*bytes);
    // Missing (the plain test creates it), no plain file, unreadable or too large to keep: the
    // plain test reads it this time.
    cached_ = false;
    return false;
}

bool UntouchableList::take(const std::string& bytes) {
    auto lowered = std::make_shared<std::unordered_set<std::string>>();
    // Parsed as every reader of a record file parses it (the size limit keeps it well inside the
    // bound).
    for (const auto& entry : decodeList(bytes, UntouchableRecordLength, UntouchableBound))
        lowered->insert(platform::text::toLower(entry));
    // An unchanged list keeps its set, so that the reads ahead are not told it anew.
    if (!cached_ || *lowered != *lowered_) lowered_ = std::move(lowered);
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
