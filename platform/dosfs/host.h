#pragma once
// The host-side pieces the parts of the file system stand-in share (paths, prefix, attributes,
// listing, file operations, the random file, the open folder). Internal to platform/dosfs: callers
// use filesystem.h.

#include "platform/dosfs/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::dosfs {
namespace fs = std::filesystem;
}

namespace platform::dosfs::host {

inline constexpr const char* AttributeName = "user.DOSATTRIB";
// Every temporary file the stand-in makes starts with this; listings never show such names.
inline constexpr std::string_view TemporaryPrefix = ".kiv~tmp.";
inline constexpr std::string_view UnixRoot = "\\\\?\\unix\\";

inline bool isSeparator(char c) {
    return c == '\\' || c == '/';
}
inline bool isTemporaryName(std::string_view name) {
    return name.starts_with(TemporaryPrefix);
}
inline bool isDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}
// One component: not empty, not "." or "..", no separator, no NUL.
bool isBareName(std::string_view name);

inline char lowerLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
inline char upperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
// "c:" or "C:": an ASCII letter and a colon.
bool isDriveName(std::string_view name);

// Makes the handles callers cannot make themselves.
struct Access {
    // A writable one keeps its own descriptor of folder, the open folder that holds it.
    static RandomFile randomFile(int fd, bool writable, std::shared_ptr<const FaultHook> hook,
                                 std::filesystem::path host,
                                 std::shared_ptr<const DriveBounds> bounds, int folder) {
        RandomFile file(fd, writable, std::move(hook), std::move(host), std::move(bounds));
        if (writable) file.folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        return file;
    }
    static Folder folder(int fd, std::string host, std::shared_ptr<const FaultHook> hook,
                         std::shared_ptr<const DriveBounds> bounds) {
        return Folder(fd, std::move(host), std::move(hook), std::move(bounds));
    }
    static WatchedFile watchedFile(int folder, std::string name) {
        return WatchedFile(folder, std::move(name));
    }
};

// Keeps error as the thread's last error (see lastError) and answers false, so that a failing
// step reads `return failed(EACCES);`. Pass errno right after the host call that failed.
bool failed(int error);
// The same for an operation that answers an optional: `return nothing(EROFS);`.
inline std::nullopt_t nothing(int error) {
    failed(error);
    return std::nullopt;
}
int lastErrorOf();

// Asks the hook, when there is one, about operation on host; a refusal counts as EIO.
inline bool refused(const std::shared_ptr<const FaultHook>& hook, Operation operation,
                    const fs::path& host) {
    return hook && *hook && (*hook)(operation, host) && !failed(EIO);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size);
// Reads up to size bytes at offset, as many calls as it takes; the number read (short at the end
// of the file or where the host fails).
std::size_t readAllAt(int fd, std::uint64_t offset, char* buffer, std::size_t size);
// The whole content of an open file whose size is known: as many bytes of it as can be read.
std::string readWhole(int fd, std::uint64_t size);
// Writes all of bytes at offset of fd, again where a write is interrupted or comes short; false
// with the reason (failed) when a write fails.
bool writeAllAt(int fd, std::uint64_t offset, std::string_view bytes);

// The entries of an open folder read straight from the host (getdents64), "." and ".." left out,
// the type as the entry gives it (DT_UNKNOWN on hosts that do not say). Reads from the start
// when told the descriptor has been read before.
class DirectoryReader {
public:
    DirectoryReader(int fd, bool rewind);
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader();
    // The next entry; false at the end or when the folder cannot be read.
    bool next(const char*& name, unsigned char& type);
    // The same with the name's length.
    bool next(std::string_view& name, unsigned char& type);
    bool failed() const { return failed_; }

private:
    int fd_;
    bool failed_ = false;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// A path the host accepts for the entry name of the open folder fd at folder: folder/name, or,
// when that is too long for the host, the same through /proc/self/fd.
std::string entryPath(int fd, const std::string& folder, std::string_view name);
// A path to the entry name of the open folder fd that goes through that very folder
// (/proc/self/fd), whatever happens to its path meanwhile; entryPath where /proc is missing.
std::string openEntryPath(int fd, const std::string& folder, std::string_view name);

// The host's coarse real-time clock in nanoseconds: the one it stamps changes with, so a change
// made after a reading gets times no earlier than it.
std::int64_t coarseClock();

// ---- attributes ----

// The raw user.DOSATTRIB value of a host entry (not through a link), or of an open file.
std::optional<std::string> storedValue(const char* path);
std::optional<std::string> storedValue(int fd);
// The same through a path whose last link is followed (a /proc/self/fd link to a held entry).
std::optional<std::string> storedValueFollowing(const char* path);
// Only a leading "0x<hex>" text (up to a NUL; other tools may store binary data after it) counts.
unsigned parseStoredBits(std::string_view value);
// "0x6" for 6.
std::string storedText(unsigned bits);
// The attributes of an entry already lstat-ed; path names it (as entryPath gives).
unsigned attributesOf(const struct stat& st, std::string_view name, const char* path);
// The same for the entry name of the open folder fd (at host path folder), reached from fd.
unsigned attributesAt(int fd, const std::string& folder, const char* name, const struct stat& st);
std::optional<unsigned> hostAttributes(const fs::path& host);
// Stores bits on path (an entry that may be a link, which is not followed).
bool storeBits(const char* path, unsigned bits);

// One entry of an open folder held by a descriptor of its own, taken without following a link
// and without opening the file for reading or writing: a step looks at what the name named on
// this descriptor, and changes that very entry through it (its mode, its stored bits, its
// content), so that a name swapped for a link, a pipe or another file meanwhile changes nothing
// but what was judged. A link is held as a link and nothing is ever changed through it.
class HeldEntry {
public:
    // The entry name of the open folder folder; empty, keeping why, when there is none.
    static std::optional<HeldEntry> open(int folder, const std::string& name);

    const struct stat& status() const { return st_; }
    bool isLink() const { return S_ISLNK(st_.st_mode); }
    bool isRegular() const { return S_ISREG(st_.st_mode); }
    bool isFolder() const { return S_ISDIR(st_.st_mode); }
    // Whether name in folder still names this entry (a last look right before a change by name).
    bool stillNamedBy(int folder, const std::string& name) const;

    std::optional<std::string> storedValue() const;
    // As host::storeBits, on this entry (a link: only "nothing stored" succeeds, untouched).
    bool storeBits(unsigned bits) const;
    bool setMode(mode_t mode) const;
    // A new descriptor of this very file opened with flags (O_RDONLY or O_RDWR); -1 (errno) for
    // anything but a regular file.
    int reopen(int flags) const;

private:
    HeldEntry() = default;
    Descriptor fd_;
    struct stat st_ {};
    bool byPath_ = false; // reached through /proc/self/fd (an O_PATH descriptor)
    std::string self_;    // that path
};
// The attributes of a held entry, named name in the open folder folder.
unsigned heldAttributes(const HeldEntry& entry, int folder, const std::string& name);

// ---- the prefix and its drives ----

struct DriveRoot {
    char letter; // lower case
    fs::path root;
};
// The drives in letter order; of "c:" and "C:", the lower-case link.
std::vector<DriveRoot> driveRoots(const fs::path& prefix);
// The root of drive letter, by the same rule.
std::optional<fs::path> driveRoot(const fs::path& prefix, char letter);
std::string readLabel(const fs::path& root);

// The drives of a prefix as bounds for every change: Kiv and Setup change files on their drives
// only, whatever a name, a record file or a link says. Every change asks holds() of the folder it
// changes right before it changes it, so that a folder moved off the drives after it was opened
// (an open Folder, a walk's folder) gets nothing. The roots' real paths are resolved again
// whenever the drive table (dosdevices) changes. Shared by a file system and its open folders;
// safe on several threads.
class DriveBounds {
public:
    explicit DriveBounds(fs::path prefix);
    const fs::path& prefix() const { return prefix_; }
    // Whether the open folder fd (opened as host path folder) lies at or below a drive's root
    // folder now: judged on the kernel's name of the descriptor (a folder removed lies nowhere).
    bool holds(int fd, const std::string& folder) const;
    // The same for the folder holding the open file file now; folder is the open folder it was
    // opened in (or -1), asked only when the file lies deeper than the kernel names paths.
    bool holdsFileOf(int file, int folder) const;
    // !holds, keeping EROFS as the reason: `if (bounds.refuses(fd, folder)) return false;`.
    bool refuses(int fd, const std::string& folder) const;

private:
    struct Roots {
        std::vector<std::string> paths; // real paths
    };
    std::shared_ptr<const Roots> realRoots() const;
    // Whether a drive's root lies on the way up from the open folder fd.
    bool climbsToRoot(int fd) const;
    fs::path prefix_;
    std::string dosdevices_;
    mutable std::mutex mutex_;
    mutable bool resolved_ = false;
    mutable struct stat stamp_ {};
    mutable std::shared_ptr<const Roots> roots_ = std::make_shared<const Roots>();
};
using Bounds = std::shared_ptr<const DriveBounds>;

// The real path of the open folder fd (opened as host path folder); empty when unknown.
std::string realFolderPath(int fd, const std::string& folder);
// The real path of path (relative to the working directory unless absolute): every link followed,
// no "." or ".."; empty when a part of it does not exist or cannot be looked up.
fs::path realPath(const fs::path& path);
// The real path of path's longest leading part that exists, followed by the rest of its parts,
// folded lexically; empty when a part cannot be looked up (for another reason than not existing).
fs::path realPathOfExisting(const fs::path& path);

// ---- paths ----

// A DOS path taken apart: the host folder it starts from, its folded components, and the drive
// (lower case) it lies on, 0 for a "\\?\unix\" path.
struct Located {
    fs::path root;
    std::vector<std::string> parts;
    char drive = 0;
};
std::optional<Located> locate(const fs::path& prefix, std::string_view dos);
// The host path of a located DOS path; spelled, when given, receives the components as the host
// spells them, and the answer says whether every one of them exists.
fs::path resolveLocated(const Located& located, std::vector<std::string>* spelled = nullptr,
                        bool* allExist = nullptr);
std::string currentDos(const fs::path& prefix);
// The DOS form of a real (canonical) host path: on the drive whose real root holds it (the longest
// root wins), else "\\?\unix\" and the path.
std::string dosFormOf(const fs::path& prefix, const std::string& real);
// The entry of the open folder fd equal to name under the name comparison; of several, the
// first in listing order (for equal lower-cased names that is the smallest exact name).
std::optional<std::string> findByName(int fd, bool rewind, std::string_view name);

struct PatternPath {
    std::string folder;
    std::string pattern;
};
PatternPath splitPatternPath(std::string_view patternPath);

// ---- listing ----

// The listing of the open folder fd (at host path folder), as FileSystem::listFolder gives it.
// temporaries, when given, receives the names of the stand-in's temporaries seen on the way.
// failed, when given, says whether the folder could not be read.
// With readAhead, a listing that proves large has the host start reading that file of the
// folder (a regular file of exactly that name) while the listing goes on.
std::vector<Entry> listEntries(int fd, bool rewind, const std::string& folder,
                               std::string_view pattern, unsigned switches,
                               std::vector<std::string>* temporaries, bool* failed = nullptr,
                               std::string_view readAhead = {});
// Wildcard match on lower-cased name and pattern.
bool matchesLowered(std::string_view name, std::string_view pattern);

// ---- temporaries and replacing ----

// Whether name is a temporary of the stand-in that no running program writes any more.
bool isStaleTemporary(std::string_view name);
// Removes the stale ones among names from the open folder fd.
void removeStaleTemporaries(int fd, const std::vector<std::string>& names);
// The names of the stand-in's temporaries in the open folder fd.
std::vector<std::string> temporariesIn(int fd, bool rewind);

// Tests only: make every new temporary a named file, as on hosts without unnamed ones.
void useNamedTemporaries(bool named);

// A new file in an open folder, open for writing: unnamed where the host allows it (a program
// killed while writing it leaves nothing), else under a reserved name. The folder's descriptor
// is the caller's and must outlive it. On any failure, and when it is dropped uncommitted,
// nothing of it is left.
class Temporary {
public:
    // In the open folder folder (at host path path), which bounds judges before a named one is
    // made: an unnamed file is seen by nobody until commit() names it.
    static std::optional<Temporary> create(int folder, const std::string& path,
                                           const DriveBounds& bounds);
    Temporary(Temporary&& other) noexcept;
    Temporary& operator=(Temporary&&) = delete;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary();

    int fd() const { return fd_.get(); }

    // Names the finished file (if it has no name yet) and moves it over target.
    bool commit(const std::string& target);

private:
    explicit Temporary(int folder) : folder_(folder) {}
    void discard();

    int folder_;
    Descriptor fd_;
    std::string name_; // empty while the file has no name
};

// Writes bytes with the stored bits into a new file of the open folder fd (at host path
// folder) and moves it over name, the host spelling of the target (see replace::).
// The folder is judged (bounds) right before the temporary is made and before it is named.
bool replaceIn(int fd, const std::string& folder, const std::string& name, std::string_view bytes,
               unsigned attributes, unsigned how, const std::shared_ptr<const FaultHook>& hook,
               const DriveBounds& bounds);
// The same with the content written by write into the new file's descriptor (false, with errno
// set, when it could not be).
bool replaceWith(int fd, const std::string& folder, const std::string& name,
                 const std::function<bool(int)>& write, unsigned attributes, unsigned how,
                 const std::shared_ptr<const FaultHook>& hook, const DriveBounds& bounds);

// Copies the regular file open as input (lstat-ed as sourceStat) to name in the open folder fd,
// replacing what is there; the hook is asked last.
// A copy never carries a set-user or set-group bit.
bool copyInto(int input, const struct stat& sourceStat, int fd, const std::string& folder,
              const std::string& name, const std::shared_ptr<const FaultHook>& hook,
              const DriveBounds& bounds);

// Deletes name from the open folder fd (at host path folder) under the stand-in's rules.
bool deleteIn(int fd, const std::string& folder, const std::string& name, unsigned how,
              const std::shared_ptr<const FaultHook>& hook, const DriveBounds& bounds);

// Opens name of the open folder fd for reading and writing (see FileSystem::openRandom); for
// reading only when the folder lies off the drives, and for a file with more than one name
// (another may lie anywhere); how: replace::ReadOnly or not.
std::optional<RandomFile> openRandomIn(int fd, const std::string& folder, const std::string& name,
                                       const std::shared_ptr<const FaultHook>& hook,
                                       const std::shared_ptr<const DriveBounds>& bounds,
                                       unsigned how = replace::Keep);

// A host path split into its folder and last name ("/a/b" -> "/a", "b"); the name is empty for
// a path that has none ("/").
std::pair<std::string, std::string> splitHost(const fs::path& host);

} // namespace platform::dosfs::host
