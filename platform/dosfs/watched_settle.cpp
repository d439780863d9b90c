// Whether a watched file's times can tell every change since its last read, by the host's clock;
// and the host's watch that tells of a change without a look at the file.

#include "platform/dosfs/host.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace platform::dosfs {

namespace {
// What is done to a name in the folder, and to the file itself through any of its names.
constexpr std::uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_ONLYDIR;
constexpr std::uint32_t FileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}
} // namespace

std::int64_t host::coarseClock() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool WatchedFile::settled() const {
    return seen_ && settledListing(seen_->readAtCoarse, seen_->modified, seen_->changed);
}

bool WatchedFile::settledNow() const {
    return seen_ && settledListing(host::coarseClock(), seen_->modified, seen_->changed);
}

void WatchedFile::closeNotices() {
    if (notices_ >= 0) ::close(notices_);
    notices_ = -1;
    folderWatch_ = -1;
    fileWatch_ = -1;
}

// Reads what the watch has told so far; whatever of it concerns the file marks it noticed. A
// watch the host has ended (the folder gone, its file system unmounted) or one that cannot be
// read any more tells nothing from then on: quiet() stays false.
void WatchedFile::drainNotices() {
    if (noticesFailed_ || folder_ < 0) return;
    const int savedErrno = errno;
    if (notices_ < 0) {
        notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notices_ >= 0)
            folderWatch_ =
                ::inotify_add_watch(notices_, descriptorPath(folder_).c_str(), FolderEvents);
        if (folderWatch_ < 0) {
            closeNotices();
            noticesFailed_ = true;
            errno = savedErrno;
            return;
        }
    }
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        if (got <= 0) {
            closeNotices();
            noticesFailed_ = true;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                noticed_ = true;
            } else if (event.wd == fileWatch_) {
                noticed_ = true;
            } else if (event.wd == folderWatch_ && (event.mask & (IN_IGNORED | IN_UNMOUNT)) != 0) {
                // The folder's watch is over.
                closeNotices();
                noticesFailed_ = true;
                errno = savedErrno;
                return;
            } else if (event.len > 0 && name_ == name) {
                noticed_ = true;
            }
        }
    }
    errno = savedErrno;
}

// The file just opened for reading: its own watch replaces that of the file read before.
void WatchedFile::watchOpenedFile() {
    if (notices_ < 0) return;
    const int savedErrno = errno;
    if (fileWatch_ >= 0) ::inotify_rm_watch(notices_, fileWatch_);
    fileWatch_ = ::inotify_add_watch(notices_, descriptorPath(fd_).c_str(), FileEvents);
    if (fileWatch_ < 0) {
        closeNotices();
        noticesFailed_ = true;
    }
    errno = savedErrno;
}

bool WatchedFile::quiet() {
    if (notices_ < 0 || fileWatch_ < 0 || !seen_) return false;
    int pending = 0;
    if (::ioctl(notices_, FIONREAD, &pending) != 0) return false;
    // News of other names in the folder is read and let go, so that it is not asked again.
    if (pending > 0 && !noticed_) drainNotices();
    return !noticed_ && notices_ >= 0;
}

} // namespace platform::dosfs
