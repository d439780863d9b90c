// The prefix folder and its drive table: dosdevices/x: links to the drives' root folders.

#include "platform/dosfs/host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

namespace host {

namespace {
// A path such as "/a/b/" has an empty file name, and its parent path is "/a/b". The host root "/"
// has no relative part and is left alone.
fs::path withoutTrailingSeparator(fs::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The root folder of the drive whose link is dosdevices/name, if that entry is a link.
// Asked several times a command: the paths are put together as text (dosdevices ends in its own
// name, so a separator always goes between), which costs a fraction of composing them as paths.
std::optional<fs::path> linkedRoot(const fs::path& dosdevices, const std::string& name) {
    const std::string link = dosdevices.native() + '/' + name;
    char target[PATH_MAX];
    // readlink fails on anything that is not a link, so no lstat is needed first.
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0) return std::nullopt;
    const std::string_view read(target, static_cast<std::size_t>(size));
    const fs::path root(read.front() == '/' ? std::string(read)
                                            : dosdevices.native() + '/' + std::string(read));
    return withoutTrailingSeparator(root.lexically_normal());
}
} // namespace

// Gives one entry for each letter, sorted by letter. Callers rely on that order, as dosFormOf does
// when two letters share a root.
std::vector<DriveRoot> driveRoots(const fs::path& prefix) {
    const fs::path dosdevices = prefix / "dosdevices";
    struct Found {
        DriveRoot drive;
        bool upper;
    };
    std::vector<Found> found;
    Descriptor folder(::open(dosdevices.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DirectoryReader reader(folder.get(), false);
    const char* name = nullptr;
    unsigned char type = 0;
    while (reader.next(name, type)) {
        // Some file systems do not report an entry's type. Those entries are let through, and the
        // readlink in linkedRoot decides.
        if (!isDriveName(name) || (type != DT_LNK && type != DT_UNKNOWN)) continue;
        if (auto root = linkedRoot(dosdevices, name))
            found.push_back(
                {{lowerLetter(name[0]), std::move(*root)}, name[0] != lowerLetter(name[0])});
    }
    // "c:" and "C:" side by side name one drive: the lower-case link is the drive, as in
    // driveRoot(), whatever order the folder lists them in.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Sorting by letter brings the two spellings of a drive together, and false sorts before
        // true, so "c:" comes before "C:". The loop below then keeps the first of each letter.
        if (a.drive.letter != b.drive.letter) return a.drive.letter < b.drive.letter;
        return a.upper < b.upper;
    });
    std::vector<DriveRoot> roots;
    for (Found& f : found)
        if (roots.empty() || roots.back().letter != f.drive.letter)
            roots.push_back(std::move(f.drive));
    return roots;
}

// Looks up at most two links without reading the folder. The upper-case link is tried only when
// the lower-case one gives no root.
std::optional<fs::path> driveRoot(const fs::path& prefix, char letter) {
    const fs::path dosdevices = prefix / "dosdevices";
    if (auto root = linkedRoot(dosdevices, std::string{lowerLetter(letter), ':'})) return root;
    return linkedRoot(dosdevices, std::string{upperLetter(letter), ':'});
}

// The label is the first line of the file, looked for in the first 512 bytes. A missing,
// unreadable or empty file gives no label.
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
    // Without a line end find_first_of returns npos, and substr then takes the whole text.
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

// Gives the path of the folder open as fd, or the empty text when it cannot be told. The folder
// text is used only when /proc gives no answer.
std::string realFolderPath(int fd, const std::string& folder) {
    // The kernel's own name of the open folder: no path text can mislead it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(self.c_str(), target.data(), target.size());
    // readlink cuts a long target off without an error, so a result that fills the whole buffer
    // may be incomplete and is not used.
    if (size > 0 && static_cast<std::size_t>(size) < target.size() && target.front() == '/') {
        target.resize(static_cast<std::size_t>(size));
        // A folder removed meanwhile lies nowhere.
        if (target.ends_with(" (deleted)")) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return {};
        }
        return target;
    }
    // Without /proc: the real path of the text it was opened by, if that still is this folder.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string path(real);
    std::free(real);
    struct stat byPath {};
    struct stat opened {};
    // The text may by now lead to another folder. Equal device and inode numbers show that it
    // still names the one that is open.
    if (::stat(path.c_str(), &byPath) != 0 || ::fstat(fd, &opened) != 0 ||
        byPath.st_dev != opened.st_dev || byPath.st_ino != opened.st_ino)
        return {};
    return path;
}

fs::path realPath(const fs::path& path) {
    if (path.empty()) return {};
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    fs::path result(real);
    std::free(real);
    return result;
}

fs::path realPathOfExisting(const fs::path& path) {
    // A part that is missing ends what can be followed; any other failure ends the answer.
    const auto missing = [] { return errno == ENOENT || errno == ENOTDIR; };
    if (path.empty()) return {};
    if (fs::path real = realPath(path); !real.empty()) return real;
    if (!missing()) return {};
    struct stat st {};
    fs::path existing;
    auto part = path.begin();
    for (; part != path.end(); ++part) {
        fs::path longer = existing / *part;
        if (::stat(longer.c_str(), &st) != 0) {
            if (!missing()) return {};
            break;
        }
        existing = std::move(longer);
    }
    fs::path result;
    if (!existing.empty()) {
        result = realPath(existing);
        if (result.empty()) return {};
    }
    for (; part != path.end(); ++part)
        result /= *part;
    return result.lexically_normal();
}

} // namespace host

namespace {
bool isFolder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes folder and every folder above it that is missing; false when one cannot be made or a part
// exists and is no folder.
bool makeFolders(const fs::path& folder) {
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        struct stat st {};
        if (::stat(made.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return false;
        }
        if (::mkdir(made.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(made))) return false;
    }
    return true;
}

// Removes the entry name of the folder at and, when it is a folder (never one a link leads to),
// all it holds, as far as it can.
void removeTree(int at, const char* name) {
    if (::unlinkat(at, name, 0) == 0 || errno == ENOENT) return;
    {
        const host::Descriptor folder(
            ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) return;
        std::vector<std::string> names;
        host::DirectoryReader reader(folder.get(), false);
        const char* entry = nullptr;
        unsigned char type = 0;
        while (reader.next(entry, type))
            names.emplace_back(entry);
        for (const std::string& held : names)
            removeTree(folder.get(), held.c_str());
    }
    ::unlinkat(at, name, AT_REMOVEDIR);
}

// A file that is already there counts as success and keeps its contents, since O_EXCL refuses to
// open it. That lets createPrefix run again over a partly laid out prefix.
bool writeNewFile(const fs::path& path, std::string_view bytes) {
    host::Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) return errno == EEXIST;
    return host::writeAll(fd.get(), bytes.data(), bytes.size());
}
} // namespace

std::string Drive::text() const {
    std::string text{letter, ':'};
    if (!label.empty()) text += " [" + label + "]";
    return text;
}

FileSystem::FileSystem(fs::path prefix)
    : prefix_(std::move(prefix)), bounds_(std::make_shared<const host::DriveBounds>(prefix_)) {}

void FileSystem::setFaultHook(FaultHook hook) {
    // An empty hook is stored as a null pointer, so passing one switches the hook off.
    faultHook_ = hook ? std::make_shared<const FaultHook>(std::move(hook)) : nullptr;
}

fs::path FileSystem::defaultPrefix() {
    if (const char* named = std::getenv("KIV_PREFIX"); named != nullptr && *named != '\0')
        return *named == '/' ? fs::path(named) : fs::path();
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return fs::path(data) / "kiv";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return fs::path(home) / ".local" / "share" / "kiv";
}

std::string FileSystem::prefixRefusal() {
    const char* named = std::getenv("KIV_PREFIX");
    if (named == nullptr || *named == '\0' || *named == '/') return {};
    return "KIV_PREFIX must name the drives folder by an absolute path (one starting with '/'), "
           "not '" +
           std::string(named) + "'";
}

bool FileSystem::createPrefix(const fs::path& prefix) {
    // A relative prefix would be another folder from each working directory.
    if (!prefix.is_absolute()) return false;
    const fs::path dosdevices = prefix / "dosdevices";
    if (isFolder(dosdevices)) return true;

    const fs::path c = prefix / "drive_c";
    for (const fs::path& folder :
         {c / "windows" / "system", c / "windows" / "recent", c / "recycled"})
        if (!makeFolders(folder)) return false;
    if (!writeNewFile(c / "autoexec.bat", "@echo off\r\n") ||
        !writeNewFile(c / "config.sys", "files=30\r\n"))
        return false;

    // The drive table comes last and whole, so a prefix cut short is laid out again next time.
    const std::string building = std::string(host::TemporaryPrefix) + "dosdevices";
    const host::Descriptor folder(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return false;
    removeTree(folder.get(), building.c_str());
    if (::mkdirat(folder.get(), building.c_str(), 0777) != 0 &&
        !(errno == EEXIST && isFolder(prefix / building)))
        return false;
    if (::symlinkat("../drive_c", folder.get(), (building + "/c:").c_str()) != 0 ||
        ::renameat(folder.get(), building.c_str(), folder.get(), "dosdevices") != 0) {
        removeTree(folder.get(), building.c_str());
        return false;
    }
    return true;
}

std::vector<Drive> FileSystem::drives() const {
    std::vector<Drive> drives;
    for (host::DriveRoot& root : host::driveRoots(prefix_)) {
        Drive drive;
        drive.letter = root.letter;
        drive.label = host::readLabel(root.root);
        // The root is moved only after readLabel has used it.
        drive.root = std::move(root.root);
        drives.push_back(std::move(drive));
    }
    return drives;
}

FileSystem::Place FileSystem::placeOf(std::string_view dosPath) const {
    const auto host = resolve(dosPath);
    if (!host) return Place::OutsideDrives;
    const fs::path target = host::realPathOfExisting(*host);
    if (target.empty()) return Place::OutsideDrives;
    Place place = Place::OutsideDrives;
    for (const host::DriveRoot& drive : host::driveRoots(prefix_)) {
        const fs::path root = host::realPathOfExisting(drive.root);
        if (root.empty()) continue;
        const fs::path relative = target.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..") continue;
        // A root inside another drive's folder is still a root.
        if (relative == ".") return Place::DriveRoot;
        place = Place::OnDrive;
    }
    return place;
}

} // namespace platform::dosfs

namespace platform::dosfs {

bool FileSystem::addDrive(char letter, const fs::path& hostFolder, std::string_view label) {
    if (!host::isDriveName(std::string{letter, ':'})) return false;
    const char lower = host::lowerLetter(letter);
    const fs::path dosdevices = prefix_ / "dosdevices";
    struct stat st {};
    for (const char spelling : {lower, host::upperLetter(letter)})
        if (::lstat((dosdevices / std::string{spelling, ':'}).c_str(), &st) == 0) return false;
    // The link names the folder from the root, whatever the working directory.
    fs::path folder = hostFolder;
    if (folder.empty()) return false;
    if (folder.is_relative()) {
        std::string cwd(PATH_MAX, '\0');
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) return false;
        cwd.resize(std::strlen(cwd.c_str()));
        folder = fs::path(cwd) / hostFolder;
    }
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (::symlink(folder.c_str(), (dosdevices / std::string{lower, ':'}).c_str()) != 0)
        return false;
    if (label.empty()) return true;
    // The label is the new drive's own file: written through the drive as any change there.
    return replaceFile(std::string{lower, ':', '\\'} + ".windows-label", std::string(label) + "\n",
                       attr::Normal);
}

} // namespace platform::dosfs
