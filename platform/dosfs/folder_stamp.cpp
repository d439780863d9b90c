// Stamped listings: a folder's listing with what the folder looked like when it was read, so that
// a later look at the folder alone can tell it still holds those entries.

#include "platform/dosfs/host.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>

namespace platform::dosfs {

namespace {

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FolderStamp stampOf(const struct stat& st) {
    return {{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
            nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::uint64_t>(st.st_nlink)};
}

// Local file systems that give a folder new times whenever an entry is made, removed or renamed
// in it. Elsewhere (a network or user-space file system, whose times may come late, from another
// clock, or not at all) a listing is never taken on trust.
bool keepsFolderTimes(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The coarse reading is the clock the host stamps changes with: a change made after it is read
// gets times no earlier than it.
std::int64_t coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

constexpr unsigned EveryEntry = list::Folders | list::Hidden | list::System;

constexpr std::int64_t Second = 1'000'000'000;

// The coarsest precision the stored time allows: the largest power of ten up to a tenth of a
// second that divides its nanosecond part, or two seconds for a whole second.
std::int64_t precisionOf(std::int64_t ns) {
    const std::int64_t part = ((ns % Second) + Second) % Second;
    if (part == 0) return 2 * Second;
    std::int64_t step = 1;
    while (step < Second / 10 && part % (step * 10) == 0)
        step *= 10;
    return step;
}

} // namespace

bool settledListing(std::int64_t listedAtNs, std::int64_t modifiedNs, std::int64_t changedNs) {
    const std::int64_t step = std::min(precisionOf(modifiedNs), precisionOf(changedNs));
    return listedAtNs - std::max(modifiedNs, changedNs) >= step;
}

StampedListing FileSystem::listFolderStamped(std::string_view folder, std::string_view pattern,
                                             unsigned switches) const {
    StampedListing listing;
    const auto host = resolve(folder);
    if (!host) return listing;
    host::Descriptor fd(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return listing;
    // The moment first, then the folder's times: whatever changes the folder after this look
    // gives it times no earlier than the moment.
    const std::int64_t listedAt = listingClock_ ? listingClock_() : coarseNow();
    struct stat st {};
    const bool looked = ::fstat(fd.get(), &st) == 0;
    bool failed = false;
    listing.entries =
        host::listEntries(fd.get(), false, host->native(), pattern, switches, nullptr, &failed);
    if (!looked || failed || (switches & EveryEntry) != EveryEntry) return listing;
    const FolderStamp stamp = stampOf(st);
    const bool settled = settledListing(listedAt, stamp.modifiedNs, stamp.changedNs);
    const bool anyLink =
        std::any_of(listing.entries.begin(), listing.entries.end(),
                    [](const Entry& entry) { return (entry.attributes & attr::Link) != 0; });
    if (settled && !anyLink && keepsFolderTimes(fd.get())) listing.stamp = stamp;
    return listing;
}

std::optional<FolderStamp> FileSystem::folderStamp(std::string_view folder) const {
    const auto host = resolve(folder);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return stampOf(st);
}

void FileSystem::setListingClock(std::function<std::int64_t()> clock) {
    listingClock_ = std::move(clock);
}

} // namespace platform::dosfs
