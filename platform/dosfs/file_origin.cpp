// A file's origin: a short text kept in the extended attribute user.origin, set and read through
// the file itself, opened without following a link from its folder once that is judged.

#include "platform/dosfs/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dosfs {

namespace {
constexpr const char* OriginName = "user.origin";
constexpr std::size_t OriginLimit = 4096;

host::Descriptor none(int error) {
    host::failed(error);
    return host::Descriptor();
}

// The regular file at host, opened from its folder without following a link; for a change, only
// in a folder on a drive.
host::Descriptor openFileAt(const fs::path& prefix, const std::optional<fs::path>& host,
                            bool forChange) {
    if (!host || !host->has_parent_path() || !host::isBareName(host->filename().native()))
        return none(ENOENT);
    host::Descriptor folder(
        ::open(host->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return none(errno);
    if (forChange && !host::liesOnDrive(prefix, folder.get(), host->parent_path().native()))
        return none(EROFS);
    host::Descriptor file(::openat(folder.get(), host->filename().c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return none(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return none(EINVAL);
    return file;
}
} // namespace

bool FileSystem::setOrigin(std::string_view path, std::string_view text) {
    if (text.size() > OriginLimit) return host::failed(E2BIG);
    const auto host = resolve(path);
    const host::Descriptor file = openFileAt(prefix_, host, true);
    if (file.get() < 0) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return host::failed(errno);
    if (st.st_nlink > 1) return host::failed(EMLINK);
    if (host::refused(faultHook_, Operation::SetAttributes, *host)) return false;
    return ::fsetxattr(file.get(), OriginName, text.data(), text.size(), 0) == 0 ||
           host::failed(errno);
}

std::optional<std::string> FileSystem::origin(std::string_view path) const {
    const host::Descriptor file = openFileAt(prefix_, resolve(path), false);
    if (file.get() < 0) return std::nullopt;
    std::string value(OriginLimit, '\0');
    const ssize_t size = ::fgetxattr(file.get(), OriginName, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

} // namespace platform::dosfs
