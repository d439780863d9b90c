// The prefix's walk lock and the note in which its holder names itself.

#include "platform/dosfs/host.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

namespace {
constexpr const char* LockName = ".kiv-walk.lock";
constexpr const char* HolderName = ".kiv-walk.holder";
constexpr std::size_t CommandLength = 200; // of the holder's command, as the note keeps it

// A text that is printed on one line: a byte below a blank or DEL becomes '?'.
std::string oneLine(std::string_view text) {
    std::string line(text.substr(0, CommandLength));
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return line;
}

std::string& holderName() {
    static std::string name;
    return name;
}

// This process's command as a shell would show it: the program's file name and its words.
std::string ownCommand() {
    if (!holderName().empty()) return oneLine(holderName());
    host::Descriptor fd(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    char buffer[1024];
    const std::size_t size = host::readAllAt(fd.get(), 0, buffer, sizeof buffer);
    std::string command;
    std::string_view words(buffer, size);
    for (bool first = true; !words.empty(); first = false) {
        const std::size_t end = std::min(words.find('\0'), words.size());
        std::string_view word = words.substr(0, end);
        if (first) word = word.substr(word.find_last_of('/') + 1);
        if (!first) command += ' ';
        command += word;
        words.remove_prefix(std::min(end + 1, words.size()));
    }
    return oneLine(command);
}

// Writes this process's note as a new file renamed into place; the note's path, or empty when
// it could not be written (a read-only prefix: the lock still holds, only unnamed).
fs::path writeHolderNote(const fs::path& prefix) {
    const std::string pid = std::to_string(::getpid());
    fs::path note = prefix / HolderName;
    const fs::path building = prefix / (std::string(host::TemporaryPrefix) + "walk-holder." + pid);
    const std::string text = pid + "\n" + ownCommand() + "\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        host::Descriptor fd(
            ::open(building.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.get() < 0) {
            // Left by a process of the same id that was killed: that process is gone.
            if (errno == EEXIST && attempt == 0 && ::unlink(building.c_str()) == 0) continue;
            return {};
        }
        if (!host::writeAll(fd.get(), text.data(), text.size()) ||
            ::rename(building.c_str(), note.c_str()) != 0) {
            ::unlink(building.c_str());
            return {};
        }
        return note;
    }
    return {};
}

// Who holds the lock, as its note says: "kiv save -r e: (process 4711)"; empty when there is no
// note, it is not a plain file, or the process it names is gone (killed before it removed it).
std::string holderOf(const fs::path& prefix) {
    host::Descriptor fd(
        ::open((prefix / HolderName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    char buffer[512];
    const std::string_view text(buffer, host::readAllAt(fd.get(), 0, buffer, sizeof buffer));
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || end == 0 || end > 9) return {};
    long pid = 0;
    for (const char c : text.substr(0, end)) {
        if (c < '0' || c > '9') return {};
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return {};
    std::string_view command = text.substr(end + 1);
    command = command.substr(0, command.find('\n'));
    return (command.empty() ? std::string("a program") : oneLine(command)) + " (process " +
           std::to_string(pid) + ")";
}

std::string hostFailure(const char* what, const fs::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}
} // namespace

void FileSystem::setWalkHolderName(std::string name) {
    holderName() = std::move(name);
}

void FileSystem::WalkLock::release() {
    if (fd_ < 0) return;
    // The note goes first: whoever gets the lock next writes its own.
    if (!holderFile_.empty()) ::unlink(holderFile_.c_str());
    ::close(fd_);
    fd_ = -1;
}

FileSystem::WalkLock::~WalkLock() {
    release();
}

FileSystem::WalkLock& FileSystem::WalkLock::operator=(WalkLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        holderFile_ = std::move(other.holderFile_);
    }
    return *this;
}

std::variant<FileSystem::WalkLock, FileSystem::WalkLockRefusal>
FileSystem::tryLockWalks(LockWait wait) const {
    const fs::path path = prefix_ / LockName;
    // A lock on an open file goes with the process, however it ends; flock needs no write
    // access, so an existing lock file of a read-only prefix serves as well. O_NONBLOCK: a FIFO
    // planted under the name does not hang the open.
    constexpr int Flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    host::Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | Flags, 0644));
    if (fd.get() < 0) {
        const int writing = errno;
        fd = host::Descriptor(::open(path.c_str(), O_RDONLY | Flags));
        // Missing, the reason is why it could not be made.
        if (fd.get() < 0)
            return WalkLockRefusal{
                false,
                hostFailure("cannot open the walk lock", path, errno == ENOENT ? writing : errno),
                {}};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return WalkLockRefusal{false, "the walk lock " + path.string() + " is no plain file", {}};
    while (::flock(fd.get(), LOCK_EX | (wait == LockWait::Yes ? 0 : LOCK_NB)) != 0) {
        if (errno == EWOULDBLOCK) {
            const std::string holder = holderOf(prefix_);
            return WalkLockRefusal{
                true, "another walk is running" + (holder.empty() ? "" : ": " + holder), holder};
        }
        if (errno == EINTR)
            return WalkLockRefusal{true, "interrupted while waiting for another walk", {}};
        return WalkLockRefusal{false, hostFailure("cannot lock", path, errno), {}};
    }
    return WalkLock(fd.release(), writeHolderNote(prefix_));
}

std::optional<FileSystem::WalkLock> FileSystem::lockWalks() const {
    auto attempt = tryLockWalks(LockWait::No);
    if (auto* lock = std::get_if<WalkLock>(&attempt)) return std::move(*lock);
    return std::nullopt;
}

} // namespace platform::dosfs
