// The held entry: one entry of an open folder taken by a descriptor of its own, so that a step
// judges what the name named on that descriptor and changes that very entry, never what a link
// or a name swapped in meanwhile leads to.

#include "platform/dosfs/host.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dosfs::host {

namespace {
bool haveProcSelf() {
    static const bool have = ::access("/proc/self/fd", X_OK) == 0;
    return have;
}
} // namespace

std::optional<HeldEntry> HeldEntry::open(int folder, const std::string& name) {
    HeldEntry entry;
    // O_PATH opens nothing of the entry itself (no pipe waits, no device wakes, no permission is
    // needed), and without /proc the entry is held by a plain read, which some entries refuse.
    entry.byPath_ = haveProcSelf();
    const int flags = entry.byPath_ ? O_PATH | O_NOFOLLOW | O_CLOEXEC
                                    : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    entry.fd_ = Descriptor(::openat(folder, name.c_str(), flags));
    if (entry.fd_.get() < 0) {
        // A link cannot be opened for reading; it is still an entry to judge.
        if (entry.byPath_ || errno != ELOOP) return nothing(errno);
        if (::fstatat(folder, name.c_str(), &entry.st_, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(entry.st_.st_mode))
            return nothing(errno == 0 ? ELOOP : errno);
        return entry;
    }
    if (::fstat(entry.fd_.get(), &entry.st_) != 0) return nothing(errno);
    if (entry.byPath_) entry.self_ = "/proc/self/fd/" + std::to_string(entry.fd_.get());
    return entry;
}

bool HeldEntry::stillNamedBy(int folder, const std::string& name) const {
    struct stat now {};
    return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == st_.st_dev && now.st_ino == st_.st_ino;
}

std::optional<std::string> HeldEntry::storedValue() const {
    if (isLink() || fd_.get() < 0) return std::nullopt;
    return byPath_ ? host::storedValueFollowing(self_.c_str()) : host::storedValue(fd_.get());
}

bool HeldEntry::storeBits(unsigned bits) const {
    // A link holds no stored bits and nothing is changed through it.
    if (isLink() || fd_.get() < 0) return (bits & attr::Stored) == 0 || failed(ELOOP);
    const unsigned stored = bits & attr::Stored;
    if (stored == 0) {
        // Nothing stored is already the wanted state, also where the host keeps no attributes.
        const int done = byPath_ ? ::removexattr(self_.c_str(), AttributeName)
                                 : ::fremovexattr(fd_.get(), AttributeName);
        return done == 0 || errno == ENODATA || errno == ENOTSUP || failed(errno);
    }
    const std::string text = storedText(stored);
    const int done = byPath_ ? ::setxattr(self_.c_str(), AttributeName, text.data(), text.size(), 0)
                             : ::fsetxattr(fd_.get(), AttributeName, text.data(), text.size(), 0);
    return done == 0 || failed(errno);
}

bool HeldEntry::setMode(mode_t mode) const {
    if (isLink() || fd_.get() < 0) return failed(ELOOP);
    const int done =
        byPath_ ? ::fchmodat(AT_FDCWD, self_.c_str(), mode, 0) : ::fchmod(fd_.get(), mode);
    return done == 0 || failed(errno);
}

int HeldEntry::reopen(int flags) const {
    if (!S_ISREG(st_.st_mode) || fd_.get() < 0) return errno = EINVAL, -1;
    if (!byPath_) {
        if ((flags & O_ACCMODE) == O_RDONLY) return ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
        return errno = EROFS, -1; // held by a read, it cannot become a writer of that file
    }
    // The link in /proc leads to the held file itself, whatever its names are now.
    return ::open(self_.c_str(), flags | O_CLOEXEC);
}

} // namespace platform::dosfs::host
