/*
 * Gives DOS-style file access on top of a Unix host. A DOS path is split by locate into a host
 * root and components, and resolveLocated then matches those components to real entries by the
 * name comparison; the FileSystem methods work on the host path that results. Drives are links in
 * the prefix's dosdevices folder, and DOS attributes combine an extended attribute with what the
 * host entry shows. Copies and replacements are finished in a temporary file and then renamed over
 * the target. The current directory is the process's own, so relative paths depend on state shared
 * by the whole process.
 */
#include "platform/dosfs/filesystem.h"

#include "platform/text/cp1252.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dosfs {

namespace fs = std::filesystem;

namespace {

constexpr const char* AttributeName = "user.DOSATTRIB";
// Every temporary file the stand-in makes starts with this; listings never show such names.
constexpr std::string_view TemporaryPrefix = ".kiv~tmp.";
constexpr std::string_view UnixRoot = "\\\\?\\unix\\";

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isTemporaryName(std::string_view name) {
    return name.starts_with(TemporaryPrefix);
}

bool isDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

// Owns one file descriptor and closes it on leaving scope, so early returns need no clean-up.
// Copying is disabled because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Owns a directory stream. fd and next need an open stream, so callers test isOpen first.
class Folder {
public:
    explicit Folder(const char* path) : dir_(::opendir(path)) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    bool isOpen() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    // The next entry name other than "." and ".." and the stand-in's temporaries; null at the end.
    const char* next() {
        // The name returned points into the stream's own entry, which the next readdir may
        // overwrite; callers that keep a name must copy it.
        while (dirent* entry = ::readdir(dir_)) {
            const std::string_view name = entry->d_name;
            if (!isDotOrDotDot(name) && !isTemporaryName(name)) return entry->d_name;
        }
        return nullptr;
    }

private:
    DIR* dir_;
};

bool lstatPath(const fs::path& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0;
}

// Loops because write may take just part of the data: if 100 of 300 bytes go out, the next turn
// starts at byte 100 with 200 left. An interrupted call is repeated; on another error the bytes
// already written stay in the file.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only a leading "0x<hex>" text (up to a NUL; other tools may store binary data after it) counts.
unsigned parseStoredBits(const char* data, std::size_t size) {
    std::size_t length = 0;
    while (length < size && data[length] != '\0')
        ++length;
    // At least one digit must follow "0x", and at most 16 may, which is what 64 bits hold, so the
    // sum below cannot overflow. "0x21" gives 2 * 16 + 1 = 33 before the mask.
    if (length < 3 || length > 18 || data[0] != '0' || (data[1] != 'x' && data[1] != 'X')) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < length; ++i) {
        const int digit = hexDigit(data[i]);
        if (digit < 0) return 0;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<unsigned>(value & attr::Stored);
}

// Returns the stored bits, or 0 when the attribute is missing, unreadable or malformed. Callers
// therefore cannot tell "nothing stored" from a failed read.
unsigned readStoredBits(const char* hostPath) {
    char buffer[128];
    ssize_t size = ::lgetxattr(hostPath, AttributeName, buffer, sizeof buffer);
    if (size >= 0) return parseStoredBits(buffer, static_cast<std::size_t>(size));
    // ERANGE means the value is larger than the buffer. Its size is then asked for and the value
    // read again; should it grow between the two calls, the second read fails and the result is 0.
    if (errno != ERANGE) return 0;
    const ssize_t needed = ::lgetxattr(hostPath, AttributeName, nullptr, 0);
    if (needed <= 0) return 0;
    std::string large(static_cast<std::size_t>(needed), '\0');
    size = ::lgetxattr(hostPath, AttributeName, large.data(), large.size());
    return size >= 0 ? parseStoredBits(large.data(), static_cast<std::size_t>(size)) : 0;
}

std::string storedText(unsigned bits) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    // Digits come out lowest first and are put in front: 33 gives "1", then "21", so the text is
    // "0x21". The do loop runs once even for 0, which gives "0x0" rather than a bare prefix that
    // parseStoredBits would reject.
    do {
        text.insert(text.begin(), Digits[bits % 16]);
        bits /= 16;
    } while (bits != 0);
    return "0x" + text;
}

// The attributes of an entry already lstat-ed; hostPath names it for the attribute store.
unsigned attributesOf(const struct stat& st, std::string_view name, const char* hostPath) {
    unsigned value = 0;
    if (name.starts_with('.') && !isDotOrDotDot(name)) value |= attr::Hidden;
    if (S_ISLNK(st.st_mode)) {
        // A link is never read through for stored bits; it only says what it points at.
        struct stat target {};
        value |= attr::Link;
        if (::stat(hostPath, &target) == 0 && S_ISDIR(target.st_mode)) value |= attr::Directory;
        return value;
    }
    value |= readStoredBits(hostPath);
    if ((st.st_mode & S_IWUSR) == 0) value |= attr::ReadOnly;
    if (S_ISDIR(st.st_mode)) value |= attr::Directory;
    return value;
}

std::optional<unsigned> hostAttributes(const fs::path& host) {
    struct stat st {};
    if (!lstatPath(host, st)) return std::nullopt;
    return attributesOf(st, host.filename().native(), host.c_str());
}

fs::path withoutTrailingSeparator(fs::path path) {
    // "/mnt/c/" has no file name and becomes "/mnt/c", while "/" has no relative part and is kept,
    // so the host root survives as a drive root.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The root folder of the drive whose link is dosdevices/name, if that entry is a link.
std::optional<fs::path> linkedRoot(const fs::path& dosdevices, const std::string& name) {
    const fs::path link = dosdevices / name;
    struct stat st {};
    // Just links count as drives. The target itself is not checked, so a link to a missing folder
    // still gives a root.
    if (!lstatPath(link, st) || !S_ISLNK(st.st_mode)) return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(link.c_str(), target.data(), target.size());
    if (size <= 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(size));
    const fs::path targetPath(target);
    // A relative target is relative to the folder holding the link: "../drive_c" in
    // prefix/dosdevices becomes prefix/dosdevices/../drive_c, which normalising shortens to
    // prefix/drive_c.
    const fs::path root = targetPath.is_absolute() ? targetPath : dosdevices / targetPath;
    return withoutTrailingSeparator(root.lexically_normal());
}

bool isDriveName(std::string_view name) {
    return name.size() == 2 && name[1] == ':' &&
           ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

char lowerLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

char upperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

struct DriveRoot {
    char letter;
    fs::path root;
};

// Returns at most one root per letter, in letter order and with lower-case letters. Without a
// readable dosdevices folder the list is empty.
std::vector<DriveRoot> driveRoots(const fs::path& prefix) {
    const fs::path dosdevices = prefix / "dosdevices";
    std::vector<DriveRoot> roots;
    Folder folder(dosdevices.c_str());
    if (!folder.isOpen()) return roots;
    while (const char* name = folder.next()) {
        if (!isDriveName(name)) continue;
        if (auto root = linkedRoot(dosdevices, name))
            roots.push_back({lowerLetter(name[0]), std::move(*root)});
    }
    std::sort(roots.begin(), roots.end(),
              [](const DriveRoot& a, const DriveRoot& b) { return a.letter < b.letter; });
    // "c:" and "C:" side by side name one drive; the first one listed stands.
    roots.erase(
        std::unique(roots.begin(), roots.end(),
                    [](const DriveRoot& a, const DriveRoot& b) { return a.letter == b.letter; }),
        roots.end());
    return roots;
}

// The link may be spelt in either case on a case-sensitive host; the lower-case one wins when both
// exist.
std::optional<fs::path> driveRoot(const fs::path& prefix, char letter) {
    const fs::path dosdevices = prefix / "dosdevices";
    if (auto root = linkedRoot(dosdevices, std::string{lowerLetter(letter), ':'})) return root;
    return linkedRoot(dosdevices, std::string{upperLetter(letter), ':'});
}

std::string readLabel(const fs::path& root) {
    Descriptor fd(::open((root / ".windows-label").c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    char buffer[512];
    ssize_t size;
    do {
        size = ::read(fd.get(), buffer, sizeof buffer);
    } while (size < 0 && errno == EINTR);
    if (size <= 0) return {};
    const std::string_view text(buffer, static_cast<std::size_t>(size));
    // The label ends at the first line break. With no break the whole text read is used, at most
    // 512 bytes.
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

// Expresses the process's current directory as a DOS path. The drive with the longest matching
// root wins: in /p/drive_c/windows, with c: at /p/drive_c and z: at /, the result is "C:\windows".
// A directory that no drive holds is given under the unix root, and a failed getcwd gives an empty
// text.
std::string currentDos(const fs::path& prefix) {
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
    cwd.resize(std::strlen(cwd.c_str()));

    char bestLetter = 0;
    std::size_t bestLength = 0;
    for (const DriveRoot& drive : driveRoots(prefix)) {
        std::error_code ec;
        // getcwd reports a path free of links, so each root is made canonical as well before the
        // two are compared. A root that does not exist fails here and is passed over.
        const std::string root = fs::canonical(drive.root, ec).native();
        if (ec || root.empty()) continue;
        // The match must end at a component boundary: root /a/b holds /a/b and /a/b/c but not
        // /a/bc. The root "/" already ends in a separator, so it needs no further one.
        const bool holds = cwd.starts_with(root) && (cwd.size() == root.size() ||
                                                     root.back() == '/' || cwd[root.size()] == '/');
        if (holds && (bestLetter == 0 || root.size() > bestLength)) {
            bestLetter = drive.letter;
            bestLength = root.size();
        }
    }
    std::string rest = bestLetter != 0 ? cwd.substr(bestLength) : cwd;
    // After root /a/b the rest starts with "/", after root "/" it does not. Stripping it lets both
    // cases add their own separator below.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (bestLetter == 0) return std::string(UnixRoot) + rest;
    return std::string{upperLetter(bestLetter), ':', '\\'} + rest;
}

// A DOS path taken apart: the host folder it starts from and its folded components.
struct Located {
    fs::path root;
    std::vector<std::string> parts;
};

// Adds the components of body to parts, which may already hold those of the current directory.
// "a\.\b\\..\c" leaves a and c: the dot and the empty part are skipped, and ".." takes b away
// again.
void appendComponents(std::string_view body, std::vector<std::string>& parts) {
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = pos;
        while (end < body.size() && !isSeparator(body[end]))
            ++end;
        const std::string_view part = body.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back(); // never above the root
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        pos = end + 1;
    }
}

bool startsWithUnixRoot(std::string_view path) {
    if (path.size() < 8 || !isSeparator(path[0]) || !isSeparator(path[1]) || path[2] != '?' ||
        !isSeparator(path[3]) || !text::sameName(path.substr(4, 4), "unix"))
        return false;
    return path.size() == 8 || isSeparator(path[8]);
}

// Decides where a DOS path starts, without checking that its components exist. Empty paths,
// unknown drives and other paths that begin with two separators give no result. The unix root must
// be tested before that last rule, since it begins with two separators as well.
std::optional<Located> locate(const fs::path& prefix, std::string_view dos) {
    if (dos.empty()) return std::nullopt;
    if (startsWithUnixRoot(dos)) {
        Located located{"/", {}};
        appendComponents(dos.substr(8), located.parts);
        return located;
    }
    if (dos.size() >= 2 && isSeparator(dos[0]) && isSeparator(dos[1])) return std::nullopt;
    if (isDriveName(dos.substr(0, 2))) {
        auto root = driveRoot(prefix, dos[0]);
        if (!root) return std::nullopt;
        Located located{std::move(*root), {}};
        const std::string_view body = dos.substr(2);
        if (body.empty() || !isSeparator(body.front())) {
            // "c:name" is relative to the current directory when that is on the same drive.
            const std::string cwd = currentDos(prefix);
            // When the current directory is C:\windows, "c:system" becomes windows, system. When
            // it is on another drive, nothing is added and the name starts at the drive's root.
            if (cwd.size() >= 2 && lowerLetter(cwd[0]) == lowerLetter(dos[0]) && cwd[1] == ':')
                appendComponents(std::string_view(cwd).substr(2), located.parts);
        }
        appendComponents(body, located.parts);
        return located;
    }
    const std::string cwd = currentDos(prefix);
    if (cwd.empty()) return std::nullopt;
    if (isSeparator(dos.front())) {
        // "\a" starts at the root of the current drive.
        if (startsWithUnixRoot(cwd)) {
            Located located{"/", {}};
            appendComponents(dos, located.parts);
            return located;
        }
        auto root = driveRoot(prefix, cwd[0]);
        if (!root) return std::nullopt;
        Located located{std::move(*root), {}};
        appendComponents(dos, located.parts);
        return located;
    }
    // A plain relative path is put behind the current directory and located again. currentDos
    // gives either a drive path or a unix root, so the second call takes one of the branches above
    // and cannot recurse further.
    std::string joined = cwd;
    joined.push_back('\\');
    joined.append(dos);
    return locate(prefix, joined);
}

// The entry of folder equal to name under the name comparison; of several, the first in
// listing order (for equal lower-cased names that is the smallest exact name).
std::optional<std::string> findByName(const fs::path& folder, std::string_view name) {
    Folder dir(folder.c_str());
    if (!dir.isOpen()) return std::nullopt;
    std::optional<std::string> best;
    while (const char* entry = dir.next()) {
        // Readdir order is arbitrary, so the smallest matching name is kept; with "Readme" and
        // "README" present, "README" is found whichever comes first.
        if (text::sameName(entry, name) && (!best || std::string_view(entry) < *best)) best = entry;
    }
    return best;
}

// Turns located components into a host path, correcting the case of those that exist. With a
// folder "windows" on disk, WINDOWS and New.txt give windows/New.txt, ready for a file to be
// created there.
fs::path resolveLocated(const Located& located) {
    fs::path full = located.root;
    for (const std::string& part : located.parts)
        full /= part;
    struct stat st {};
    // The spelling given is tried first as a whole, which saves reading folders when it is already
    // exact.
    if (located.parts.empty() || lstatPath(full, st)) return full;

    fs::path current = located.root;
    std::size_t i = 0;
    for (; i < located.parts.size(); ++i) {
        fs::path next = current / located.parts[i];
        // An exact name takes precedence over other spellings at each level. Reading the folder is
        // left for the case where it is missing.
        if (lstatPath(next, st)) {
            current = std::move(next);
            continue;
        }
        const auto found = findByName(current, located.parts[i]);
        if (!found) break;
        current /= *found;
    }
    // What does not exist is kept as written, so that it is created that way.
    for (; i < located.parts.size(); ++i)
        current /= located.parts[i];
    return current;
}

// Holds an open descriptor and the name that goes with it. It has no destructor: whoever gets one
// must end it with either discard or commit, once, or both the descriptor and the file are left
// behind.
struct TemporaryFile {
    int fd = -1;
    fs::path path;
};

// A new empty file in folder under a reserved name, open for writing.
std::optional<TemporaryFile> createTemporary(const fs::path& folder) {
    // The counter is shared by all calls in the process, so two threads do not get the same
    // number. The process id separates names between processes.
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        std::string(TemporaryPrefix) + std::to_string(static_cast<long>(::getpid())) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = folder / (stem + std::to_string(counter.fetch_add(1)));
        // O_EXCL makes open fail if the name is taken, so an existing file is not overwritten. A
        // taken name leads to the next number; other errors end the search at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return TemporaryFile{fd, std::move(path)};
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

void discard(TemporaryFile& temporary) {
    ::close(temporary.fd);
    ::unlink(temporary.path.c_str());
}

// Closes the finished temporary and moves it over target; on any failure it is removed.
bool commit(TemporaryFile& temporary, const fs::path& target) {
    // Some file systems report a failed write as late as close, so its result decides whether the
    // target may be replaced. The descriptor is given up whether or not close succeeds.
    if (::close(temporary.fd) != 0) {
        ::unlink(temporary.path.c_str());
        return false;
    }
    // Within one file system, rename swaps the target in one step: a reader finds either the old
    // file or the complete new one.
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.path.c_str());
        return false;
    }
    return true;
}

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

// Copies the attribute's bytes as they are, including data after a NUL that parseStoredBits
// ignores. Nothing is reported back, so a copy goes on even when the target's host cannot store
// the value.
void copyStoredValue(const fs::path& from, int to) {
    char buffer[256];
    const ssize_t size = ::lgetxattr(from.c_str(), AttributeName, buffer, sizeof buffer);
    if (size >= 0) {
        ::fsetxattr(to, AttributeName, buffer, static_cast<std::size_t>(size), 0);
        return;
    }
    if (errno != ERANGE) return;
    const ssize_t needed = ::lgetxattr(from.c_str(), AttributeName, nullptr, 0);
    if (needed <= 0) return;
    std::string large(static_cast<std::size_t>(needed), '\0');
    const ssize_t got = ::lgetxattr(from.c_str(), AttributeName, large.data(), large.size());
    if (got >= 0) ::fsetxattr(to, AttributeName, large.data(), static_cast<std::size_t>(got), 0);
}

struct PatternPath {
    std::string folder;
    std::string pattern;
};

// Cuts behind the last separator, which stays with the folder: "c:\temp\*.txt" gives "c:\temp\"
// and "*.txt". "c:*.txt" gives "c:" and "*.txt", and a bare "*.txt" is looked up in ".".
PatternPath splitPatternPath(std::string_view patternPath) {
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < patternPath.size(); ++i)
        if (isSeparator(patternPath[i])) cut = i;
    if (cut != std::string_view::npos)
        return {std::string(patternPath.substr(0, cut + 1)),
                std::string(patternPath.substr(cut + 1))};
    if (isDriveName(patternPath.substr(0, 2)))
        return {std::string(patternPath.substr(0, 2)), std::string(patternPath.substr(2))};
    return {".", std::string(patternPath)};
}

// The switches add kinds of entries: a folder, hidden or system entry is left out unless its
// switch is set, and one that is both hidden and system needs both. ReadOnly plays no part.
bool listedWith(unsigned attributes, unsigned switches) {
    if ((attributes & attr::Directory) != 0 && (switches & list::Folders) == 0) return false;
    if ((attributes & attr::Hidden) != 0 && (switches & list::Hidden) == 0) return false;
    if ((attributes & attr::System) != 0 && (switches & list::System) == 0) return false;
    return true;
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. Counting them in makes
// "é", two bytes, one character for "?".
std::size_t characterLength(std::string_view text, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - pos;
}

// "*" any run, "?" exactly one character; both sides already lower-cased.
bool wildcardMatch(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the place after this star and the name position where its run begins. A
            // later mismatch comes back here, and going back to the latest star is enough.
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += characterLength(name, n);
            ++p;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++n;
            ++p;
        } else if (starPattern != std::string_view::npos) {
            // The latest star takes one more character and matching resumes behind it. For "abcb"
            // with "*b" the first b fits but leaves "cb" over, so the star grows to "abc" and the
            // last b ends the match.
            starName += characterLength(name, starName);
            n = starName;
            p = starPattern;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern may consist of stars alone, which match
    // an empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The original's extras on top of the plain wildcards: a pattern ending in ".*" also matches a
// name without an extension ("*.*" every name, "read*.*" "readme"), and one ending in a single
// "." matches only names without a dot.
bool matchesLowered(std::string_view name, std::string_view pattern) {
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    if (wildcardMatch(name, pattern)) return true;
    // Reached when the dot found no partner. "read*.*" fails on "readme" above, then is cut to
    // "read*" and matches.
    if (pattern.ends_with(".*")) return wildcardMatch(name, pattern.substr(0, pattern.size() - 2));
    if (pattern.ends_with('.') && !pattern.ends_with("..") &&
        name.find('.') == std::string_view::npos)
        return wildcardMatch(name, pattern.substr(0, pattern.size() - 1));
    return false;
}

} // namespace

// ---- Drive ----

std::string Drive::text() const {
    std::string text{letter, ':'};
    if (!label.empty()) text += " [" + label + "]";
    return text;
}

// ---- RandomFile ----

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)),
      faultHook_(std::move(other.faultHook_)), hostPath_(std::move(other.hostPath_)) {}

// The file held so far is closed first, or its descriptor would be lost. The self-check matters
// because close would otherwise end the very file being moved.
RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
        faultHook_ = std::move(other.faultHook_);
        hostPath_ = std::move(other.hostPath_);
    }
    return *this;
}

RandomFile::~RandomFile() {
    close();
}

// Returns the bytes actually read, which is fewer than size at the end of the file or after an
// error. pread takes the offset with the call, so no file position is shared between calls.
std::size_t RandomFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool RandomFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0 || !writable_) return false;
    // Comparing against the limit less the length keeps the sum of both from passing the largest
    // file offset. It assumes that bytes is itself shorter than that limit.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - bytes.size()) return false;
    // A hook that answers true makes the write fail before a byte is changed. An error further
    // down may instead leave a part of the bytes written.
    if (faultHook_ && faultHook_("write", hostPath_)) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::uint64_t RandomFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Setting the descriptor to -1 makes a second close harmless, including the one from the
// destructor. Afterwards reads give 0 bytes and writes are refused.
void RandomFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writable_ = false;
}

// ---- FileSystem ----

FileSystem::FileSystem(fs::path prefix) : prefix_(std::move(prefix)) {}

// The first usable source wins: KIV_PREFIX as given, then XDG_DATA_HOME if it is an absolute path,
// then the home folder. With just HOME=/home/u set, the result is /home/u/.local/share/kiv.
fs::path FileSystem::defaultPrefix() {
    if (const char* named = std::getenv("KIV_PREFIX"); named != nullptr && *named != '\0')
        return named;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return fs::path(data) / "kiv";
    const char* home = std::getenv("HOME");
    // Without a usable HOME the user database is asked, and a user missing there gets the host
    // root as home.
    if (home == nullptr || *home == '\0') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return fs::path(home) / ".local" / "share" / "kiv";
}

namespace {
bool writeNewFile(const fs::path& path, std::string_view bytes) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    // A file that is already there counts as success and keeps its content, so laying out the
    // prefix again does not overwrite it.
    if (fd.get() < 0) return errno == EEXIST;
    return writeAll(fd.get(), bytes.data(), bytes.size());
}
} // namespace

// Lays out a new prefix with a single drive c:. An existing dosdevices folder marks a finished
// prefix, and then nothing is touched.
bool FileSystem::createPrefix(const fs::path& prefix) {
    std::error_code ec;
    const fs::path dosdevices = prefix / "dosdevices";
    if (fs::is_directory(dosdevices, ec)) return true;

    const fs::path c = prefix / "drive_c";
    for (const fs::path& folder :
         {c / "windows" / "system", c / "windows" / "recent", c / "recycled"}) {
        fs::create_directories(folder, ec);
        if (ec) return false;
    }
    if (!writeNewFile(c / "autoexec.bat", "@echo off\r\n") ||
        !writeNewFile(c / "config.sys", "files=30\r\n"))
        return false;

    // The drive table comes last and whole, so a prefix cut short is laid out again next time.
    const fs::path building = prefix / (std::string(TemporaryPrefix) + "dosdevices");
    // An interrupted earlier run may have left this folder behind, and its old link would make
    // creating the new one fail.
    fs::remove_all(building, ec);
    fs::create_directory(building, ec);
    if (ec) return false;
    // The link is relative, so the prefix can be moved as a whole. The building folder lies at the
    // same depth as dosdevices, which keeps the target right after the rename.
    fs::create_directory_symlink("../drive_c", building / "c:", ec);
    if (ec || ::rename(building.c_str(), dosdevices.c_str()) != 0) {
        fs::remove_all(building, ec);
        return false;
    }
    return true;
}

std::vector<Drive> FileSystem::drives() const {
    std::vector<Drive> drives;
    for (DriveRoot& root : driveRoots(prefix_)) {
        Drive drive;
        drive.letter = root.letter;
        // The label is read before the next line moves the root path away.
        drive.label = readLabel(root.root);
        drive.root = std::move(root.root);
        drives.push_back(std::move(drive));
    }
    return drives;
}

// A result does not mean that the entry exists: missing names are kept as written so that callers
// can create them. No result means that the path has no starting point.
std::optional<fs::path> FileSystem::resolve(std::string_view dosPath) const {
    const auto located = locate(prefix_, dosPath);
    if (!located) return std::nullopt;
    return resolveLocated(*located);
}

std::string FileSystem::currentDirectory() const {
    return currentDos(prefix_);
}

// chdir acts on the whole process, so this changes how relative paths are understood in other
// threads and other FileSystem objects too.
bool FileSystem::setCurrentDirectory(std::string_view dosPath) {
    const auto host = resolve(dosPath);
    return host && ::chdir(host->c_str()) == 0;
}

std::optional<unsigned> FileSystem::attributes(std::string_view path) const {
    const auto host = resolve(path);
    if (!host) return std::nullopt;
    return hostAttributes(*host);
}

bool FileSystem::setAttributes(std::string_view path, unsigned value) {
    const auto host = resolve(path);
    struct stat st {};
    if (!host || !lstatPath(*host, st)) return false;
    if (faultHook_ && faultHook_("attrib", *host)) return false;

    // Bits outside attr::Stored, such as those that merely describe the host entry, are dropped
    // here. When nothing is left the attribute is removed instead of being written as "0x0".
    const unsigned stored = value & attr::Stored;
    if (stored == 0) {
        // Nothing stored is already the wanted state, also where the host keeps no attributes.
        if (::lremovexattr(host->c_str(), AttributeName) != 0 && errno != ENODATA &&
            errno != ENOTSUP)
            return false;
    } else {
        const std::string text = storedText(stored);
        if (::lsetxattr(host->c_str(), AttributeName, text.data(), text.size(), 0) != 0)
            return false;
    }
    // attributesOf also reports ReadOnly for a missing owner write bit, so clearing the stored bit
    // alone would not make the file writable. Mode 0444 becomes 0644 here; setting ReadOnly does
    // not take a write bit away.
    if ((value & attr::ReadOnly) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        if (::chmod(host->c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return false;
    }
    return true;
}

bool FileSystem::exists(std::string_view path) const {
    const auto host = resolve(path);
    struct stat st {};
    return host && lstatPath(*host, st);
}

// Follows links, unlike exists: a link to a folder counts as one, while a dangling link exists but
// is no folder.
bool FileSystem::isFolder(std::string_view path) const {
    const auto host = resolve(path);
    struct stat st {};
    return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<Entry> FileSystem::listFolder(std::string_view folder, std::string_view pattern,
                                          unsigned switches) const {
    const auto host = resolve(folder);
    if (!host) return {};
    std::string path = host->native();
    // The separator lets names be appended directly. The buffer is later cut back to this length
    // for each entry instead of being built anew.
    if (path.empty() || path.back() != '/') path.push_back('/');
    Folder dir(path.c_str());
    if (!dir.isOpen()) return {};

    const std::size_t base = path.size();
    const std::string loweredPattern = text::toLower(pattern);
    struct Item {
        std::string key;
        Entry entry;
    };
    std::vector<Item> items;
    while (const char* name = dir.next()) {
        std::string key = text::toLower(name);
        if (!matchesLowered(key, loweredPattern)) continue;
        struct stat st {};
        // An entry may vanish between readdir and this call; it is then left out and the listing
        // goes on.
        if (::fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Leaves real folders out before their attributes are read. Links to folders pass here and
        // are sorted out by listedWith, once attributesOf has looked at their target.
        if (S_ISDIR(st.st_mode) && (switches & list::Folders) == 0) continue;
        path.resize(base);
        path.append(name);
        const unsigned attributes = attributesOf(st, name, path.c_str());
        if (!listedWith(attributes, switches)) continue;
        items.push_back({std::move(key), Entry{name, attributes}});
    }
    // Sorted by lower-cased name first, so case does not split the list; the exact name settles
    // ties and keeps the order the same from call to call.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.entry.name < b.entry.name;
    });

    std::vector<Entry> entries;
    entries.reserve(items.size() + 2);
    // These two are added whatever the pattern is, so a listing with folders has at least two
    // entries once the folder could be opened, even when nothing matched.
    if ((switches & list::Folders) != 0) {
        entries.push_back({".", attr::Directory});
        entries.push_back({"..", attr::Directory});
    }
    for (Item& item : items)
        entries.push_back(std::move(item.entry));
    return entries;
}

std::vector<Entry> FileSystem::listPattern(std::string_view patternPath, unsigned switches) const {
    const PatternPath split = splitPatternPath(patternPath);
    return listFolder(split.folder, split.pattern, switches);
}

namespace {
// Refuses missing entries, folders, links to folders and read-only files, and asks the hook last.
// For a link to a file, unlink removes the link and leaves its target.
bool deleteHostFile(const fs::path& host, const FileSystem::FaultHook& hook) {
    const auto attributes = hostAttributes(host);
    if (!attributes || (*attributes & (attr::Directory | attr::ReadOnly)) != 0) return false;
    if (hook && hook("delete", host)) return false;
    return ::unlink(host.c_str()) == 0;
}
} // namespace

// Copies content, mode, stored attributes and times into a temporary and renames it over the
// target at the end. Up to that rename an existing target stays as it was.
bool FileSystem::copyFile(std::string_view from, std::string_view to) {
    const auto source = resolve(from);
    const auto target = resolve(to);
    if (!source || !target) return false;
    struct stat sourceStat {};
    // stat follows a link, so the file behind it is what gets copied. Ruling out other kinds
    // before open matters because opening a pipe for reading can wait for a writer.
    if (::stat(source->c_str(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) return false;
    if (const auto existing = hostAttributes(*target);
        existing && (*existing & (attr::Directory | attr::ReadOnly)) != 0)
        return false;

    Descriptor input(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) return false;
    // The temporary goes into the target's own folder because rename does not work across file
    // systems.
    auto temporary = createTemporary(target->parent_path());
    if (!temporary) return false;
    if (!copyContent(input.get(), temporary->fd) ||
        ::fchmod(temporary->fd, sourceStat.st_mode & 07777) != 0) {
        discard(*temporary);
        return false;
    }
    copyStoredValue(*source, temporary->fd);
    // Set after the content, since writing would move the modification time again. A failure here
    // does not fail the copy.
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    ::futimens(temporary->fd, times);
    // Asked last, so that a refusal also exercises the clean-up of the finished copy.
    if (faultHook_ && faultHook_("copy", *target)) {
        discard(*temporary);
        return false;
    }
    return commit(*temporary, *target);
}

bool FileSystem::deleteFile(std::string_view path) {
    const auto host = resolve(path);
    return host && deleteHostFile(*host, faultHook_);
}

// Deletes the matches in listing order and stops at the first that fails; those before it stay
// deleted. No match at all also gives false.
bool FileSystem::deleteMatching(std::string_view patternPath) {
    const PatternPath split = splitPatternPath(patternPath);
    const auto folder = resolve(split.folder);
    if (!folder) return false;
    const std::vector<Entry> entries = listFolder(split.folder, split.pattern, list::FilesOnly);
    if (entries.empty()) return false;
    for (const Entry& entry : entries)
        if (!deleteHostFile(*folder / entry.name, faultHook_)) return false;
    return true;
}

// Creates the last component alone, so the parent must exist. The process's umask takes its bits
// off 0777.
bool FileSystem::makeFolder(std::string_view path) {
    const auto host = resolve(path);
    if (!host) return false;
    if (faultHook_ && faultHook_("mkdir", *host)) return false;
    return ::mkdir(host->c_str(), 0777) == 0;
}

bool FileSystem::removeFolder(std::string_view path) {
    const auto host = resolve(path);
    struct stat st {};
    // lstat does not follow links, so a link to a folder is refused here instead of being treated
    // as the folder.
    if (!host || !lstatPath(*host, st) || !S_ISDIR(st.st_mode)) return false;
    if (faultHook_ && faultHook_("rmdir", *host)) return false;
    return ::rmdir(host->c_str()) == 0;
}

// Opens a file for access at free offsets and creates it when missing. The result can be
// read-only: either the attributes say so or the host refuses writing, and writeAt on it then
// returns false.
std::optional<RandomFile> FileSystem::openRandom(std::string_view path) {
    const auto host = resolve(path);
    if (!host) return std::nullopt;
    const auto existing = hostAttributes(*host);
    if (existing && (*existing & attr::Directory) != 0) return std::nullopt;
    if (existing && (*existing & attr::ReadOnly) != 0) {
        const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        return RandomFile(fd, false, faultHook_, *host);
    }
    // The hook is asked just for a missing file, since opening an existing one creates nothing.
    if (!existing && faultHook_ && faultHook_("create", *host)) return std::nullopt;
    int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) return RandomFile(fd, true, faultHook_, *host);
    // An existing file on a medium that refuses writing can still be read.
    if (!existing) return std::nullopt;
    fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return RandomFile(fd, false, faultHook_, *host);
}

// Replaces the whole content through a temporary, so a failure before the rename leaves the old
// file as it was. The new file gets the stored bits passed in; those of the old file are not
// carried over.
bool FileSystem::replaceFile(std::string_view path, std::string_view bytes, unsigned attributes) {
    const auto host = resolve(path);
    if (!host) return false;
    struct stat st {};
    const bool existed = lstatPath(*host, st);
    if (existed) {
        const unsigned current = attributesOf(st, host->filename().native(), host->c_str());
        if ((current & (attr::Directory | attr::ReadOnly)) != 0) return false;
    }
    auto temporary = createTemporary(host->parent_path());
    if (!temporary) return false;
    // The old mode is carried over for regular files only. For a link, st describes the link
    // itself, whose mode is no guide for the new file; the rename then replaces the link, not its
    // target.
    if (!writeAll(temporary->fd, bytes.data(), bytes.size()) ||
        (existed && S_ISREG(st.st_mode) && ::fchmod(temporary->fd, st.st_mode & 07777) != 0)) {
        discard(*temporary);
        return false;
    }
    if (const unsigned stored = attributes & attr::Stored; stored != 0) {
        // The stored bits are a step of their own for the callers; the content goes in anyway.
        const std::string text = storedText(stored);
        ::fsetxattr(temporary->fd, AttributeName, text.data(), text.size(), 0);
    }
    if (faultHook_ && faultHook_("replace", *host)) {
        discard(*temporary);
        return false;
    }
    return commit(*temporary, *host);
}

// Lower-cases both sides, as matchesLowered requires, so "README.TXT" matches "*.txt".
bool matchesPattern(std::string_view name, std::string_view pattern) {
    return matchesLowered(text::toLower(name), text::toLower(pattern));
}

} // namespace platform::dosfs
