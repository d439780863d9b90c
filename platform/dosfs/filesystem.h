#pragma once
// The stand-in for the original machine's file system: drives kept as links in a prefix folder,
// DOS paths resolved onto host paths, DOS attributes, sorted listings and the file operations the
// programs use. Every operation answers whether it succeeded; none throws.
//
// Paths are DOS paths in UTF-8: "X:\a\b\" names a folder, "X:\a\b\f.txt" a file, "/" is a
// separator too, and a path without a drive is relative to the current directory ("\a" is
// relative to the current drive's root, "x:a" to the current directory when that is on x:). A
// working directory outside every drive is named "\\?\unix\" followed by its host path with "\"
// separators, and such paths resolve back.
//
// Only the drives change: every operation that changes the disk (write, copy to, delete, make or
// remove a folder, replace, set attributes, create) answers false, changing nothing, when the
// folder it would change lies outside every drive's root folder once every link on the way is
// followed (a "\\?\unix\" path, a relative path from a working directory off the drives, a
// folder of a drive that is a link leading elsewhere). A drive whose own link leads anywhere is a
// drive: everything below its root lies on it. Where the folder lies is judged at the change
// itself, on the kernel's name of the open folder, so a folder moved off the drives meanwhile
// gets nothing; and the entry changed is the one looked at (a link swapped in is never followed).
// Reading is not limited.
//
// Two ways in: FileSystem takes whole DOS paths and resolves each one afresh (the drive link, then
// every component); a Folder (FileSystem::openFolder) is one folder held open, whose operations
// take bare names inside it. Code that does several things in one folder, or walks a tree, uses
// Folder; see its comment.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::dosfs {

namespace host {
struct Access;
class DriveBounds;
} // namespace host

namespace attr {
constexpr unsigned Normal = 0;
constexpr unsigned ReadOnly = 1;
constexpr unsigned Hidden = 2;
constexpr unsigned System = 4;
constexpr unsigned Directory = 16;
constexpr unsigned Archive = 32;
constexpr unsigned Link = 1024;
// The bits kept in the attribute store; the others are read off the host entry.
constexpr unsigned Stored = ReadOnly | Hidden | System | Archive;
} // namespace attr

// Switches of a listing, as the original's attribute filters: an entry that is a folder is
// listed only with Folders, a hidden one only with Hidden, a system one only with System.
// Normal, read-only and archive files are always listed.
namespace list {
constexpr unsigned FilesOnly = 0;
constexpr unsigned Hidden = 2;
constexpr unsigned System = 4;
constexpr unsigned Folders = 16;
// With both Hidden and System every file is listed whatever its attributes, so they need not be
// read: with this switch too, a file's entry carries only what its name tells (Hidden for a name
// beginning with "."), and the host is asked nothing about it (the folder's own listing says
// what is a folder; a host that does not say is asked once per entry). Folders and links still
// carry their whole attributes. Without Hidden and System this switch changes nothing.
constexpr unsigned FileAttributesUnread = 0x100;
// With FileAttributesUnread too, for a walk that enters only folders with no attribute but the
// directory bit: a folder's entry carries only as much as tells whether it is such a folder. One
// whose name already says it is not (hidden by its leading ".") carries that and the directory
// bit, its host entry asked nothing; one that is read-only by its mode carries that and the
// directory bit, its stored bits not read.
constexpr unsigned FolderAttributesShort = 0x200;
} // namespace list

// How Folder::replaceFile and Folder::deleteFile treat the file already there (and, AsListed
// only, which name Folder::openRandom opens).
namespace replace {
// The stand-in's rules: a read-only file is neither replaced nor deleted; a replaced file's host
// mode bits carry over to the new one (never a set-user or set-group bit); the name is looked up
// as a path component is. A name that names another entry at the deletion than the one judged
// (swapped meanwhile) is left (EAGAIN).
constexpr unsigned Keep = 0;
// As if the old file's attributes had been cleared first and it had then been deleted: it goes,
// read-only or not (a folder never does), without its attributes being read; a new file gets the
// default mode.
constexpr unsigned Overwrite = 1;
// The name is the host's spelling, as list() gave it, or one that no entry has under the name
// comparison: it is used as it is, without a lookup (and, with Overwrite, without asking whether
// it is a folder or a link to one: the caller has its entry and knows it is not).
constexpr unsigned AsListed = 2;
// openRandom only: the caller only reads. An existing file opens for reading, its attributes
// unread; a missing one is created as without it.
constexpr unsigned ReadOnly = 4;
} // namespace replace

struct Drive {
    char letter = 'c';          // lower case
    std::filesystem::path root; // the host folder the drive's link points at
    std::string label;          // from the root's ".windows-label", may be empty
    // "c:" followed by " [label]" when there is a label.
    std::string text() const;
};

// A file or folder as the host knows it, whatever path reaches it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Whether name is one name, as a file action or a list line may use it: not empty, not "." or
// "..", no "\" or "/" (a name of a Linux folder may hold "\", which a DOS path reads as two
// names), no NUL.
bool isOneName(std::string_view name);
// Whether path is an absolute folder path on a drive as the lists write it: a letter, ":\", then
// names that are each one name, each followed by "\" ("c:\", "c:\games\setup\").
bool isDriveFolderPath(std::string_view path);

struct Entry {
    std::string name;        // as the host folder spells it
    unsigned attributes = 0; // as attributes() answers for it (see list::FileAttributesUnread)
    bool regular = false;    // a regular file (no device, pipe or socket) when it was listed
};

// What a folder looked like when it was listed, from one look at it (no reading): its identity,
// its modification and change times to the nanosecond, its size and link count. Any entry made,
// removed or renamed in the folder changes its times.
struct FolderStamp {
    FileId id;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    bool operator==(const FolderStamp&) const = default;
};

// A listing together with the stamp that vouches for it: while the folder's stamp stays equal to
// it, the folder holds the entries listed, under the same names, each still a folder or not
// (their attributes are not vouched for). A listing gets a stamp only when that holds for
// certain (see FileSystem::listFolderStamped); otherwise the folder must be listed again.
struct StampedListing {
    std::vector<Entry> entries;
    std::optional<FolderStamp> stamp;
};

// Whether the stored times of a folder (nanoseconds since the epoch) vouch for a listing made at
// listedAtNs, a reading of the host's coarse real-time clock taken before the folder was looked
// at. A change made afterwards is stamped no earlier than listedAtNs, cut to the precision of the
// stored times; once listedAtNs lies a whole step of that precision past both times, no such
// change can leave them as they were. A change within the same tick of the clock, or the same
// step of the stored times, could: such a listing is not vouched for. The precision is taken as
// the coarsest the times allow: the largest power of ten that divides both nanosecond parts, or
// two seconds for times in whole seconds (hosts that store seconds, or two of them).
bool settledListing(std::int64_t listedAtNs, std::int64_t modifiedNs, std::int64_t changedNs);

// Whether a listed entry counts as a file: every entry that is no folder (a link to a folder is
// one), whatever its other attributes.
inline bool isFile(const Entry& entry) {
    return (entry.attributes & attr::Directory) == 0;
}

// An entry as the host has it, for a listing that takes every entry whatever its name or
// attributes (Folder::hostEntries): its name's exact bytes, its kind as the entry itself is (a
// link is a link), and what tells a changed file from the one that was there.
struct HostEntry {
    enum class Kind : std::uint8_t { File, Folder, Link, Other };
    std::string name;
    Kind kind = Kind::File;
    std::uint64_t size = 0;      // a link's: the length of what it points at
    std::int64_t modifiedNs = 0; // since the epoch
    FileId id;
};

// Whether name, in any case, is that of one of the stand-in's temporary files, which no listing
// shows and no program may take for one of its own files.
bool isTemporaryName(std::string_view name);

// Why the last operation of this thread that failed did, as an errno value: what the host
// answered, or for the stand-in's own refusals EROFS (the folder lies off every drive), EACCES (a
// read-only file), EISDIR (a folder where a file is meant), ENOENT (nothing of that name), EIO
// (the fault hook), EMLINK (a file of several names not changed in place), EAGAIN (the name
// named another entry at the change than the one looked at). Set by the operations that change the
// disk, openRandom and RandomFile's writes; a later success leaves it as it was. 0 before any
// failure.
int lastError();

// The operations that change the disk, as the fault hook is told them.
enum class Operation {
    Write,
    Copy,
    Delete,
    MakeFolder,
    RemoveFolder,
    SetAttributes,
    Replace,
    Create
};
// "write", "copy", "delete", "mkdir", "rmdir", "attrib", "replace", "create".
std::string_view operationName(Operation operation);

// Tests only: asked before each operation that changes the disk, with the operation and the host
// path it changes; answering true makes that operation fail as if the disk had refused it.
using FaultHook = std::function<bool(Operation operation, const std::filesystem::path& hostPath)>;

// An open file for reading and writing at byte offsets. Closing twice is harmless.
class RandomFile {
public:
    RandomFile() = default;
    RandomFile(RandomFile&& other) noexcept;
    RandomFile& operator=(RandomFile&& other) noexcept;
    RandomFile(const RandomFile&) = delete;
    RandomFile& operator=(const RandomFile&) = delete;
    ~RandomFile();

    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    // Reads up to size bytes at offset; returns the number read (short at the end of the file,
    // 0 when the file is not open).
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) const;
    // Writes all bytes at offset; the file grows (with zeros in any gap) as needed. Refused
    // (EROFS) once the file's folder lies off every drive, as when it was moved since it opened.
    [[nodiscard]] bool writeAt(std::uint64_t offset, std::string_view bytes);
    std::uint64_t size() const;
    void close();

private:
    friend struct host::Access;
    RandomFile(int fd, bool writable, std::shared_ptr<const FaultHook> hook,
               std::filesystem::path hostPath, std::shared_ptr<const host::DriveBounds> bounds)
        : fd_(fd), writable_(writable), faultHook_(std::move(hook)), hostPath_(std::move(hostPath)),
          bounds_(std::move(bounds)) {}
    int fd_ = -1;
    bool writable_ = false;
    std::shared_ptr<const FaultHook> faultHook_;      // the file system's hook when it was opened
    std::filesystem::path hostPath_;                  // what the hook is told
    std::shared_ptr<const host::DriveBounds> bounds_; // judged at each write
    int folder_ = -1; // its folder, for a writable file beyond the host's path limit
};

// A file written as its writer goes and put at its name only when complete: a new file made beside
// that name (unnamed where the host allows it, else under a name of the stand-in's temporaries,
// which no listing shows and which is removed once stale), renamed over the name by commit().
// Whatever the name holds meanwhile (the old file, a hard link to a file elsewhere, a symbolic
// link) is never written through; a program killed before commit leaves the name as it was.
// Dropped uncommitted, nothing of it is left. Made by FileSystem::newFile. Move-only.
class NewFile {
public:
    NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    bool isOpen() const { return open_ != nullptr; }
    // Writes all bytes at offset; the file grows (with zeros in any gap) as needed.
    [[nodiscard]] bool writeAt(std::uint64_t offset, std::string_view bytes);
    // Writes bytes after what was appended before (a file is written one way or the other, not
    // both): the first at once, later ones gathered and written in blocks, so that many small
    // pieces take few requests. False when the bytes were refused or the block they filled could
    // not be written; what failed is not in the file, and what comes later follows what is.
    [[nodiscard]] bool append(std::string_view bytes);
    // Writes what append has gathered; false as append. commit() writes it first, and puts
    // nothing in place when it cannot.
    [[nodiscard]] bool flush();
    // Moves the file over its name, which then holds exactly what was written, with the default
    // mode and no stored attributes. False when that cannot be done (the folder has left the
    // drives meanwhile, a folder has taken the name): the name keeps what it had. Closed either
    // way.
    [[nodiscard]] bool commit();
    // Removes the file; the name keeps what it had.
    void abandon();

private:
    friend class FileSystem;
    struct Open;
    explicit NewFile(std::unique_ptr<Open> open);
    std::unique_ptr<Open> open_;
};

// A file of an open folder read whole again and again, such as a list another window may
// rewrite at any moment (Folder::watch): each read() gives its content now. The file stays open
// between reads, so a read asks the host only whether the name still names that file (opening
// it again when not) and reads it: one or two requests where reading it afresh takes four; and
// unchanged() tells with one request whether a read would give what the last one gave.
// Names are looked up as Folder's; a link is not followed. Move-only.
class WatchedFile {
public:
    WatchedFile() = default;
    WatchedFile(WatchedFile&& other) noexcept;
    WatchedFile& operator=(WatchedFile&& other) noexcept;
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;
    ~WatchedFile();

    // The whole content; empty when the file cannot be read or holds more than limit bytes.
    std::optional<std::string> read(std::size_t limit);

    // Whether the name still names the very file the last read() read whole, of the same size
    // and with the same change times: then a read with the same limit would give the same. A host
    // clock stamps changes only so finely, so a file changed less than settle before that read may
    // change again unseen: it never counts as unchanged. False when in doubt, and when the last
    // read gave nothing or found the file under another spelling.
    bool unchanged(std::chrono::nanoseconds settle = std::chrono::seconds(5)) const;
    // Whether the last read() began a whole step of the file's stored times after its last
    // change (see settledListing): then any later change gives it other times, and
    // unchanged(0ns) alone tells that a read would give the same. False when nothing was read.
    bool settled() const;
    // Whether a read begun now would be settled: the host's clock has moved a whole step past the
    // times the last read saw. A change made within that step, unseen by the times, is seen by a
    // read made from then on.
    bool settledNow() const;

private:
    friend struct host::Access;
    WatchedFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    // What the host said of the file the last read() read whole.
    struct Seen {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modified = 0; // nanoseconds since the epoch
        std::int64_t changed = 0;
        std::int64_t readAt = 0;       // the clock when that read began
        std::int64_t readAtCoarse = 0; // the clock the host stamps changes with, just before
    };
    int folder_ = -1; // its own descriptor of the folder
    std::string name_;
    int fd_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::optional<Seen> seen_; // set only by a read of the name as written
};

// One folder held open: its operations take a bare name inside it (no separators, not "." or
// "..") and work relative to the open folder, so nothing above it is resolved again; the drive
// link and the DOS path are resolved once, when the folder is opened. A walk opens each subfolder
// from its parent (openFolder(name)).
//
// Names are looked up as path components are: the name as written when the folder holds it,
// else the one entry equal to it under the name comparison (of several, the first in listing
// order); a name no entry has is created as written. The rules are FileSystem's: read-only files
// are neither replaced nor deleted (unless asked with replace::Overwrite), the stand-in's
// temporaries are never listed, every change asks the fault hook. A Folder that is not open
// answers every call with a failure or nothing. It stays the folder it was opened as, also if
// that is renamed meanwhile; where it lies is judged again at every change (the kernel's name of
// the open folder against the drives' real roots), so a folder moved off the drives after it was
// opened gets nothing. Move-only; one thread at a time.
//
// For a tree walk: list(pattern, Folders | Hidden | System | FileAttributesUnread) gives every
// entry with the attributes of folders only (a file costs the host nothing), the entry names are
// the host's spelling (use replace::AsListed with them), and removeStaleTemporaries() after a
// listing removes what a killed program left behind without reading the folder again.
class Folder {
public:
    Folder() = default;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    bool isOpen() const { return fd_ >= 0; }
    // The host folder as it was opened.
    const std::string& hostPath() const { return host_; }
    // The folder held open, as the host knows it (whatever path reaches it now).
    std::optional<FileId> identity() const;

    // A subfolder (a link to a folder counts). Not open when there is none or it cannot be read.
    Folder openFolder(std::string_view name) const;
    // The subfolder of exactly the name a listing of this folder gave (not looked up under the
    // name comparison: a name gone since is not open, nor one that is a link now, which is not
    // followed). Several threads may open subfolders this way at once, also while another uses
    // the folder.
    Folder openListedFolder(std::string_view name) const;

    // Entries matching pattern as FileSystem::listFolder gives them (sorted the same way, "."
    // and ".." first with list::Folders). Empty when the folder cannot be read.
    std::vector<Entry> list(std::string_view pattern, unsigned switches) const;
    // The same; when the folder proves large, the host starts reading the regular file of exactly
    // the name readAhead while the listing goes on, for a caller that reads it next.
    std::vector<Entry> list(std::string_view pattern, unsigned switches,
                            std::string_view readAhead) const;
    // Every entry but "." and ".." and the stand-in's temporaries, looked at without following
    // links, sorted as list() sorts. An entry that goes while it is looked at is left out. Empty
    // optional (see lastError) when the folder or one of its entries cannot be read.
    std::optional<std::vector<HostEntry>> hostEntries() const;

    // As FileSystem::attributes for the entry of that name; empty when there is none.
    std::optional<unsigned> attributes(std::string_view name) const;

    // As FileSystem::replaceFile: the file holds the old content or the new one at every moment.
    // how: replace::Keep, or Overwrite and/or AsListed (see there).
    [[nodiscard]] bool replaceFile(std::string_view name, std::string_view bytes,
                                   unsigned attributes, unsigned how = replace::Keep);
    // The same with the bytes made as they are written, so that a large file is never held
    // whole: next appends the following piece to the buffer it is given (empty at each call) and
    // answers false once there is none.
    using BytePieces = std::function<bool(std::string&)>;
    [[nodiscard]] bool replaceFile(std::string_view name, const BytePieces& next,
                                   unsigned attributes, unsigned how = replace::Keep);
    // As FileSystem::deleteFile; how as for replaceFile.
    bool deleteFile(std::string_view name, unsigned how = replace::Keep);
    // As FileSystem::openRandom (a link is not followed: it cannot be opened). how:
    // replace::Keep, or replace::AsListed for a name the caller's listing has (or has no entry
    // for under the name comparison), which is then used without a lookup; with replace::ReadOnly
    // or not.
    [[nodiscard]] std::optional<RandomFile> openRandom(std::string_view name,
                                                       unsigned how = replace::Keep);
    // Creates name, as written, as a new empty file, as openRandom creates a missing one (the
    // default mode, no stored attributes, the hook asked first). False when it cannot: EEXIST
    // (see lastError) when anything of that name is there, a link too.
    bool createNew(std::string_view name);

    // The whole content of a file (a link is not followed), read in one go; empty when it cannot
    // be read or holds more than limit bytes. When empty, errno tells why it could not be read
    // (ENOENT: no such file), or is 0 where there is a file but none to read in one go (no
    // regular file, or larger than limit), which is no failure of the read.
    [[nodiscard]] std::optional<std::string> readWhole(std::string_view name,
                                                       std::size_t limit) const;
    // The same for an entry of this folder's listing. A regular file as listed is read without
    // asking the host its size first: up to expected bytes in one request, which at its end
    // also tells that nothing follows; only a larger file costs more requests.
    [[nodiscard]] std::optional<std::string> readWhole(const Entry& listed, std::size_t limit,
                                                       std::size_t expected) const;

    // The file of that name, to be read again and again (see WatchedFile).
    WatchedFile watch(std::string_view name) const;

    // Removes the stand-in's temporary files that no running program is writing any more (left
    // by a program that was killed). Uses the names the last list() saw, or reads the folder when
    // nothing was listed yet.
    void removeStaleTemporaries();

    // Whether the folder lies on a drive now (see FileSystem): only then does anything change in
    // it. A folder off every drive can still be read; its files open for reading only.
    bool onDrive() const;

private:
    friend struct host::Access;
    Folder(int fd, std::string host, std::shared_ptr<const FaultHook> hook,
           std::shared_ptr<const host::DriveBounds> bounds)
        : fd_(fd), host_(std::move(host)), hook_(std::move(hook)), bounds_(std::move(bounds)) {}
    // The host name that name denotes (see the class comment); empty for a name that is no
    // bare name.
    std::optional<std::string> lookUp(std::string_view name) const;
    // The subfolder spelled so, opened as fd; not open for fd < 0.
    Folder opened(int fd, const std::string& spelled) const;
    // Why a change in this folder is refused now (EBADF, EROFS off the drives); 0 when it is not.
    int changeRefusal() const;
    // The whole content of the open file, as readWhole gives it.
    static std::optional<std::string> readWholeOpen(int file, std::size_t limit);

    int fd_ = -1;
    std::string host_;
    std::shared_ptr<const FaultHook> hook_;
    std::shared_ptr<const host::DriveBounds> bounds_; // judged at every change
    mutable bool read_ = false; // whether the descriptor's position is past the start
    mutable bool listed_ = false;
    mutable std::vector<std::string> temporaries_; // seen by the last listing
};

class FileSystem {
public:
    // Works on the prefix folder as it is; see createPrefix() for a new one.
    explicit FileSystem(std::filesystem::path prefix);

    // The prefix named by KIV_PREFIX, or $XDG_DATA_HOME/kiv, or ~/.local/share/kiv. The only place
    // that reads the environment. A relative KIV_PREFIX would name another folder from each
    // working directory: it gives the empty path (see prefixRefusal), as a relative
    // XDG_DATA_HOME is ignored.
    static std::filesystem::path defaultPrefix();
    // Why the environment names no prefix that can be used, as a message for the user; empty
    // when defaultPrefix() can be used.
    static std::string prefixRefusal();
    // Lays out a new prefix when the folder holds none yet: drive_c with autoexec.bat, config.sys,
    // windows\, windows\system\, windows\recent\, recycled\, and dosdevices/c: -> ../drive_c.
    // An existing prefix (one with dosdevices/) is left alone. False when it cannot be made, and
    // for a relative or empty path.
    static bool createPrefix(const std::filesystem::path& prefix);

    const std::filesystem::path& prefix() const { return prefix_; }

    // The drives found in dosdevices/, in letter order. Entries named "x::" are not drives. Where
    // both "c:" and "C:" are links, the lower-case one is the drive, here and in every path.
    std::vector<Drive> drives() const;

    // Where a DOS path lies on the host once every link on the way is followed, judged on the
    // folder it resolves to rather than on its text (a "\\?\unix\" path naming a folder inside a
    // drive lies on that drive; a folder of a drive that is a link leading off every drive does
    // not).
    enum class Place {
        OutsideDrives, // no drive, or outside every drive's root folder
        DriveRoot,     // the root folder of a drive itself
        OnDrive,       // below a drive's root folder
    };
    Place placeOf(std::string_view dosPath) const;

    // The host path a DOS path names: each component looked up as written, then by the name
    // comparison; a component that does not exist is kept as written. Empty when the drive is
    // unknown. "." and ".." components are folded as the original did.
    std::optional<std::filesystem::path> resolve(std::string_view dosPath) const;

    // The folder a DOS path names, in the form the folder lists show: "C:\" at a root, otherwise
    // "C:\Program Files" (drive letter upper case, each name as the host spells it, no trailing
    // backslash). Empty when the path names no existing folder (a file, a wildcard, a missing
    // name) or no drive: the empty path, a "\\?\unix\" path, or a relative one while the current
    // directory is outside every drive.
    std::string canonicalFolder(std::string_view dosPath) const;

    // The current directory in DOS form without a trailing backslash except at a root ("C:\",
    // "C:\games", "\\?\unix\home\u"), the drive letter upper-case, the names as the host spells
    // them. The drive is the one whose host root holds the working directory (longest root wins).
    std::string currentDirectory() const;
    // The DOS path of an existing host file or folder, once its links are followed, in the same
    // form ("D:\\games\\setup"); empty when it lies on no drive or does not exist.
    std::string dosPathOf(const std::filesystem::path& hostPath) const;
    bool setCurrentDirectory(std::string_view dosPath);

    // Attributes of a file or folder: the stored bits (user.DOSATTRIB "0x.." text), Hidden for a
    // name beginning with ".", ReadOnly when the owner lacks write permission, Directory for a
    // folder, Link for a symbolic link (a link to a folder is Directory | Link). Empty when the
    // entry does not exist.
    std::optional<unsigned> attributes(std::string_view path) const;
    // Stores the ReadOnly/Hidden/System/Archive bits of value (0 removes the stored value).
    // Clearing ReadOnly also gives the owner write permission back (that bit alone is added).
    // The entry is looked at and changed through one descriptor of its own, so a name swapped
    // meanwhile changes nothing else. A link stores nothing and is never changed through: 0
    // succeeds on it untouched, anything else fails (ELOOP). A file of several names (another may
    // lie off the drives) is not changed in place: EMLINK, unless nothing would change. False
    // where the host cannot store them.
    bool setAttributes(std::string_view path, unsigned value);

    bool exists(std::string_view path) const;
    // Whether both paths name one file (links followed; compared by device and inode, not by
    // path text). False when either does not exist.
    bool sameFile(std::string_view a, std::string_view b) const;
    // The file or folder a path names now (links followed), to tell later whether the same path
    // still names it; empty when there is none.
    std::optional<FileId> identity(std::string_view path) const;
    // Whether some component of the path is matched, under the name comparison, by more than one
    // entry of its folder (C:\Data and c:\data side by side): the path then names one of
    // several namesakes, whichever spelling it has, and a caller that must not guess leaves it.
    bool isAmbiguous(std::string_view path) const;

    // A short text kept with a file apart from its content and its attributes (the extended
    // attribute user.origin), for a copy to say where it came from. The file itself is judged,
    // a link never followed; setting asks the fault hook as SetAttributes and refuses a file of
    // several names (EMLINK: another may lie off the drives). False (see lastError) where the
    // host cannot keep it; empty when the file has none.
    bool setOrigin(std::string_view path, std::string_view text);
    std::optional<std::string> origin(std::string_view path) const;

    // The entries of folder matching pattern ("*" any run, "?" one character, "*.*" every name),
    // sorted by the lower-cased name, ties by the exact name. With list::Folders, "." and ".."
    // come first (both with Directory). The stand-in's own temporary files are never listed.
    // Empty when the folder cannot be read.
    std::vector<Entry> listFolder(std::string_view folder, std::string_view pattern,
                                  unsigned switches) const;
    // The same for a pattern path such as "c:\recycled\*.*" (folder part and pattern).
    std::vector<Entry> listPattern(std::string_view patternPath, unsigned switches) const;
    // As listFolder, with the stamp taken just before the folder was read when it vouches for the
    // listing: the switches include Folders, Hidden and System (so every entry is listed, and
    // what is a folder is known of each, links too), no entry is a link (its target may change
    // into a folder or out of one while the folder stays as it was), the host gives the folder
    // new times on every change (local file systems of known kinds), and the folder's times are
    // settled at the moment of the listing (see settledListing).
    StampedListing listFolderStamped(std::string_view folder, std::string_view pattern,
                                     unsigned switches) const;
    // The folder's stamp now (links followed); empty when there is no such folder.
    std::optional<FolderStamp> folderStamp(std::string_view folder) const;

    // The folder a DOS path names, held open (see Folder). Not open when it is no folder.
    Folder openFolder(std::string_view dosPath) const;

    // Copies a file byte for byte, replacing an existing destination, keeping the stored
    // attribute bits and the host mode bits but the set-user and set-group ones. Fails when the
    // source is missing or no regular file (EAGAIN when it changed between the look and the
    // opening), or the destination is a folder, read-only or in a missing folder.
    [[nodiscard]] bool copyFile(std::string_view from, std::string_view to);
    // Deletes one file. Fails for a missing file, a folder or a read-only file.
    bool deleteFile(std::string_view path);
    // Deletes the files a pattern path matches (not folders, not hidden or system files), in
    // listing order. Stops at the first one that cannot be deleted. False when nothing matched
    // or a deletion failed; what was deleted before stays deleted.
    bool deleteMatching(std::string_view patternPath);
    // Creates one folder; fails when it exists or its parent is missing.
    bool makeFolder(std::string_view path);
    // Removes an empty folder; fails when it holds anything or does not exist. Temporaries of the
    // stand-in that a killed program left in it do not count: they are removed first.
    bool removeFolder(std::string_view path);

    // Opens a file for reading and writing, creating it with length 0 when it is missing. A
    // read-only file, and a file of several names, open for reading only; the file opened is the
    // one looked at. Empty when it can be neither opened nor created, and
    // when the path names a symbolic link (it is never followed, so a dangling one creates
    // nothing). how: replace::Keep or replace::ReadOnly.
    [[nodiscard]] std::optional<RandomFile> openRandom(std::string_view path,
                                                       unsigned how = replace::Keep);

    // Replaces the file at path whole with bytes and the given stored attributes, so that the
    // path holds either the old file or the new one at every moment, and a failure leaves the
    // old file. Fails when the target is read-only or a folder, or its folder is missing. The new
    // file is written unnamed and named only to be renamed over the target, so a program killed
    // meanwhile leaves at most a whole new file under a temporary name, which the next replace in
    // that folder (or a walk's visit, or removeFolder) removes.
    [[nodiscard]] bool replaceFile(std::string_view path, std::string_view bytes,
                                   unsigned attributes);

    // A new file to be put at path when complete (see NewFile); not open when path could not be
    // replaced (as replaceFile: a read-only file or a folder there, a link to a folder too, a
    // missing folder, one off the drives). Stale temporaries of the folder are removed first.
    // With holdName, a name that holds nothing gets an empty file of its own at once (made as
    // createNew makes one), so that the file is there while it is written, as one opened for
    // writing is; the new file replaces that one too.
    [[nodiscard]] NewFile newFile(std::string_view path, bool holdName = false);

    // Makes drive letter a link to hostFolder (dosdevices/x:, lower case), with label written to
    // the folder's ".windows-label" when not empty. False, changing nothing, when the letter is
    // no letter, a drive of that letter (either case) exists, or hostFolder is no folder.
    bool addDrive(char letter, const std::filesystem::path& hostFolder, std::string_view label);
    // Removes drive letter's link (either spelling) from the drive table; never what it leads
    // to. False when there was no such link or it could not be removed.
    bool removeDrive(char letter);

    // The one walk at a time of every program on this prefix: held while the answer lives (and
    // released however the process ends); empty while another holds it. The lock is a flock on
    // PREFIX/.kiv-walk.lock, a file that is only ever locked, never written: an existing one is
    // opened read-only where it cannot be opened for writing (a read-only prefix). The holder
    // names itself in PREFIX/.kiv-walk.holder (its process id and command), a file it writes
    // new under a temporary name and renames into place once it has the lock, and removes
    // before it lets the lock go.
    class WalkLock {
    public:
        WalkLock(WalkLock&& other) noexcept
            : fd_(std::exchange(other.fd_, -1)), holderFile_(std::move(other.holderFile_)) {}
        WalkLock& operator=(WalkLock&& other) noexcept;
        WalkLock(const WalkLock&) = delete;
        WalkLock& operator=(const WalkLock&) = delete;
        ~WalkLock();

    private:
        friend class FileSystem;
        WalkLock(int fd, std::filesystem::path holderFile)
            : fd_(fd), holderFile_(std::move(holderFile)) {}
        void release();
        int fd_;
        std::filesystem::path holderFile_; // written by this holder; empty when it could not be
    };
    // Why no walk lock was had: another walk holds it (waiting may get it), or the lock cannot be
    // had at all. message is one line: "another walk is running: kiv save -r e: (process 4711)"
    // when the holder named itself, or what the host answered ("cannot open the walk lock
    // /p/.kiv-walk.lock: Read-only file system").
    struct WalkLockRefusal {
        bool held = false;
        std::string message;
        std::string holder; // "kiv save -r e: (process 4711)"; empty when it named no one
    };
    enum class LockWait { No, Yes };
    // The lock, or why not. With LockWait::Yes it waits while another holds it; a signal
    // arriving meanwhile ends the wait with a refusal (held, "interrupted").
    std::variant<WalkLock, WalkLockRefusal> tryLockWalks(LockWait wait) const;
    std::optional<WalkLock> lockWalks() const;
    // How this process names itself in the holder's note (by default its command line, as "kiv
    // save -r e:"); set once, before any walk.
    static void setWalkHolderName(std::string name);

    // Tests only: see FaultHook.
    using FaultHook = platform::dosfs::FaultHook;
    void setFaultHook(FaultHook hook);
    // Tests only: the time, in nanoseconds of the host's real-time clock, that listFolderStamped
    // takes as the moment of its listing (by default the clock's coarse reading, the one the host
    // stamps changes with); empty puts the clock back.
    void setListingClock(std::function<std::int64_t()> clock);

private:
    std::filesystem::path prefix_;
    std::shared_ptr<const host::DriveBounds> bounds_; // shared with its open folders and files
    std::shared_ptr<const FaultHook> faultHook_;
    std::function<std::int64_t()> listingClock_;
};

// Wildcard match by the original's rules on the lower-cased names: "*" any run, "?" one
// character, and "*.*" matches every name, also one without a dot.
bool matchesPattern(std::string_view name, std::string_view pattern);

} // namespace platform::dosfs
