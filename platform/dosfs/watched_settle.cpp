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

// What one notice of the watch tells of the file: nothing, a change, or that the folder's watch is
// over.
WatchedFile::Notice WatchedFile::noticeOf(int watch, std::uint32_t mask,
                                          std::string_view name) const {
    const bool overflow = (mask & IN_Q_OVERFLOW) != 0;
    if (overflow || watch == fileWatch_ || (!name.empty() && name == name_)) return Notice::Changed;
    if (watch == folderWatch_ && (mask & (IN_IGNORED | IN_UNMOUNT)) != 0) return Notice::Ended;
    return Notice::Other;
}

// Sets up the watch of the folder, once; false when the host gives none.
bool WatchedFile::openNotices() {
    if (notices_ >= 0) return true;
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ >= 0)
        folderWatch_ = ::inotify_add_watch(notices_, descriptorPath(folder_).c_str(), FolderEvents);
    if (folderWatch_ >= 0) return true;
    closeNotices();
    noticesFailed_ = true;
    return false;
}

// Reads what the watch has told so far; whatever of it concerns the file marks it noticed. A
// watch the host has ended (the folder gone, its file system unmounted) or one that cannot be
// read any more tells nothing from then on: quiet() stays false.
void WatchedFile::drainNotices() {
    if (noticesFailed_ || folder_ < 0) return;
    const int savedErrno = errno;
    bool ended = !openNotices();
    alignas(inotify_event) char buffer[4096];
    while (!ended) {
        const ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        ended = got <= 0;
        for (ssize_t at = 0; !ended && at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            // The name is padded with NULs to its length.
            const char* name = buffer + at + sizeof event;
            const Notice notice =
                noticeOf(event.wd, event.mask, std::string_view(name, ::strnlen(name, event.len)));
            at += static_cast<ssize_t>(sizeof event + event.len);
            noticed_ = noticed_ || notice == Notice::Changed;
            ended = notice == Notice::Ended;
        }
        if (ended && notices_ >= 0) {
            closeNotices();
            noticesFailed_ = true;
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
