// DOS paths: taken apart onto a drive's root (or the host root for "\\?\unix\"), "." and ".."
// folded, each component looked up as written and then by the name comparison.

#include "platform/dosfs/host.h"

#include "platform/text/cp1252.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

namespace host {

namespace {
// Adds to whatever parts already holds, so a later call's ".." can remove a component an earlier
// call put there: with x and y from the current directory, "..\a" leaves x and a. Empty components
// are dropped, so doubled or trailing separators change nothing.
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

Located onDrive(fs::path root, char letter) {
    return Located{std::move(root), {}, lowerLetter(letter)};
}
} // namespace

// The drive with the longest root holding the path wins: with c at /p/c and d at /p/c/games,
// /p/c/games/x becomes "D:\x", not "C:\games\x". real must already have its links resolved,
// because it is compared as text with resolved roots. A path under no drive gets the UnixRoot
// form.
std::string dosFormOf(const fs::path& prefix, const std::string& real) {
    char bestLetter = 0;
    std::size_t bestLength = 0;
    for (const DriveRoot& drive : driveRoots(prefix)) {
        const std::string root = realPath(drive.root).native();
        if (root.empty()) continue;
        // A root holds the path only at a component boundary: /p/c holds /p/c/x but not /p/cd. The
        // root "/" ends in its own slash, so the character after it needs no test.
        const bool holds =
            real.starts_with(root) &&
            (real.size() == root.size() || root.back() == '/' || real[root.size()] == '/');
        if (holds && (bestLetter == 0 || root.size() > bestLength)) {
            bestLetter = drive.letter;
            bestLength = root.size();
        }
    }
    std::string rest = bestLetter != 0 ? real.substr(bestLength) : real;
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (bestLetter == 0) return std::string(UnixRoot) + rest;
    return std::string{upperLetter(bestLetter), ':', '\\'} + rest;
}

// getcwd gives an absolute path without links, which is the form dosFormOf compares. An empty
// result means the directory could not be read.
std::string currentDos(const fs::path& prefix) {
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
    cwd.resize(std::strlen(cwd.c_str()));
    return dosFormOf(prefix, cwd);
}

// Only splits the text and picks the root; whether the components exist is left to resolveLocated.
// Gives nothing for an empty text, a drive without a root, or a relative path when the current
// directory is unknown.
std::optional<Located> locate(const fs::path& prefix, std::string_view dos) {
    if (dos.empty()) return std::nullopt;
    if (startsWithUnixRoot(dos)) {
        Located located{"/", {}, 0};
        appendComponents(dos.substr(8), located.parts);
        return located;
    }
    // Other texts with two leading separators, such as "\\server\share", are refused. This has to
    // follow the UnixRoot test, since that form starts with two separators as well.
    if (dos.size() >= 2 && isSeparator(dos[0]) && isSeparator(dos[1])) return std::nullopt;
    if (isDriveName(dos.substr(0, 2))) {
        auto root = driveRoot(prefix, dos[0]);
        if (!root) return std::nullopt;
        Located located = onDrive(std::move(*root), dos[0]);
        const std::string_view body = dos.substr(2);
        if (body.empty() || !isSeparator(body.front())) {
            // "c:name" is relative to the current directory when that is on the same drive.
            const std::string cwd = currentDos(prefix);
            // A current directory in UnixRoot form has no colon in second place and so fails this
            // test; the name then counts from the drive's root, as it does when another drive is
            // current.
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
            Located located{"/", {}, 0};
            appendComponents(dos, located.parts);
            return located;
        }
        auto root = driveRoot(prefix, cwd[0]);
        if (!root) return std::nullopt;
        Located located = onDrive(std::move(*root), cwd[0]);
        appendComponents(dos, located.parts);
        return located;
    }
    // The joined text starts with a drive and a separator or with UnixRoot, so the second call
    // ends in an earlier branch and cannot recurse again. At a drive's root the join doubles the
    // backslash ("C:\\a"), which appendComponents ignores.
    std::string joined = cwd;
    joined.push_back('\\');
    joined.append(dos);
    return locate(prefix, joined);
}

// Among several entries that match, the smallest in byte order is taken, so the answer does not
// depend on the order in which the folder lists them.
std::optional<std::string> findByName(int fd, bool rewind, std::string_view name) {
    DirectoryReader reader(fd, rewind);
    std::optional<std::string> best;
    const char* entry = nullptr;
    unsigned char type = 0;
    while (reader.next(entry, type)) {
        if (isTemporaryName(entry)) continue;
        if (text::sameName(entry, name) && (!best || std::string_view(entry) < *best)) best = entry;
    }
    return best;
}

// spelled must come in empty: the walk below appends to it, while the shortcut overwrites it.
fs::path resolveLocated(const Located& located, std::vector<std::string>* spelled, bool* allExist) {
    fs::path full = located.root;
    for (const std::string& part : located.parts)
        full /= part;
    struct stat st {};
    // One lstat settles a path spelled exactly as on disk, without listing folders. With no parts
    // the root is returned unasked, so allExist says nothing about the root itself.
    if (located.parts.empty() || ::lstat(full.c_str(), &st) == 0) {
        if (spelled != nullptr) *spelled = located.parts;
        if (allExist != nullptr) *allExist = true;
        return full;
    }

    fs::path current = located.root;
    std::size_t i = 0;
    for (; i < located.parts.size(); ++i) {
        fs::path next = current / located.parts[i];
        // The exact spelling wins over other matches at each level, and the folder is listed only
        // when it is absent. lstat lets a dangling link count as existing.
        if (::lstat(next.c_str(), &st) == 0) {
            current = std::move(next);
            if (spelled != nullptr) spelled->push_back(located.parts[i]);
            continue;
        }
        Descriptor folder(::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const auto found = findByName(folder.get(), false, located.parts[i]);
        if (!found) break;
        current /= *found;
        if (spelled != nullptr) spelled->push_back(*found);
    }
    // i stops at the first component not found. For Games, new, a with only "games" on disk it
    // stops at 1, allExist is false and the result is games/new/a under the root.
    if (allExist != nullptr) *allExist = i == located.parts.size();
    // What does not exist is kept as written, so that it is created that way.
    for (; i < located.parts.size(); ++i) {
        current /= located.parts[i];
        if (spelled != nullptr) spelled->push_back(located.parts[i]);
    }
    return current;
}

// The separator stays with the folder: "C:\*.txt" splits into "C:\" and "*.txt", because "C:"
// alone would mean the current directory of that drive. "c:*.txt" gives "c:" for that very reason,
// and a bare pattern gets ".".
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

} // namespace host

bool isOneName(std::string_view name) {
    return host::isBareName(name);
}

// Judges the text only, and every name must be closed by a backslash: "C:\" and "C:\a\" pass,
// "C:\a" does not.
bool isDriveFolderPath(std::string_view path) {
    if (path.size() < 3 || !host::isDriveName(path.substr(0, 2)) || path[2] != '\\') return false;
    std::size_t at = 3;
    while (at < path.size()) {
        const std::size_t end = path.find('\\', at);
        if (end == std::string_view::npos || !isOneName(path.substr(at, end - at))) return false;
        at = end + 1;
    }
    return true;
}

// stat follows links, so a link and its target have the same identity.
std::optional<FileId> FileSystem::identity(std::string_view path) const {
    const auto host = resolve(path);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// True as soon as some component matches two entries of its folder, even if one is spelled exactly
// as asked and resolve would take it without hesitation.
bool FileSystem::isAmbiguous(std::string_view path) const {
    const auto located = host::locate(prefix_, path);
    if (!located) return false;
    fs::path current = located->root;
    for (const std::string& part : located->parts) {
        host::Descriptor folder(::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        host::DirectoryReader reader(folder.get(), false);
        const char* entry = nullptr;
        unsigned char type = 0;
        std::optional<std::string> first;
        while (reader.next(entry, type)) {
            if (host::isTemporaryName(entry) || !text::sameName(entry, part)) continue;
            if (first) return true;
            first = entry;
        }
        if (!first) return false; // what does not exist names nothing twice
        // Only one entry matched here, so going down through it leaves no other branch unexamined.
        current /= *first;
    }
    return false;
}

// A path returned here need not exist; missing components stay as written, so it can serve for
// creating them.
std::optional<fs::path> FileSystem::resolve(std::string_view dosPath) const {
    const auto located = host::locate(prefix_, dosPath);
    if (!located) return std::nullopt;
    return host::resolveLocated(*located);
}

// Gives the spelling found on disk, with an upper-case drive letter and no trailing backslash
// except at a root: "c:\GAMES\" becomes "C:\games" if the folder is stored as games.
std::string FileSystem::canonicalFolder(std::string_view dosPath) const {
    const auto located = host::locate(prefix_, dosPath);
    // The lists show folders on drives only.
    if (!located || located->drive == 0) return {};
    // Host names may contain these characters, so a folder really named with one would otherwise
    // be accepted.
    for (const std::string& part : located->parts)
        if (part.find_first_of("*?") != std::string::npos) return {};
    std::vector<std::string> spelled;
    bool allExist = false;
    const fs::path host = host::resolveLocated(*located, &spelled, &allExist);
    struct stat st {};
    // The walk counts links as existing without following them; stat turns away those that dangle
    // or lead to something other than a folder.
    if (!allExist || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::string folder{host::upperLetter(located->drive), ':', '\\'};
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        if (i > 0) folder.push_back('\\');
        folder += spelled[i];
    }
    return folder;
}

// Empty when the host path does not exist, since it cannot be resolved then, and when it lies on
// no drive.
std::string FileSystem::dosPathOf(const fs::path& hostPath) const {
    const fs::path real = host::realPath(hostPath);
    if (real.empty()) return {};
    const std::string dos = host::dosFormOf(prefix_, real.native());
    return dos.starts_with(host::UnixRoot) ? std::string() : dos;
}

std::string FileSystem::currentDirectory() const {
    return host::currentDos(prefix_);
}

// Changes the working directory of the whole process, which currentDos reads back, so relative
// paths in every FileSystem object follow it.
bool FileSystem::setCurrentDirectory(std::string_view dosPath) {
    const auto host = resolve(dosPath);
    return host && ::chdir(host->c_str()) == 0;
}

} // namespace platform::dosfs
