// New files written as their writer goes, beside the name they are for, and renamed over it only
// when complete: a list written record by record never writes into a file it did not just make.

#include "platform/dosfs/host.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

struct NewFile::Open {
    host::Descriptor folder; // the folder that holds the name, judged on the drives when made
    std::string folderPath;  // its host path, for the hook and the drive test
    std::shared_ptr<const host::DriveBounds> bounds;
    std::string name; // the name's host spelling
    std::shared_ptr<const FaultHook> hook;
    std::string hostPath; // what the hook is told
    std::optional<host::Temporary> file;
    std::uint64_t appended = 0; // bytes append has written
    std::string gathered;       // bytes append has not written yet
};

namespace {
// What append gathers before it writes: few requests, and a block that stays in the cache.
constexpr std::size_t AppendBlock = std::size_t{32} * 1024;
} // namespace

NewFile::NewFile() = default;
NewFile::NewFile(std::unique_ptr<Open> open) : open_(std::move(open)) {}
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile::~NewFile() {
    abandon();
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        abandon();
        open_ = std::move(other.open_);
    }
    return *this;
}

bool NewFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (!open_) return host::failed(EBADF);
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytes.size()) return host::failed(EFBIG);
    if (host::refused(open_->hook, Operation::Write, open_->hostPath)) return false;
    return host::writeAllAt(open_->file->fd(), offset, bytes);
}

bool NewFile::append(std::string_view bytes) {
    if (!open_) return host::failed(EBADF);
    if (open_->appended + open_->gathered.size() >
        static_cast<std::uint64_t>(INT64_MAX) - bytes.size())
        return host::failed(EFBIG);
    // Asked for each piece, as for each write.
    if (host::refused(open_->hook, Operation::Write, open_->hostPath)) return false;
    open_->gathered += bytes;
    // The first piece goes at once: a disk that takes nothing says so at the first piece.
    if (open_->appended == 0 && open_->gathered.size() == bytes.size()) return flush();
    return open_->gathered.size() < AppendBlock || flush();
}

bool NewFile::flush() {
    if (!open_) return host::failed(EBADF);
    if (open_->gathered.empty()) return true;
    const int fd = open_->file->fd();
    const bool wrote = host::writeAllAt(fd, open_->appended, open_->gathered);
    const std::size_t size = open_->gathered.size();
    open_->gathered.clear(); // its room is kept for the next block
    if (wrote) {
        open_->appended += size;
        return true;
    }
    // What a block written in part left past what counts is cut off again, so that the file
    // holds exactly what was written (the file is this writer's own, made here); the failure
    // told is the write's.
    const int why = host::lastErrorOf();
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(open_->appended));
    return host::failed(why);
}

bool NewFile::commit() {
    if (!open_) return host::failed(EBADF);
    // What is still gathered goes first; when it cannot, nothing is put in place.
    if (!flush()) {
        abandon();
        return false;
    }
    const std::unique_ptr<Open> open = std::move(open_);
    // Judged again at the change: the folder may have been moved off the drives meanwhile.
    if (open->bounds->refuses(open->folder.get(), open->folderPath)) return false;
    if (host::refused(open->hook, Operation::Replace, open->hostPath)) return false;
    return open->file->commit(open->name) || host::failed(errno);
}

void NewFile::abandon() {
    // The temporary goes with it (see host::Temporary).
    open_.reset();
}

namespace {
NewFile refusal(int error) {
    host::failed(error);
    return {};
}
} // namespace

NewFile FileSystem::newFile(std::string_view path, bool holdName) {
    const auto target = resolve(path);
    if (!target) return refusal(ENOENT);
    auto [folder, name] = host::splitHost(*target);
    if (name.empty()) return refusal(EINVAL);
    host::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return refusal(errno);
    if (!bounds_->holds(fd.get(), folder)) return refusal(EROFS);
    const std::string hostPath = host::entryPath(fd.get(), folder, name);
    // The stand-in's rules for the file it is to replace: a folder (or a link to one) and a
    // read-only file stay. Anything else at the name is replaced, not written through.
    struct stat st {};
    bool existing = false;
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const unsigned attributes = host::attributesOf(st, name, hostPath.c_str());
        if ((attributes & attr::Directory) != 0) return refusal(EISDIR);
        if ((attributes & attr::ReadOnly) != 0) return refusal(EACCES);
        existing = true;
    } else if (errno != ENOENT) {
        return refusal(errno);
    }
    if (host::refused(faultHook_, Operation::Create, hostPath)) return {};
    if (holdName && !existing && !bounds_->refuses(fd.get(), folder)) {
        // Only ever a file made here and now; whatever took the name meanwhile is left alone.
        const int held = ::openat(fd.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (held >= 0) ::close(held);
    }
    // What a killed writer left here goes before a new one starts.
    host::removeStaleTemporaries(fd.get(), host::temporariesIn(fd.get(), false));
    auto file = host::Temporary::create(fd.get(), folder, *bounds_);
    if (!file) return refusal(errno);
    auto open = std::make_unique<NewFile::Open>();
    open->folder = std::move(fd);
    open->folderPath = std::move(folder);
    open->name = std::move(name);
    open->bounds = bounds_;
    open->hook = faultHook_;
    open->hostPath = hostPath;
    open->file.emplace(std::move(*file));
    return NewFile(std::move(open));
}

} // namespace platform::dosfs
