// The stand-in's temporaries: new files written whole (or as a caller goes) and renamed over their
// target only when complete, and the names under which they may lie in a folder meanwhile.

#include "platform/dosfs/host.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform::dosfs::host {

namespace {

std::atomic<bool> namedOnly{false};
// How an unnamed file gets its name: 0 not tried yet, 1 by AT_EMPTY_PATH (needs the privilege to
// open any file by its descriptor), 2 through /proc/self/fd.
std::atomic<int> linkWay{0};
std::atomic<unsigned> counter{0};

// The temporaries this process is naming right now (between giving a name and renaming it), so
// that removing stale ones never takes one of its own from another thread.
std::mutex namingMutex;
std::set<std::string> naming;

void startNaming(const std::string& name) {
    const std::lock_guard lock(namingMutex);
    naming.insert(name);
}
void endNaming(const std::string& name) {
    const std::lock_guard lock(namingMutex);
    naming.erase(name);
}
bool isNaming(std::string_view name) {
    const std::lock_guard lock(namingMutex);
    return naming.count(std::string(name)) != 0;
}

// The process id, asked once per process (a forked child asks again).
std::atomic<long> cachedPid{0};

long processId() {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, [] { cachedPid = 0; }); });
    long pid = cachedPid;
    if (pid == 0) {
        pid = static_cast<long>(::getpid());
        cachedPid = pid;
    }
    return pid;
}

std::string newTemporaryName() {
    return std::string(TemporaryPrefix) + std::to_string(processId()) + "." +
           std::to_string(counter.fetch_add(1));
}

bool linkUnnamed(int file, int folder, const std::string& name) {
    const int way = linkWay.load();
    if (way != 2) {
        if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
            linkWay = 1;
            return true;
        }
        if (way == 1 || (errno != ENOENT && errno != EPERM && errno != EINVAL)) return false;
        linkWay = 2;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

std::optional<Temporary> Temporary::create(int folder, const std::string& path,
                                           const DriveBounds& bounds) {
    Temporary temporary(folder);
    if (!namedOnly) {
        temporary.fd_ = Descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
        if (temporary.fd_.get() >= 0) return temporary;
        // Hosts without unnamed files answer one of these; anything else is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::nullopt;
    }
    if (bounds.refuses(folder, path)) {
        errno = EROFS;
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = newTemporaryName();
        startNaming(name);
        temporary.fd_ = Descriptor(::openat(
            folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (temporary.fd_.get() >= 0) {
            temporary.name_ = std::move(name);
            return temporary;
        }
        endNaming(name);
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

Temporary::Temporary(Temporary&& other) noexcept
    : folder_(other.folder_), fd_(std::move(other.fd_)), name_(std::move(other.name_)) {
    other.name_.clear();
}

Temporary::~Temporary() {
    discard();
}

bool Temporary::commit(const std::string& target) {
    if (name_.empty()) {
        for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
            std::string name = newTemporaryName();
            startNaming(name);
            if (linkUnnamed(fd_.get(), folder_, name)) {
                name_ = std::move(name);
                break;
            }
            endNaming(name);
            if (errno != EEXIST) return false;
        }
        if (name_.empty()) return false;
    }
    if (::close(fd_.release()) != 0) return false;
    if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) return false;
    endNaming(name_);
    name_.clear();
    return true;
}

void Temporary::discard() {
    fd_ = Descriptor();
    if (name_.empty()) return;
    ::unlinkat(folder_, name_.c_str(), 0);
    endNaming(name_);
    name_.clear();
}

void useNamedTemporaries(bool named) {
    namedOnly = named;
}

bool isStaleTemporary(std::string_view name) {
    if (!isTemporaryName(name)) return false;
    // ".kiv~tmp.<pid>.<counter>"; anything else of that prefix is not a file of this scheme.
    const std::string_view rest = name.substr(TemporaryPrefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 9 || dot + 1 == rest.size())
        return false;
    long pid = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i == dot) continue;
        if (rest[i] < '0' || rest[i] > '9') return false;
        if (i < dot) pid = pid * 10 + (rest[i] - '0');
    }
    if (pid <= 0) return false;
    if (pid == processId()) return !isNaming(name);
    // A process that still runs (or that this one may not signal) may still be writing it.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace platform::dosfs::host
