// Folder: one folder held open, its entries reached by name relative to it.

#include "platform/dosfs/host.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_(std::move(other.host_)),
      hook_(std::move(other.hook_)), bounds_(std::move(other.bounds_)), read_(other.read_),
      listed_(other.listed_), temporaries_(std::move(other.temporaries_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        host_ = std::move(other.host_);
        hook_ = std::move(other.hook_);
        bounds_ = std::move(other.bounds_);
        read_ = other.read_;
        listed_ = other.listed_;
        temporaries_ = std::move(other.temporaries_);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> Folder::lookUp(std::string_view name) const {
    if (!isOpen() || !host::isBareName(name)) return std::nullopt;
    const std::string written(name);
    struct stat st {};
    if (::fstatat(fd_, written.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return written;
    auto found = host::findByName(fd_, read_, name);
    read_ = true;
    if (found) return std::move(*found);
    return written;
}

namespace {
// Opens name of the open folder parent, a link to a folder too.
int openSubfolder(int parent, const std::string& name) {
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), Flags | O_NOFOLLOW);
    // A link answers ELOOP (ENOTDIR on some hosts, as for a file): only then is it followed.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        fd = ::openat(parent, name.c_str(), Flags);
    }
    return fd;
}
} // namespace

Folder Folder::openFolder(std::string_view name) const {
    if (!isOpen() || !host::isBareName(name)) return {};
    std::string spelled(name);
    // The name as written first: that costs nothing more when it is there.
    int fd = openSubfolder(fd_, spelled);
    if (fd < 0 && errno == ENOENT) {
        auto found = host::findByName(fd_, read_, name);
        read_ = true;
        if (!found) return {};
        spelled = std::move(*found);
        fd = openSubfolder(fd_, spelled);
    }
    return opened(fd, spelled);
}

Folder Folder::openListedFolder(std::string_view name) const {
    // Nothing but the descriptor is used, and nothing of the folder changes. The listing showed a
    // folder: a link that stands there now was swapped in since, and is not followed.
    if (!isOpen() || !host::isBareName(name)) return {};
    const std::string spelled(name);
    return opened(::openat(fd_, spelled.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                  spelled);
}

Folder Folder::opened(int fd, const std::string& spelled) const {
    if (fd < 0) return {};
    std::string path;
    path.reserve(host_.size() + 1 + spelled.size());
    if (host_ != "/") path = host_;
    path.push_back('/');
    path += spelled;
    // Where it lies (a link may lead anywhere) is judged at each change, not here.
    return host::Access::folder(fd, std::move(path), hook_, bounds_);
}

std::vector<Entry> Folder::list(std::string_view pattern, unsigned switches) const {
    return list(pattern, switches, {});
}

std::vector<Entry> Folder::list(std::string_view pattern, unsigned switches,
                                std::string_view readAhead) const {
    if (!isOpen()) return {};
    auto entries =
        host::listEntries(fd_, read_, host_, pattern, switches, &temporaries_, nullptr, readAhead);
    read_ = true;
    listed_ = true;
    return entries;
}

std::optional<unsigned> Folder::attributes(std::string_view name) const {
    const auto spelled = lookUp(name);
    if (!spelled) return std::nullopt;
    struct stat st {};
    // lookUp() also returns a name that does not exist, so this call is what turns an absent entry
    // into nullopt. A link is described as itself, not as its target.
    if (::fstatat(fd_, spelled->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    const std::string path = host::entryPath(fd_, host_, *spelled);
    return host::attributesOf(st, *spelled, path.c_str());
}

bool Folder::onDrive() const {
    return isOpen() && bounds_ && bounds_->holds(fd_, host_);
}

int Folder::changeRefusal() const {
    if (!isOpen()) return EBADF;
    return onDrive() ? 0 : EROFS;
}

bool Folder::replaceFile(std::string_view name, std::string_view bytes, unsigned attributes,
                         unsigned how) {
    if (!isOpen()) return host::failed(EBADF);
    if (!host::isBareName(name)) return host::failed(EINVAL);
    const auto spelled = (how & replace::AsListed) != 0 ? std::string(name) : lookUp(name);
    // The folder's place is judged by the replacement itself, at the change.
    return spelled &&
           host::replaceIn(fd_, host_, *spelled, bytes, attributes, how, hook_, *bounds_);
}

bool Folder::replaceFile(std::string_view name, const BytePieces& next, unsigned attributes,
                         unsigned how) {
    if (!isOpen()) return host::failed(EBADF);
    if (!host::isBareName(name)) return host::failed(EINVAL);
    const auto spelled = (how & replace::AsListed) != 0 ? std::string(name) : lookUp(name);
    // One buffer for every piece: it stays in the cache, and no page of it is new after the first.
    const auto write = [&next](int file) {
        std::string piece;
        for (;;) {
            piece.clear();
            if (!next(piece)) return true;
            if (!host::writeAll(file, piece.data(), piece.size())) return false;
        }
    };
    return spelled &&
           host::replaceWith(fd_, host_, *spelled, write, attributes, how, hook_, *bounds_);
}

bool Folder::deleteFile(std::string_view name, unsigned how) {
    if (!isOpen()) return host::failed(EBADF);
    if (!host::isBareName(name)) return host::failed(EINVAL);
    const auto spelled = (how & replace::AsListed) != 0 ? std::string(name) : lookUp(name);
    return spelled && host::deleteIn(fd_, host_, *spelled, how, hook_, *bounds_);
}

std::optional<RandomFile> Folder::openRandom(std::string_view name, unsigned how) {
    if (!isOpen()) return host::nothing(EBADF);
    if (!host::isBareName(name)) return host::nothing(EINVAL);
    const auto spelled = (how & replace::AsListed) != 0 ? std::string(name) : lookUp(name);
    if (!spelled) return std::nullopt;
    return host::openRandomIn(fd_, host_, *spelled, hook_, bounds_, how);
}

bool Folder::createNew(std::string_view name) {
    if (!isOpen()) return host::failed(EBADF);
    if (!host::isBareName(name)) return host::failed(EINVAL);
    const std::string written(name);
    if (host::refused(hook_, Operation::Create, host::entryPath(fd_, host_, written))) return false;
    if (const int refusal = changeRefusal()) return host::failed(refusal);
    const int file =
        ::openat(fd_, written.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return host::failed(errno);
    ::close(file);
    return true;
}

namespace {
// Not blocking: opening a named pipe for reading would wait for a writer.
constexpr int ReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
} // namespace

std::optional<std::string> Folder::readWhole(std::string_view name, std::size_t limit) const {
    if (!isOpen() || !host::isBareName(name)) return std::nullopt;
    std::string spelled(name);
    host::Descriptor file(::openat(fd_, spelled.c_str(), ReadFlags));
    if (file.get() < 0 && errno == ENOENT) {
        auto found = host::findByName(fd_, read_, name);
        read_ = true;
        if (!found) return std::nullopt;
        file = host::Descriptor(::openat(fd_, found->c_str(), ReadFlags));
    }
    return readWholeOpen(file.get(), limit);
}

std::optional<std::string> Folder::readWholeOpen(int file, std::size_t limit) {
    struct stat st {};
    if (file < 0 || ::fstat(file, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
        // Left to be read some other way: nothing failed.
        errno = 0;
        return std::nullopt;
    }
    return host::readWhole(file, static_cast<std::uint64_t>(st.st_size));
}

std::optional<std::string> Folder::readWhole(const Entry& listed, std::size_t limit,
                                             std::size_t expected) const {
    if (!listed.regular || !isOpen() || !host::isBareName(listed.name))
        return readWhole(listed.name, limit);
    host::Descriptor file(::openat(fd_, listed.name.c_str(), ReadFlags));
    // Gone since the listing, or no longer what it was: the plain way says what it is now.
    if (file.get() < 0) return readWhole(listed.name, limit);
    // Expected to be larger than may be read in one go: its size is asked first, not a guess
    // read and thrown away.
    if (expected >= limit) return readWholeOpen(file.get(), limit);
    // One byte more than expected tells a larger file from one of just that size; a guess is
    // kept small enough that filling the buffer costs little when the file is small after all.
    constexpr std::size_t LargestGuess = 1u << 20;
    const std::size_t wanted = std::min({expected, limit, LargestGuess}) + 1;
    std::string bytes(wanted, '\0');
    ssize_t got = 0;
    do {
        got = ::read(file.get(), bytes.data(), wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return readWhole(listed.name, limit);
    // A regular file reads short only at its end.
    if (static_cast<std::size_t>(got) < wanted) {
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }
    return readWholeOpen(file.get(), limit);
}

// The name is not looked up here, so a file that does not exist yet can be watched.
WatchedFile Folder::watch(std::string_view name) const {
    if (!isOpen() || !host::isBareName(name)) return {};
    // The duplicate lets the WatchedFile outlive this Folder. Both descriptors share one directory
    // position, however.
    const int folder = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return {};
    return host::Access::watchedFile(folder, std::string(name));
}

WatchedFile::WatchedFile(WatchedFile&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)), device_(other.device_), inode_(other.inode_),
      seen_(std::exchange(other.seen_, std::nullopt)) {}

WatchedFile& WatchedFile::operator=(WatchedFile&& other) noexcept {
    if (this != &other) {
        this->~WatchedFile();
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        seen_ = std::exchange(other.seen_, std::nullopt);
    }
    return *this;
}

WatchedFile::~WatchedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
    fd_ = folder_ = -1;
}

namespace {
// Widened before multiplying, so the product is 64 bits wide even where time_t is not. 2 s and 5
// ns give 2'000'000'005.
std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The clock the host stamps changes with.
std::int64_t wallClock() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}
} // namespace

std::optional<std::string> WatchedFile::read(std::size_t limit) {
    seen_.reset();
    if (folder_ < 0) return std::nullopt;
    const std::int64_t startedCoarse = host::coarseClock();
    const std::int64_t startedAt = wallClock();
    std::string spelled = name_;
    bool asWritten = true;
    struct stat st {};
    if (::fstatat(folder_, spelled.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return std::nullopt;
        auto found = host::findByName(folder_, true, name_);
        if (!found || ::fstatat(folder_, found->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        spelled = std::move(*found);
        asWritten = false;
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) return std::nullopt;
    if (fd_ < 0 || st.st_dev != device_ || st.st_ino != inode_) {
        // Replaced (or never opened): the file the name names now.
        if (fd_ >= 0) ::close(fd_);
        fd_ = ::openat(folder_, spelled.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd_ < 0 || ::fstat(fd_, &opened) != 0) return std::nullopt;
        st = opened;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    std::string bytes = host::readWhole(fd_, static_cast<std::uint64_t>(st.st_size));
    if (asWritten && bytes.size() == static_cast<std::uint64_t>(st.st_size))
        seen_ = Seen{static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     nanoseconds(st.st_mtim),
                     nanoseconds(st.st_ctim),
                     startedAt,
                     startedCoarse};
    return bytes;
}

// True only if the name still leads to the same file with the same size and times. The last change
// must also lie more than settle before the read: with settle 1 s, a file changed at 10.0 s and
// read at 10.5 s is reported as changed, because a further write so soon after could carry the
// same time stamp.
bool WatchedFile::unchanged(std::chrono::nanoseconds settle) const {
    if (folder_ < 0 || !seen_ || seen_->readAt - seen_->changed <= settle.count()) return false;
    struct stat st {};
    return ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == seen_->device &&
           static_cast<std::uint64_t>(st.st_ino) == seen_->inode &&
           static_cast<std::int64_t>(st.st_size) == seen_->size &&
           nanoseconds(st.st_mtim) == seen_->modified && nanoseconds(st.st_ctim) == seen_->changed;
}

void Folder::removeStaleTemporaries() {
    if (!isOpen()) return;
    if (!listed_) {
        temporaries_ = host::temporariesIn(fd_, read_);
        read_ = true;
    }
    // Judged only when there is something to remove: most folders hold no temporaries.
    if (temporaries_.empty()) return;
    if (const int refusal = changeRefusal()) {
        host::failed(refusal);
        return;
    }
    host::removeStaleTemporaries(fd_, temporaries_);
    temporaries_.clear();
}

Folder FileSystem::openFolder(std::string_view dosPath) const {
    const auto host = resolve(dosPath);
    if (!host) return {};
    const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string path = host->native();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return host::Access::folder(fd, std::move(path), faultHook_, bounds_);
}

} // namespace platform::dosfs
