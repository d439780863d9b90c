// The random file: an open file read and written at byte offsets, for the record files.

#include "platform/dosfs/host.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

namespace host {

namespace {
// Whether the folder lies on a drive, asked once and only where the answer is needed: a file
// opened only for reading needs it for no more than the reason it cannot be opened.
class OnDrive {
public:
    OnDrive(int fd, const std::string& folder, const std::shared_ptr<const DriveBounds>& bounds)
        : fd_(fd), folder_(folder), bounds_(bounds) {}
    bool operator()() {
        if (!known_) on_ = bounds_ && bounds_->holds(fd_, folder_);
        known_ = true;
        return on_;
    }

private:
    int fd_;
    const std::string& folder_;
    const std::shared_ptr<const DriveBounds>& bounds_;
    bool known_ = false;
    bool on_ = false;
};

// Opens the entry looked at, name in the open folder fd: read and written where it may be,
// read only where it may not, or where the caller only reads.
std::optional<RandomFile> openHeld(const HeldEntry& entry, int fd, const std::string& name,
                                   const std::string& path, OnDrive& onDrive, bool reading,
                                   const std::shared_ptr<const FaultHook>& hook,
                                   const std::shared_ptr<const DriveBounds>& bounds) {
    // A link is never followed: it reads as a file that cannot be opened, so a dangling one
    // never creates the file it points at.
    if (entry.isLink()) return nothing(onDrive() ? ELOOP : EROFS);
    if (entry.isFolder()) return nothing(onDrive() ? EISDIR : EROFS);
    if (!entry.isRegular()) return nothing(onDrive() ? EINVAL : EROFS);
    // Read-only, off the drives, or one file of several names (another may lie anywhere):
    // read, never written. The file opened is the one looked at.
    if (!reading) {
        const unsigned attributes = heldAttributes(entry, fd, name);
        const bool readOnly =
            (attributes & attr::ReadOnly) != 0 || !onDrive() || entry.status().st_nlink > 1;
        if (!readOnly) {
            const int file = entry.reopen(O_RDWR);
            if (file >= 0) return Access::randomFile(file, true, hook, path, bounds, fd);
            // An existing file on a medium that refuses writing can still be read.
        }
    }
    const int file = entry.reopen(O_RDONLY);
    if (file < 0) return nothing(errno);
    return Access::randomFile(file, false, hook, path, bounds, fd);
}
} // namespace

std::optional<RandomFile> openRandomIn(int fd, const std::string& folder, const std::string& name,
                                       const std::shared_ptr<const FaultHook>& hook,
                                       const std::shared_ptr<const DriveBounds>& bounds,
                                       unsigned how) {
    const std::string path = entryPath(fd, folder, name);
    OnDrive onDrive(fd, folder, bounds);
    const bool reading = (how & replace::ReadOnly) != 0;
    // Twice at most: a file made by another between the look and the creation is then opened.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto entry = HeldEntry::open(fd, name);
        if (!entry) {
            if (lastErrorOf() != ENOENT) return std::nullopt;
            // Off the drives a record file can be read, never created or written.
            if (!onDrive()) return nothing(EROFS);
            if (refused(hook, Operation::Create, path)) return std::nullopt;
            if (bounds->refuses(fd, folder)) return std::nullopt;
            const int file = ::openat(fd, name.c_str(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (file >= 0) return Access::randomFile(file, true, hook, path, bounds, fd);
            if (errno != EEXIST) return nothing(errno);
            continue;
        }
        return openHeld(*entry, fd, name, path, onDrive, reading, hook, bounds);
    }
    return nothing(EAGAIN);
}

} // namespace host

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)),
      faultHook_(std::move(other.faultHook_)), hostPath_(std::move(other.hostPath_)),
      bounds_(std::move(other.bounds_)), folder_(std::exchange(other.folder_, -1)) {}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
        faultHook_ = std::move(other.faultHook_);
        hostPath_ = std::move(other.hostPath_);
        bounds_ = std::move(other.bounds_);
        folder_ = std::exchange(other.folder_, -1);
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
    // Where the file lies now: its folder may have left the drives since it was opened.
    if (bounds_ && !bounds_->holdsFileOf(fd_, folder_)) return host::failed(EROFS);
    return host::writeAllAt(fd_, offset, bytes);
}

std::uint64_t RandomFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

void RandomFile::close() {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
    fd_ = folder_ = -1;
    writable_ = false;
}

} // namespace platform::dosfs
