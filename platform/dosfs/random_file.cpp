// The random file: an open file read and written at byte offsets, for the record files.

#include "platform/dosfs/host.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

namespace host {

std::optional<RandomFile> openRandomIn(int fd, const std::string& folder, const std::string& name,
                                       const std::shared_ptr<const FaultHook>& hook, bool onDrive) {
    const std::string path = entryPath(fd, folder, name);
    struct stat st {};
    const bool existing = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // Off the drives a record file can be read, never created or written.
    if (!onDrive && (!existing || !S_ISREG(st.st_mode))) return nothing(EROFS);
    if (existing) {
        // A link is never followed: it reads as a file that cannot be opened, so a dangling one
        // never creates the file it points at.
        if (S_ISLNK(st.st_mode)) return nothing(ELOOP);
        const unsigned attributes = attributesOf(st, name, path.c_str());
        if ((attributes & attr::Directory) != 0) return nothing(EISDIR);
        if ((attributes & attr::ReadOnly) != 0 || !onDrive) {
            const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (file < 0) return nothing(errno);
            return Access::randomFile(file, false, hook, path);
        }
    }
    if (!existing && refused(hook, Operation::Create, path)) return std::nullopt;
    int file = ::openat(fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file >= 0) return Access::randomFile(file, true, hook, path);
    // An existing file on a medium that refuses writing can still be read.
    if (!existing) return nothing(errno);
    file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return nothing(errno);
    return Access::randomFile(file, false, hook, path);
}

} // namespace host

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)),
      faultHook_(std::move(other.faultHook_)), hostPath_(std::move(other.hostPath_)) {}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
        faultHook_ = std::move(other.faultHook_);
        hostPath_ = std::move(other.hostPath_);
    }
    return *this;
}

RandomFile::~RandomFile() {
    close();
}

std::size_t RandomFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    return host::readAllAt(fd_, offset, buffer, size);
}

bool RandomFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) return host::failed(EBADF);
    if (!writable_) return host::failed(EACCES); // opened read-only
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytes.size()) return host::failed(EFBIG);
    if (host::refused(faultHook_, Operation::Write, hostPath_)) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return host::failed(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::uint64_t RandomFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

void RandomFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writable_ = false;
}

} // namespace platform::dosfs
