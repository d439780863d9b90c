// File operations: copy, delete, make and remove folders, and whole-file replacement through a
// temporary that has no name until it is renamed over its target.

#include "platform/dosfs/host.h"

#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dosfs {

namespace host {

namespace {

bool copyContent(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t size = ::read(from, buffer, sizeof buffer);
        if (size < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (size == 0) return true;
        if (!writeAll(to, buffer, static_cast<std::size_t>(size))) return false;
    }
}

// The mode bits a new file takes over from another: never a set-user or set-group bit, which
// would make the new file run as its owner.
constexpr mode_t CarriedMode = 07777 & ~(S_ISUID | S_ISGID);

// The entry of that name held (see HeldEntry); empty when there is none, failing for anything
// else that stops it being looked at.
struct Existing {
    std::optional<HeldEntry> entry;
    bool failed = false;
};
Existing existingEntry(int fd, const std::string& name) {
    auto entry = HeldEntry::open(fd, name);
    const bool failed = !entry && lastErrorOf() != ENOENT;
    return {std::move(entry), failed};
}

// Whether name is a folder or a link to one: read-only or not, that is never replaced.
bool isFolderThere(int fd, const std::string& name) {
    struct stat st {};
    return ::fstatat(fd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Why an existing entry is neither replaced nor deleted: a folder, or a read-only file.
int refusal(unsigned attributes) {
    return (attributes & attr::Directory) != 0 ? EISDIR : EACCES;
}

bool askedAndRefused(const std::shared_ptr<const FaultHook>& hook, Operation operation, int fd,
                     const std::string& folder, const std::string& name) {
    if (!hook) return false;
    return refused(hook, operation, entryPath(fd, folder, name));
}

} // namespace

void removeStaleTemporaries(int fd, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (isStaleTemporary(name)) ::unlinkat(fd, name.c_str(), 0);
}

std::vector<std::string> temporariesIn(int fd, bool rewind) {
    std::vector<std::string> names;
    DirectoryReader reader(fd, rewind);
    const char* name = nullptr;
    unsigned char type = 0;
    while (reader.next(name, type))
        if (isTemporaryName(name)) names.emplace_back(name);
    return names;
}

bool replaceIn(int fd, const std::string& folder, const std::string& name, std::string_view bytes,
               unsigned attributes, unsigned how, const std::shared_ptr<const FaultHook>& hook,
               const DriveBounds& bounds) {
    return replaceWith(
        fd, folder, name, [bytes](int file) { return writeAll(file, bytes.data(), bytes.size()); },
        attributes, how, hook, bounds);
}

bool replaceWith(int fd, const std::string& folder, const std::string& name,
                 const std::function<bool(int)>& write, unsigned attributes, unsigned how,
                 const std::shared_ptr<const FaultHook>& hook, const DriveBounds& bounds) {
    std::optional<mode_t> carried;
    if ((how & replace::Overwrite) == 0) {
        const Existing existing = existingEntry(fd, name);
        if (existing.failed) return false;
        if (existing.entry) {
            const unsigned current = heldAttributes(*existing.entry, fd, name);
            if ((current & (attr::Directory | attr::ReadOnly)) != 0)
                return failed(refusal(current));
            if (existing.entry->isRegular())
                carried = existing.entry->status().st_mode & CarriedMode;
        }
    } else if ((how & replace::AsListed) == 0 && isFolderThere(fd, name)) {
        return failed(EISDIR);
    }
    auto temporary = Temporary::create(fd, folder, bounds);
    if (!temporary) return failed(errno);
    if (!write(temporary->fd())) return failed(errno);
    if (carried && ::fchmod(temporary->fd(), *carried) != 0) return failed(errno);
    if (const unsigned stored = attributes & attr::Stored; stored != 0) {
        // The stored bits are a step of their own for the callers; the content goes in anyway.
        const std::string text = storedText(stored);
        ::fsetxattr(temporary->fd(), AttributeName, text.data(), text.size(), 0);
    }
    if (askedAndRefused(hook, Operation::Replace, fd, folder, name)) return false;
    // Judged again at the change itself: the folder may have moved while the file was written.
    if (bounds.refuses(fd, folder)) return false;
    return temporary->commit(name) || failed(errno);
}

bool copyInto(int input, const struct stat& sourceStat, int fd, const std::string& folder,
              const std::string& name, const std::shared_ptr<const FaultHook>& hook,
              const DriveBounds& bounds) {
    const Existing existing = existingEntry(fd, name);
    if (existing.failed) return false;
    if (existing.entry) {
        const unsigned current = heldAttributes(*existing.entry, fd, name);
        if ((current & (attr::Directory | attr::ReadOnly)) != 0) return failed(refusal(current));
    }
    auto temporary = Temporary::create(fd, folder, bounds);
    if (!temporary) return failed(errno);
    if (!copyContent(input, temporary->fd()) ||
        ::fchmod(temporary->fd(), sourceStat.st_mode & CarriedMode) != 0)
        return failed(errno);
    if (const auto value = storedValue(input))
        ::fsetxattr(temporary->fd(), AttributeName, value->data(), value->size(), 0);
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    ::futimens(temporary->fd(), times);
    // Asked last, so that a refusal also exercises the clean-up of the finished copy.
    if (askedAndRefused(hook, Operation::Copy, fd, folder, name)) return false;
    if (bounds.refuses(fd, folder)) return false;
    return temporary->commit(name) || failed(errno);
}

bool deleteIn(int fd, const std::string& folder, const std::string& name, unsigned how,
              const std::shared_ptr<const FaultHook>& hook, const DriveBounds& bounds) {
    std::optional<HeldEntry> judged;
    if ((how & replace::Overwrite) == 0) {
        judged = HeldEntry::open(fd, name);
        if (!judged) return false;
        const unsigned attributes = heldAttributes(*judged, fd, name);
        if ((attributes & (attr::Directory | attr::ReadOnly)) != 0)
            return failed(refusal(attributes));
    } else if ((how & replace::AsListed) == 0 && isFolderThere(fd, name)) {
        return failed(EISDIR);
    }
    if (askedAndRefused(hook, Operation::Delete, fd, folder, name)) return false;
    if (bounds.refuses(fd, folder)) return false;
    // A name that names another entry than the one judged (swapped meanwhile) is left.
    if (judged && !judged->stillNamedBy(fd, name)) return failed(EAGAIN);
    return ::unlinkat(fd, name.c_str(), 0) == 0 || failed(errno);
}

} // namespace host

namespace {
// The open folder that holds host, and the last name; no folder for a path without one. onDrive
// says whether that folder lies on a drive (see FileSystem): only then may anything change there.
struct Parent {
    host::Descriptor fd;
    std::string folder;
    std::string name;
    bool onDrive = false;
};
// judge: whether onDrive is asked (the caller may judge the folder itself, when it needs to).
std::optional<Parent> openParent(const host::DriveBounds& bounds,
                                 const std::optional<fs::path>& host, bool judge = true) {
    // No drive of that letter, or a drive's root itself, which holds no name to change.
    if (!host) return host::nothing(ENOENT);
    auto [folder, name] = host::splitHost(*host);
    if (name.empty()) return host::nothing(EINVAL);
    host::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return host::nothing(errno);
    const bool onDrive = judge && bounds.holds(fd.get(), folder);
    return Parent{std::move(fd), std::move(folder), std::move(name), onDrive};
}
// The same, answering only a parent that lies on a drive.
std::optional<Parent> openParentOnDrive(const host::DriveBounds& bounds,
                                        const std::optional<fs::path>& host) {
    auto parent = openParent(bounds, host);
    if (parent && !parent->onDrive) return host::nothing(EROFS);
    return parent;
}
} // namespace

bool FileSystem::copyFile(std::string_view from, std::string_view to) {
    const auto source = resolve(from);
    if (!source) return host::failed(ENOENT);
    auto target = openParentOnDrive(*bounds_, resolve(to));
    if (!target) return false;
    // Asked before opening: opening a pipe or device would wait for a writer, or wake it.
    struct stat sourceStat {};
    if (::stat(source->c_str(), &sourceStat) != 0) return host::failed(errno);
    if (!S_ISREG(sourceStat.st_mode))
        return host::failed(S_ISDIR(sourceStat.st_mode) ? EISDIR : EINVAL);
    host::Descriptor input(::open(source->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (input.get() < 0) return host::failed(errno);
    // What was opened is what is copied: the file looked at, or nothing.
    struct stat opened {};
    if (::fstat(input.get(), &opened) != 0) return host::failed(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_dev != sourceStat.st_dev ||
        opened.st_ino != sourceStat.st_ino)
        return host::failed(EAGAIN);
    return host::copyInto(input.get(), opened, target->fd.get(), target->folder, target->name,
                          faultHook_, *bounds_);
}

bool FileSystem::deleteFile(std::string_view path) {
    const auto parent = openParentOnDrive(*bounds_, resolve(path));
    return parent && host::deleteIn(parent->fd.get(), parent->folder, parent->name, replace::Keep,
                                    faultHook_, *bounds_);
}

bool FileSystem::deleteMatching(std::string_view patternPath) {
    const host::PatternPath split = host::splitPatternPath(patternPath);
    const auto folder = resolve(split.folder);
    if (!folder) return host::failed(ENOENT);
    host::Descriptor fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return host::failed(errno);
    if (bounds_->refuses(fd.get(), folder->native())) return false;
    const std::vector<Entry> entries = host::listEntries(fd.get(), false, folder->native(),
                                                         split.pattern, list::FilesOnly, nullptr);
    if (entries.empty()) return host::failed(ENOENT);
    for (const Entry& entry : entries)
        if (!host::deleteIn(fd.get(), folder->native(), entry.name, replace::Keep, faultHook_,
                            *bounds_))
            return false;
    return true;
}

bool FileSystem::makeFolder(std::string_view path) {
    const auto host = resolve(path);
    const auto parent = openParentOnDrive(*bounds_, host);
    if (!parent) return false;
    if (host::refused(faultHook_, Operation::MakeFolder, *host)) return false;
    if (bounds_->refuses(parent->fd.get(), parent->folder)) return false;
    return ::mkdirat(parent->fd.get(), parent->name.c_str(), 0777) == 0 || host::failed(errno);
}

bool FileSystem::removeFolder(std::string_view path) {
    const auto host = resolve(path);
    const auto parent = openParentOnDrive(*bounds_, host);
    if (!parent) return false;
    const auto folder = host::HeldEntry::open(parent->fd.get(), parent->name);
    if (!folder) return false;
    if (!folder->isFolder()) return host::failed(ENOTDIR);
    if (host::refused(faultHook_, Operation::RemoveFolder, *host)) return false;
    // What a killed program left behind would keep an otherwise empty folder forever.
    if (host::Descriptor fd(::openat(parent->fd.get(), parent->name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        fd.get() >= 0) {
        struct stat opened {};
        if (::fstat(fd.get(), &opened) == 0 && opened.st_dev == folder->status().st_dev &&
            opened.st_ino == folder->status().st_ino && bounds_->holds(fd.get(), host->native()))
            host::removeStaleTemporaries(fd.get(), host::temporariesIn(fd.get(), false));
    }
    if (bounds_->refuses(parent->fd.get(), parent->folder)) return false;
    if (!folder->stillNamedBy(parent->fd.get(), parent->name)) return host::failed(EAGAIN);
    return ::unlinkat(parent->fd.get(), parent->name.c_str(), AT_REMOVEDIR) == 0 ||
           host::failed(errno);
}

std::optional<RandomFile> FileSystem::openRandom(std::string_view path, unsigned how) {
    const auto parent = openParent(*bounds_, resolve(path), false);
    if (!parent) return std::nullopt;
    return host::openRandomIn(parent->fd.get(), parent->folder, parent->name, faultHook_, bounds_,
                              how);
}

bool FileSystem::replaceFile(std::string_view path, std::string_view bytes, unsigned attributes) {
    const auto parent = openParentOnDrive(*bounds_, resolve(path));
    if (!parent) return false;
    host::removeStaleTemporaries(parent->fd.get(), host::temporariesIn(parent->fd.get(), false));
    return host::replaceIn(parent->fd.get(), parent->folder, parent->name, bytes, attributes,
                           replace::Keep, faultHook_, *bounds_);
}

bool FileSystem::sameFile(std::string_view a, std::string_view b) const {
    const auto first = identity(a);
    return first && first == identity(b);
}

bool FileSystem::setAttributes(std::string_view path, unsigned value) {
    const auto host = resolve(path);
    const auto parent = openParentOnDrive(*bounds_, host);
    if (!parent) return false;
    // Judged and changed through one descriptor of the entry itself: a name swapped for a link
    // meanwhile leads the change nowhere else.
    const auto entry = host::HeldEntry::open(parent->fd.get(), parent->name);
    if (!entry) return false;
    if (host::refused(faultHook_, Operation::SetAttributes, *host)) return false;
    // A link stores nothing and is never changed through: only "nothing stored" holds for it.
    if (entry->isLink()) return entry->storeBits(value);
    if (!entry->isRegular() && !entry->isFolder()) return host::failed(EPERM);
    const struct stat& st = entry->status();
    const unsigned stored = value & attr::Stored;
    const auto current = entry->storedValue();
    const bool storeChanges =
        stored == 0 ? current.has_value() : current != host::storedText(stored);
    // Clearing read-only adds the owner's write permission, nothing else.
    const bool makeWritable = (value & attr::ReadOnly) == 0 && (st.st_mode & S_IWUSR) == 0;
    // A file of several names is one file wherever its other names lie, maybe off the drives.
    if (!entry->isFolder() && st.st_nlink > 1 && (storeChanges || makeWritable))
        return host::failed(EMLINK);
    if (bounds_->refuses(parent->fd.get(), parent->folder)) return false;
    if (storeChanges && !entry->storeBits(value)) return false;
    return !makeWritable || entry->setMode((st.st_mode & 07777) | S_IWUSR);
}

} // namespace platform::dosfs
