// A file's origin: a short text kept in the extended attribute user.origin, set and read through
// the file itself, opened without following a link from its folder; a change judges that folder
// right before it is made.

#include "platform/dosfs/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dosfs {

namespace {
constexpr const char* OriginName = "user.origin";
constexpr std::size_t OriginLimit = 4096;

// The regular file at host, opened from its folder (kept open in folder) without following a
// link.
host::Descriptor openFileAt(const std::optional<fs::path>& host, host::Descriptor& folder) {
    if (!host || !host->has_parent_path() || !host::isBareName(host->filename().native())) {
        host::failed(ENOENT);
        return host::Descriptor();
    }
    folder =
        host::Descriptor(::open(host->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        host::failed(errno);
        return host::Descriptor();
    }
    host::Descriptor file(::openat(folder.get(), host->filename().c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0) {
        host::failed(errno);
        return host::Descriptor();
    }
    if (!S_ISREG(st.st_mode)) {
        host::failed(EINVAL);
        return host::Descriptor();
    }
    return file;
}
} // namespace

bool FileSystem::setOrigin(std::string_view path, std::string_view text) {
    if (text.size() > OriginLimit) return host::failed(E2BIG);
    const auto host = resolve(path);
    host::Descriptor folder;
    const host::Descriptor file = openFileAt(host, folder);
    if (file.get() < 0) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return host::failed(errno);
    // A file of several names is one file wherever its other names lie, maybe off the drives.
    if (st.st_nlink > 1) return host::failed(EMLINK);
    if (host::refused(faultHook_, Operation::SetAttributes, *host)) return false;
    if (bounds_->refuses(folder.get(), host->parent_path().native())) return false;
    return ::fsetxattr(file.get(), OriginName, text.data(), text.size(), 0) == 0 ||
           host::failed(errno);
}

std::optional<std::string> FileSystem::origin(std::string_view path) const {
    host::Descriptor folder;
    const host::Descriptor file = openFileAt(resolve(path), folder);
    if (file.get() < 0) return std::nullopt;
    std::string value(OriginLimit, '\0');
    const ssize_t size = ::fgetxattr(file.get(), OriginName, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

} // namespace platform::dosfs
