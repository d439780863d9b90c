// The drives' bounds: where the drives' root folders really are, and the judgement every change
// asks of the folder it changes, made on the kernel's name of that folder at the moment of the
// change.

#include "platform/dosfs/host.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs::host {

namespace {
bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_size == b.st_size;
}

// The kernel's name of the open descriptor fd, read from the process's descriptor folder, which is
// held open so that each judgement looks up one name rather than the whole /proc path; the folder
// is opened again in a forked child, whose descriptors are its own.
std::atomic<int> heldDescriptors{-1};

int descriptorFolder() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        ::pthread_atfork(nullptr, nullptr, [] {
            if (const int old = heldDescriptors.exchange(-1); old >= 0) ::close(old);
        });
    });
    int held = heldDescriptors.load();
    if (held >= 0) return held;
    const int opened = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return -1;
    if (heldDescriptors.compare_exchange_strong(held, opened)) return opened;
    ::close(opened); // another thread was first
    return held;
}

ssize_t descriptorLink(int fd, char* target, std::size_t size) {
    char number[16];
    const auto [end, error] = std::to_chars(number, number + sizeof number - 1, fd);
    *end = '\0';
    if (const int folder = descriptorFolder(); folder >= 0) {
        const ssize_t got = ::readlinkat(folder, number, target, size);
        // A folder that names no such descriptor is no longer this process's: asked the long way.
        if (got >= 0 || errno != ENOENT) return got;
    }
    const std::string self = std::string("/proc/self/fd/") + number;
    return ::readlink(self.c_str(), target, size);
}

// Whether real (a folder's real path) lies at or below one of roots.
bool underRoot(const std::vector<std::string>& roots, std::string_view real) {
    for (const std::string& root : roots)
        if (root == "/" || real == root ||
            (real.starts_with(root) && real.size() > root.size() && real[root.size()] == '/'))
            return true;
    return false;
}
} // namespace

DriveBounds::DriveBounds(fs::path prefix)
    : prefix_(std::move(prefix)), dosdevices_((prefix_ / "dosdevices").native()) {}

std::shared_ptr<const DriveBounds::Roots> DriveBounds::realRoots() const {
    // The drive table changes by replacing its links, which gives dosdevices new times: the roots
    // are resolved again then, and otherwise once. Times taken within the host clock's last tick
    // may be given again to a change made right after: such a table is resolved every time until
    // its times have settled.
    struct timespec clock {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &clock);
    struct stat now {};
    const bool known = ::stat(dosdevices_.c_str(), &now) == 0;
    const std::lock_guard lock(mutex_);
    if (!known || !resolved_ || !sameStamp(now, stamp_)) {
        auto roots = std::make_shared<Roots>();
        for (const DriveRoot& drive : driveRoots(prefix_)) {
            char* real = ::realpath(drive.root.c_str(), nullptr);
            if (real == nullptr) continue; // a drive whose link leads nowhere holds nothing
            roots->paths.emplace_back(real);
            std::free(real);
        }
        roots_ = std::move(roots);
        const auto ns = [](const struct timespec& t) {
            return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        resolved_ = known && settledListing(ns(clock), ns(now.st_mtim), ns(now.st_ctim));
        stamp_ = now;
    }
    return roots_;
}

bool DriveBounds::holds(int fd, const std::string& folder) const {
    if (fd < 0) return false;
    char link[PATH_MAX];
    const ssize_t size = descriptorLink(fd, link, sizeof link);
    if (size > 0 && static_cast<std::size_t>(size) < sizeof link && link[0] == '/') {
        const std::string_view target(link, static_cast<std::size_t>(size));
        struct stat st {};
        // A folder removed meanwhile lies nowhere.
        if (!target.ends_with(" (deleted)") || (::fstat(fd, &st) == 0 && st.st_nlink > 0))
            return underRoot(realRoots()->paths, target);
        return false;
    }
    // The kernel names no folder deeper than its path limit: the way up from the folder itself,
    // one ".." at a time, tells whether a drive's root lies on it.
    if (size < 0 && errno == ENAMETOOLONG) return climbsToRoot(fd);
    const std::string real = realFolderPath(fd, folder);
    return !real.empty() && underRoot(realRoots()->paths, real);
}

bool DriveBounds::climbsToRoot(int fd) const {
    // The roots as they are now: a root's folder may have been replaced under its path.
    std::vector<FileId> ids;
    for (const std::string& root : realRoots()->paths)
        if (struct stat st{}; ::stat(root.c_str(), &st) == 0) ids.push_back({st.st_dev, st.st_ino});
    const auto isRoot = [&](const struct stat& st) {
        return std::find(ids.begin(), ids.end(), FileId{st.st_dev, st.st_ino}) != ids.end();
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return false;
    Descriptor at;
    int current = fd;
    for (int level = 0; level < PATH_MAX; ++level) {
        if (isRoot(st)) return true;
        Descriptor up(::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (up.get() < 0 || ::fstat(up.get(), &above) != 0) return false;
        // The host's own root is its own parent.
        if (above.st_dev == st.st_dev && above.st_ino == st.st_ino) return false;
        at = std::move(up);
        current = at.get();
        st = above;
    }
    return false;
}

bool DriveBounds::holdsFileOf(int file, int folder) const {
    if (file < 0) return false;
    std::string target(PATH_MAX, '\0');
    const ssize_t size = descriptorLink(file, target.data(), target.size());
    // Without /proc the file's folder was judged when it was opened, and that is all there is.
    if (size < 0 && errno == ENOENT && ::access("/proc/self/fd", X_OK) != 0) return true;
    // Too deep to be named: judged on the way up from the folder it was opened in.
    if (size < 0 && errno == ENAMETOOLONG) return folder >= 0 && climbsToRoot(folder);
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size() || target.front() != '/')
        return false;
    target.resize(static_cast<std::size_t>(size));
    const std::size_t cut = target.find_last_of('/');
    return underRoot(realRoots()->paths, cut == 0 ? std::string("/") : target.substr(0, cut));
}

bool DriveBounds::refuses(int fd, const std::string& folder) const {
    return !holds(fd, folder) && !failed(EROFS);
}

} // namespace platform::dosfs::host
