// Listing a folder as the host has it: every entry, each looked at once, for comparing a tree
// with itself.

#include "platform/dosfs/host.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::dosfs {

namespace {
HostEntry::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return HostEntry::Kind::File;
    if (S_ISDIR(mode)) return HostEntry::Kind::Folder;
    if (S_ISLNK(mode)) return HostEntry::Kind::Link;
    return HostEntry::Kind::Other;
}
} // namespace

bool isTemporaryName(std::string_view name) {
    return name.size() >= host::TemporaryPrefix.size() &&
           text::sameName(name.substr(0, host::TemporaryPrefix.size()), host::TemporaryPrefix);
}

std::optional<std::vector<HostEntry>> Folder::hostEntries() const {
    if (!isOpen()) return host::nothing(EBADF);
    std::vector<HostEntry> entries;
    host::DirectoryReader reader(fd_, read_);
    read_ = true;
    std::string_view name;
    unsigned char type = 0;
    while (reader.next(name, type)) {
        // Only the stand-in's own spelling: a name that differs in case is the host's entry.
        if (host::isTemporaryName(name)) continue;
        HostEntry entry;
        entry.name.assign(name);
        struct stat st {};
        if (::fstatat(fd_, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue; // gone meanwhile
            return host::nothing(errno);
        }
        entry.kind = kindOf(st.st_mode);
        entry.size = static_cast<std::uint64_t>(st.st_size);
        entry.modifiedNs =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        entry.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        entries.push_back(std::move(entry));
    }
    if (reader.failed()) return host::nothing(errno != 0 ? errno : EIO);
    // The listings' order: by the lower-cased name, ties by the exact name.
    std::vector<std::string> lowered;
    lowered.reserve(entries.size());
    for (const auto& entry : entries)
        lowered.push_back(text::toLower(entry.name));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (lowered[a] != lowered[b]) return lowered[a] < lowered[b];
        return entries[a].name < entries[b].name;
    });
    std::vector<HostEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t at : order)
        sorted.push_back(std::move(entries[at]));
    return sorted;
}

} // namespace platform::dosfs
