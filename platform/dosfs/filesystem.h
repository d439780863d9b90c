#pragma once
// The stand-in for the original machine's file system: drives kept as links in a prefix folder,
// DOS paths resolved onto host paths, DOS attributes, sorted listings and the file operations the
// programs use. Every operation answers whether it succeeded; none throws.
//
// Paths are DOS paths in UTF-8: "X:\a\b\" names a folder, "X:\a\b\f.txt" a file, "/" is a
// separator too, and a path without a drive is relative to the current directory ("\a" is
// relative to the current drive's root). A working directory outside every drive is named
// "\\?\unix\" followed by its host path with "\" separators, and such paths resolve back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::dosfs {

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
} // namespace list

struct Drive {
    char letter = 'c';          // lower case
    std::filesystem::path root; // the host folder the drive's link points at
    std::string label;          // from the root's ".windows-label", may be empty
    // "c:" followed by " [label]" when there is a label.
    std::string text() const;
};

struct Entry {
    std::string name;        // as the host folder spells it
    unsigned attributes = 0; // as attributes() answers for it
};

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
    // Writes all bytes at offset; the file grows (with zeros in any gap) as needed.
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    std::uint64_t size() const;
    void close();

private:
    friend class FileSystem;
    using Hook = std::function<bool(std::string_view, const std::filesystem::path&)>;
    RandomFile(int fd, bool writable) : fd_(fd), writable_(writable) {}
    RandomFile(int fd, bool writable, Hook hook, std::filesystem::path hostPath)
        : fd_(fd), writable_(writable), faultHook_(std::move(hook)),
          hostPath_(std::move(hostPath)) {}
    int fd_ = -1;
    bool writable_ = false;
    Hook faultHook_;                 // the file system's fault hook, asked before each write
    std::filesystem::path hostPath_; // what the hook is told
};

class FileSystem {
public:
    // Works on the prefix folder as it is; see createPrefix() for a new one.
    explicit FileSystem(std::filesystem::path prefix);

    // The prefix named by KIV_PREFIX, or $XDG_DATA_HOME/kiv, or ~/.local/share/kiv. The only place
    // that reads the environment.
    static std::filesystem::path defaultPrefix();
    // Lays out a new prefix when the folder holds none yet: drive_c with autoexec.bat, config.sys,
    // windows\, windows\system\, windows\recent\, recycled\, and dosdevices/c: -> ../drive_c.
    // An existing prefix (one with dosdevices/) is left alone. False when it cannot be made.
    static bool createPrefix(const std::filesystem::path& prefix);

    const std::filesystem::path& prefix() const { return prefix_; }

    // The drives found in dosdevices/, in letter order. Entries named "x::" are not drives.
    std::vector<Drive> drives() const;

    // The host path a DOS path names: each component looked up as written, then by the name
    // comparison; a component that does not exist is kept as written. Empty when the drive is
    // unknown. "." and ".." components are folded as the original did.
    std::optional<std::filesystem::path> resolve(std::string_view dosPath) const;

    // The current directory in DOS form without a trailing backslash except at a root ("C:\",
    // "C:\games", "\\?\unix\home\u"), the drive letter upper-case, the names as the host spells
    // them. The drive is the one whose host root holds the working directory (longest root wins).
    std::string currentDirectory() const;
    bool setCurrentDirectory(std::string_view dosPath);

    // Attributes of a file or folder: the stored bits (user.DOSATTRIB "0x.." text), Hidden for a
    // name beginning with ".", ReadOnly when the owner lacks write permission, Directory for a
    // folder, Link for a symbolic link (a link to a folder is Directory | Link). Empty when the
    // entry does not exist.
    std::optional<unsigned> attributes(std::string_view path) const;
    // Stores the ReadOnly/Hidden/System/Archive bits of value (0 removes the stored value).
    // Clearing ReadOnly also gives the owner write permission back. False where the host cannot
    // store them.
    bool setAttributes(std::string_view path, unsigned value);

    bool exists(std::string_view path) const;
    bool isFolder(std::string_view path) const;

    // The entries of folder matching pattern ("*" any run, "?" one character, "*.*" every name),
    // sorted by the lower-cased name, ties by the exact name. With list::Folders, "." and ".."
    // come first (both with Directory). The stand-in's own temporary files are never listed.
    // Empty when the folder cannot be read.
    std::vector<Entry> listFolder(std::string_view folder, std::string_view pattern,
                                  unsigned switches) const;
    // The same for a pattern path such as "c:\recycled\*.*" (folder part and pattern).
    std::vector<Entry> listPattern(std::string_view patternPath, unsigned switches) const;

    // Copies a file byte for byte, replacing an existing destination, keeping the stored
    // attribute bits and the host mode bits. Fails when the source is missing or a folder, or
    // the destination is a folder, read-only or in a missing folder.
    bool copyFile(std::string_view from, std::string_view to);
    // Deletes one file. Fails for a missing file, a folder or a read-only file.
    bool deleteFile(std::string_view path);
    // Deletes the files a pattern path matches (not folders, not hidden or system files), in
    // listing order. Stops at the first one that cannot be deleted. False when nothing matched
    // or a deletion failed; what was deleted before stays deleted.
    bool deleteMatching(std::string_view patternPath);
    // Creates one folder; fails when it exists or its parent is missing.
    bool makeFolder(std::string_view path);
    // Removes an empty folder; fails when it holds anything or does not exist.
    bool removeFolder(std::string_view path);

    // Opens a file for reading and writing, creating it with length 0 when it is missing. A
    // read-only file opens for reading only. Empty when it can be neither opened nor created.
    std::optional<RandomFile> openRandom(std::string_view path);

    // Replaces the file at path whole with bytes and the given stored attributes, so that the
    // path holds either the old file or the new one at every moment, and a failure leaves the
    // old file. Fails when the target is read-only or a folder, or its folder is missing.
    bool replaceFile(std::string_view path, std::string_view bytes, unsigned attributes);

    // Tests only: called before each operation that changes the disk with the operation's name
    // ("write", "copy", "delete", "mkdir", "rmdir", "attrib", "replace", "create") and the host
    // path; answering true makes that operation fail as if the disk had refused it.
    using FaultHook =
        std::function<bool(std::string_view operation, const std::filesystem::path& hostPath)>;
    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }

private:
    std::filesystem::path prefix_;
    FaultHook faultHook_;
};

// Wildcard match by the original's rules on the lower-cased names: "*" any run, "?" one
// character, and "*.*" matches every name, also one without a dot.
bool matchesPattern(std::string_view name, std::string_view pattern);

} // namespace platform::dosfs
