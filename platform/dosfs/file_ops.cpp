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

// The attributes of name in the open folder fd; empty when there is no such entry.
std::optional<unsigned> attributesIn(int fd, const std::string& folder, const std::string& name,
                                     struct stat* st = nullptr) {
    struct stat own {};
    struct stat& s = st != nullptr ? *st : own;
    if (::fstatat(fd, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    const std::string path = entryPath(fd, folder, name);
    return attributesOf(s, name, path.c_str());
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
               unsigned attributes, unsigned how, const std::shared_ptr<const FaultHook>& hook) {
    struct stat st {};
    bool existed = false;
    if ((how & replace::Overwrite) == 0) {
        const auto current = attributesIn(fd, folder, name, &st);
        if (current && (*current & (attr::Directory | attr::ReadOnly)) != 0)
            return failed(refusal(*current));
        existed = current.has_value();
    } else if ((how & replace::AsListed) == 0 && isFolderThere(fd, name)) {
        return failed(EISDIR);
    }
    auto temporary = Temporary::create(fd);
    if (!temporary) return failed(errno);
    if (!writeAll(temporary->fd(), bytes.data(), bytes.size())) return failed(errno);
    if (existed && S_ISREG(st.st_mode) && ::fchmod(temporary->fd(), st.st_mode & 07777) != 0)
        return failed(errno);
    if (const unsigned stored = attributes & attr::Stored; stored != 0) {
        // The stored bits are a step of their own for the callers; the content goes in anyway.
        const std::string text = storedText(stored);
        ::fsetxattr(temporary->fd(), AttributeName, text.data(), text.size(), 0);
    }
    if (askedAndRefused(hook, Operation::Replace, fd, folder, name)) return false;
    return temporary->commit(name) || failed(errno);
}

bool copyInto(int input, const struct stat& sourceStat, int fd, const std::string& folder,
              const std::string& name, const std::shared_ptr<const FaultHook>& hook) {
    if (const auto existing = attributesIn(fd, folder, name);
        existing && (*existing & (attr::Directory | attr::ReadOnly)) != 0)
        return failed(refusal(*existing));
    auto temporary = Temporary::create(fd);
    if (!temporary) return failed(errno);
    if (!copyContent(input, temporary->fd()) ||
        ::fchmod(temporary->fd(), sourceStat.st_mode & 07777) != 0)
        return failed(errno);
    if (const auto value = storedValue(input))
        ::fsetxattr(temporary->fd(), AttributeName, value->data(), value->size(), 0);
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    ::futimens(temporary->fd(), times);
    // Asked last, so that a refusal also exercises the clean-up of the finished copy.
    if (askedAndRefused(hook, Operation::Copy, fd, folder, name)) return false;
    return temporary->commit(name) || failed(errno);
}

bool deleteIn(int fd, const std::string& folder, const std::string& name, unsigned how,
              const std::shared_ptr<const FaultHook>& hook) {
    if ((how & replace::Overwrite) == 0) {
        const auto attributes = attributesIn(fd, folder, name);
        if (!attributes) return failed(ENOENT);
        if ((*attributes & (attr::Directory | attr::ReadOnly)) != 0)
            return failed(refusal(*attributes));
    } else if ((how & replace::AsListed) == 0 && isFolderThere(fd, name)) {
        return failed(EISDIR);
    }
    if (askedAndRefused(hook, Operation::Delete, fd, folder, name)) return false;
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

    // The entry of that name itself (a link not followed); false, keeping why, when it has none.
    bool stat(struct stat& st) const {
        return ::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
               host::failed(errno);
    }
};
std::optional<Parent> openParent(const fs::path& prefix, const std::optional<fs::path>& host) {
    // No drive of that letter, or a drive's root itself, which holds no name to change.
    if (!host) return host::nothing(ENOENT);
    auto [folder, name] = host::splitHost(*host);
    if (name.empty()) return host::nothing(EINVAL);
    host::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return host::nothing(errno);
    const bool onDrive = host::liesOnDrive(prefix, fd.get(), folder);
    return Parent{std::move(fd), std::move(folder), std::move(name), onDrive};
}
// The same, answering only a parent that lies on a drive.
std::optional<Parent> openParentOnDrive(const fs::path& prefix,
                                        const std::optional<fs::path>& host) {
    auto parent = openParent(prefix, host);
    if (parent && !parent->onDrive) return host::nothing(EROFS);
    return parent;
}
} // namespace

bool FileSystem::copyFile(std::string_view from, std::string_view to) {
    const auto source = resolve(from);
    if (!source) return host::failed(ENOENT);
    auto target = openParentOnDrive(prefix_, resolve(to));
    if (!target) return false;
    // Asked before opening: opening a pipe or device would wait for a writer.
    struct stat sourceStat {};
    if (::stat(source->c_str(), &sourceStat) != 0) return host::failed(errno);
    if (!S_ISREG(sourceStat.st_mode))
        return host::failed(S_ISDIR(sourceStat.st_mode) ? EISDIR : EINVAL);
    host::Descriptor input(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) return host::failed(errno);
    return host::copyInto(input.get(), sourceStat, target->fd.get(), target->folder, target->name,
                          faultHook_);
}

bool FileSystem::deleteFile(std::string_view path) {
    const auto parent = openParentOnDrive(prefix_, resolve(path));
    return parent && host::deleteIn(parent->fd.get(), parent->folder, parent->name, replace::Keep,
                                    faultHook_);
}

bool FileSystem::deleteMatching(std::string_view patternPath) {
    const host::PatternPath split = host::splitPatternPath(patternPath);
    const auto folder = resolve(split.folder);
    if (!folder) return host::failed(ENOENT);
    host::Descriptor fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return host::failed(errno);
    if (!host::liesOnDrive(prefix_, fd.get(), folder->native())) return host::failed(EROFS);
    const std::vector<Entry> entries = host::listEntries(fd.get(), false, folder->native(),
                                                         split.pattern, list::FilesOnly, nullptr);
    if (entries.empty()) return host::failed(ENOENT);
    for (const Entry& entry : entries)
        if (!host::deleteIn(fd.get(), folder->native(), entry.name, replace::Keep, faultHook_))
            return false;
    return true;
}

bool FileSystem::makeFolder(std::string_view path) {
    const auto host = resolve(path);
    const auto parent = openParentOnDrive(prefix_, host);
    if (!parent) return false;
    if (host::refused(faultHook_, Operation::MakeFolder, *host)) return false;
    return ::mkdirat(parent->fd.get(), parent->name.c_str(), 0777) == 0 || host::failed(errno);
}

bool FileSystem::removeFolder(std::string_view path) {
    const auto host = resolve(path);
    const auto parent = openParentOnDrive(prefix_, host);
    struct stat st {};
    if (!parent || !parent->stat(st)) return false;
    if (!S_ISDIR(st.st_mode)) return host::failed(ENOTDIR);
    if (host::refused(faultHook_, Operation::RemoveFolder, *host)) return false;
    // What a killed program left behind would keep an otherwise empty folder forever.
    if (host::Descriptor fd(::openat(parent->fd.get(), parent->name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        fd.get() >= 0)
        host::removeStaleTemporaries(fd.get(), host::temporariesIn(fd.get(), false));
    return ::unlinkat(parent->fd.get(), parent->name.c_str(), AT_REMOVEDIR) == 0 ||
           host::failed(errno);
}

std::optional<RandomFile> FileSystem::openRandom(std::string_view path) {
    const auto parent = openParent(prefix_, resolve(path));
    if (!parent) return std::nullopt;
    return host::openRandomIn(parent->fd.get(), parent->folder, parent->name, faultHook_,
                              parent->onDrive);
}

bool FileSystem::replaceFile(std::string_view path, std::string_view bytes, unsigned attributes) {
    const auto parent = openParentOnDrive(prefix_, resolve(path));
    if (!parent) return false;
    host::removeStaleTemporaries(parent->fd.get(), host::temporariesIn(parent->fd.get(), false));
    return host::replaceIn(parent->fd.get(), parent->folder, parent->name, bytes, attributes,
                           replace::Keep, faultHook_);
}

bool FileSystem::sameFile(std::string_view a, std::string_view b) const {
    const auto first = identity(a);
    return first && first == identity(b);
}

bool FileSystem::setAttributes(std::string_view path, unsigned value) {
    const auto host = resolve(path);
    const auto parent = openParentOnDrive(prefix_, host);
    struct stat st {};
    if (!parent || !parent->stat(st)) return false;
    if (host::refused(faultHook_, Operation::SetAttributes, *host)) return false;
    // Through the open folder, so the folder checked is the folder changed.
    const std::string entry = host::openEntryPath(parent->fd.get(), parent->folder, parent->name);
    if (!host::storeBits(entry.c_str(), value)) return host::failed(errno);
    if ((value & attr::ReadOnly) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        if (::fchmodat(parent->fd.get(), parent->name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) !=
            0)
            return host::failed(errno);
    }
    return true;
}

} // namespace platform::dosfs
