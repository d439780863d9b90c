#pragma once
// The drives the benchmarks walk, made once per process in a temporary prefix and removed at
// exit, and the minimal traversal every whole-drive walk is measured against.
//
// Three whole-drive shapes, each on a drive of its own:
// - Generated (d:): 5,000 folders of 50 empty files each (250,000 files), branching 9.
// - RealTree (e:): the folder and file names of a real system folder (KIV_BENCH_MIRROR, default
//   /usr) as folders and empty files: real names, real widths and depths.
// - Deep (f:): 20 chains of 100 nested folders of 20 files each, host paths of 1,100+ characters.
// Two large-folder shapes, for how long one folder keeps a window from its events:
// - Folder100k (h:), Folder18k (i:): 20 files in the root and one folder of 100,000 or 18,000.
// And GeneratedSmall (j:) and GeneratedLarge (k:), the generated shape with 1,000 and 10,000
// folders, to tell whether a walk's memory grows with the drive.

#include "bench/name_mirror.h"
#include "platform/dosfs/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv::bench {

enum class Shape {
    Generated,
    RealTree,
    Deep,
    Folder100k,
    Folder18k,
    GeneratedSmall,
    GeneratedLarge
};
// The whole-drive shapes.
inline constexpr Shape AllShapes[] = {Shape::Generated, Shape::RealTree, Shape::Deep};
inline constexpr Shape LargeFolderShapes[] = {Shape::Folder100k, Shape::Folder18k};
inline constexpr Shape EveryShape[] = {
    Shape::Generated, Shape::RealTree,       Shape::Deep,          Shape::Folder100k,
    Shape::Folder18k, Shape::GeneratedSmall, Shape::GeneratedLarge};

inline const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::Generated:
        return "generated";
    case Shape::RealTree:
        return "real-tree";
    case Shape::Deep:
        return "deep";
    case Shape::Folder100k:
        return "folder-100k";
    case Shape::Folder18k:
        return "folder-18k";
    case Shape::GeneratedSmall:
        return "generated-1k";
    case Shape::GeneratedLarge:
        return "generated-10k";
    }
    return "?";
}

inline char shapeLetter(Shape shape) {
    switch (shape) {
    case Shape::Generated:
        return 'd';
    case Shape::RealTree:
        return 'e';
    case Shape::Deep:
        return 'f';
    case Shape::Folder100k:
        return 'h';
    case Shape::Folder18k:
        return 'i';
    case Shape::GeneratedSmall:
        return 'j';
    case Shape::GeneratedLarge:
        return 'k';
    }
    return 'd';
}

// The shape a name names (shapeName), or null.
inline const Shape* shapeNamed(std::string_view name) {
    for (const Shape& shape : EveryShape)
        if (name == shapeName(shape)) return &shape;
    return nullptr;
}

constexpr int FolderCount = 5000;
constexpr int SmallFolderCount = 1000;
constexpr int LargeFolderCount = 10000;
constexpr int FilesPerFolder = 50;
constexpr int Branching = 9; // 1 + 9 + 81 + 729 + the rest at depth 4
constexpr int DeepChains = 20;
constexpr int DeepLevels = 100;
constexpr int DeepFiles = 20;
constexpr int LargeFolderRootFiles = 20;
// The large folder's name in the large-folder shapes' roots.
constexpr const char* LargeFolderName = "Large Folder";

struct TreeSize {
    long folders = 0;
    long files = 0;
};

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times work from a clean start: the host's writeback of what the run before wrote would
// otherwise slow whichever run happens to come next.
inline double timed(const std::function<void()>& work) {
    ::sync();
    const double start = now();
    work();
    return now() - start;
}

// --once: one run under an outside tracer (scripts/bench --strace). After sync it prints
// "ready <pid>" and waits for a line on standard input, times the run, prints "done: " + what +
// " in N ms" and waits for another line before it answers 0, so that the tracer, attached in
// between, counts exactly that run.
inline int tracedOnce(const std::function<void()>& run, const std::string& what) {
    ::sync();
    std::printf("ready %ld\n", static_cast<long>(::getpid()));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const double seconds = timed(run);
    std::printf("done: %s in %.0f ms\n", what.c_str(), seconds * 1e3);
    std::fflush(stdout);
    std::getline(std::cin, line);
    return 0;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

class BenchDrive {
public:
    // Drives d: to f: and h: to k: for the shapes and g: for other measurements.
    BenchDrive() {
        namespace stdfs = std::filesystem;
        std::string pattern = (stdfs::temp_directory_path() / "kiv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base_ = pattern;
        prefix_ = base_ / "prefix";
        if (!platform::dosfs::FileSystem::createPrefix(prefix_)) std::abort();
        for (char letter : std::string("defghijk")) {
            const std::string root = std::string("drive_").append(1, letter);
            stdfs::create_directories(prefix_ / root);
            stdfs::create_directory_symlink("../" + root, prefix_ / "dosdevices" /
                                                              std::string(1, letter).append(":"));
        }
        fs_ = std::make_unique<platform::dosfs::FileSystem>(prefix_);
    }
    ~BenchDrive() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    BenchDrive(const BenchDrive&) = delete;
    BenchDrive& operator=(const BenchDrive&) = delete;

    platform::dosfs::FileSystem& fs() { return *fs_; }
    // The temporary folder that holds the prefix, for what lives beside the drives.
    const std::filesystem::path& base() const { return base_; }
    const std::filesystem::path& prefix() const { return prefix_; }
    std::filesystem::path hostRoot(char letter) const {
        return prefix_ / std::string("drive_").append(1, letter);
    }
    std::filesystem::path hostRoot(Shape shape) const { return hostRoot(shapeLetter(shape)); }
    // The walks' start folder: "D:\".
    static std::string dosRoot(Shape shape) {
        return std::string(1, static_cast<char>(shapeLetter(shape) - 'a' + 'A')) + ":\\";
    }

    // The shape's tree, made on first use.
    platform::dosfs::FileSystem& tree(Shape shape) {
        TreeSize& size = sizes_[static_cast<int>(shape)];
        if (size.folders == 0) {
            const auto root = hostRoot(shape);
            switch (shape) {
            case Shape::Generated:
                size = buildGenerated(root, FolderCount);
                break;
            case Shape::GeneratedSmall:
                size = buildGenerated(root, SmallFolderCount);
                break;
            case Shape::GeneratedLarge:
                size = buildGenerated(root, LargeFolderCount);
                break;
            case Shape::Folder100k:
                size = buildLargeFolder(root, 100000);
                break;
            case Shape::Folder18k:
                size = buildLargeFolder(root, 18000);
                break;
            case Shape::RealTree:
                size = buildMirror(root, mirrorSource());
                break;
            case Shape::Deep:
                size = buildDeep(root);
                break;
            }
        }
        return *fs_;
    }
    TreeSize size(Shape shape) const { return sizes_[static_cast<int>(shape)]; }

    static std::filesystem::path mirrorSource() {
        const char* named = std::getenv("KIV_BENCH_MIRROR");
        return named != nullptr && *named != '\0' ? named : "/usr";
    }

    // A machine that has run before: c:\kiv.dat holds a name, so the main window does no first
    // run when it loads.
    void markStartedBefore() const {
        std::string record(100, '\0');
        record[0] = 8; // a text of one character
        record[2] = 1;
        record[4] = 'x';
        const int fd =
            ::open((hostRoot('c') / "kiv.dat").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0) return;
        if (::write(fd, record.data(), record.size()) < 0) std::abort();
        ::close(fd);
    }

    static void touch(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }

private:
    static TreeSize buildGenerated(const std::filesystem::path& root, int folderCount) {
        // Breadth first, so the tree is as shallow as the branching allows.
        std::deque<std::filesystem::path> open{root};
        TreeSize size{1, 0};
        while (!open.empty()) {
            const auto folder = open.front();
            open.pop_front();
            for (int f = 0; f < FilesPerFolder; ++f, ++size.files) {
                char name[32];
                std::snprintf(name, sizeof name, "file%02d.txt", f);
                touch(folder / name);
            }
            for (int c = 0; c < Branching && size.folders < folderCount; ++c, ++size.folders) {
                char name[32];
                std::snprintf(name, sizeof name, "Folder%d", c);
                std::filesystem::create_directory(folder / name);
                open.push_back(folder / name);
            }
        }
        return size;
    }

    // Folders as folders, everything else (files, links, devices) as an empty file of its name.
    static TreeSize buildMirror(const std::filesystem::path& root,
                                const std::filesystem::path& source) {
        const MirroredNames made = mirrorNames(root, source);
        return {1 + made.folders, made.files};
    }

    static TreeSize buildDeep(const std::filesystem::path& root) {
        TreeSize size{1, 0};
        for (int chain = 0; chain < DeepChains; ++chain) {
            std::filesystem::path folder = root;
            for (int level = 0; level < DeepLevels; ++level, ++size.folders) {
                char name[32];
                std::snprintf(name, sizeof name, "folder-%03d", level == 0 ? chain : level);
                folder /= name;
                std::filesystem::create_directory(folder);
                for (int f = 0; f < DeepFiles; ++f, ++size.files) {
                    std::snprintf(name, sizeof name, "file-%02d.txt", f);
                    touch(folder / name);
                }
            }
        }
        return size;
    }

    static TreeSize buildLargeFolder(const std::filesystem::path& root, int files) {
        char name[32];
        for (int f = 0; f < LargeFolderRootFiles; ++f) {
            std::snprintf(name, sizeof name, "readme-%02d.txt", f);
            touch(root / name);
        }
        const auto folder = root / LargeFolderName;
        std::filesystem::create_directory(folder);
        for (int f = 0; f < files; ++f) {
            std::snprintf(name, sizeof name, "Document %06d.TXT", f);
            touch(folder / name);
        }
        return {2, LargeFolderRootFiles + files};
    }

    std::filesystem::path base_;
    std::filesystem::path prefix_;
    TreeSize sizes_[std::size(EveryShape)];
    std::unique_ptr<platform::dosfs::FileSystem> fs_;
};

// The minimal walks below read folders in plain Linux calls: each folder opened from its
// parent's descriptor (openat), listed in large getdents64 requests.
namespace minimal {

inline constexpr std::size_t RecordLength = 100;
inline constexpr std::string_view SnapshotName = "kiv.dat";

// An open folder, closed when the last folder below it waiting to be opened no longer needs it.
struct OpenFolder {
    int fd;
    explicit OpenFolder(int descriptor) : fd(descriptor) {}
    ~OpenFolder() {
        if (fd >= 0) ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

// One folder's listing: the names of its files (their bytes in one arena) and its subfolders.
struct Listing {
    std::string arena;
    std::vector<std::pair<std::size_t, std::size_t>> files; // offset and length in arena
    std::vector<std::string> subfolders;
    bool hasSnapshot = false;
    std::string_view file(std::size_t i) const {
        return std::string_view(arena).substr(files[i].first, files[i].second);
    }
};

// Adds one entry of fd's listing: "." and ".." left out, and folders whose names start with a dot
// (hidden ones).
inline void addEntry(int fd, const dirent64& entry, Listing& listing) {
    const char* name = entry.d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    const std::string_view view(name);
    if (type == DT_DIR) {
        if (name[0] != '.') listing.subfolders.emplace_back(view);
    } else if (view == SnapshotName) {
        listing.hasSnapshot = true;
    } else {
        listing.files.emplace_back(listing.arena.size(), view.size());
        listing.arena.append(view);
    }
}

// Lists fd whole (see addEntry).
inline void list(int fd, Listing& listing) {
    alignas(8) static thread_local char buffer[1 << 16];
    listing.arena.clear();
    listing.files.clear();
    listing.subfolders.clear();
    listing.hasSnapshot = false;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            addEntry(fd, *entry, listing);
        }
    }
}

// Walks every folder below root, depth first, each folder opened from its parent's descriptor
// once its parent is done; visit(fd, listing) sees each.
template <class Visit> long walk(const std::filesystem::path& root, Visit&& visit) {
    struct Pending {
        std::shared_ptr<OpenFolder> parent;
        std::string name;
    };
    std::vector<Pending> pending;
    Listing listing;
    long folders = 0;
    auto enter = [&](int fd) {
        ++folders;
        auto folder = std::make_shared<OpenFolder>(fd);
        list(fd, listing);
        visit(fd, listing);
        for (auto& name : listing.subfolders)
            pending.push_back({folder, std::move(name)});
    };
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return 0;
    enter(rootFd);
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        const int fd = ::openat(next.parent->fd, next.name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        next.parent.reset();
        if (fd >= 0) enter(fd);
    }
    return folders;
}

// The names compared without regard to ASCII case, as a check must compare them.
inline unsigned char folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u | 0x20) : u;
}
struct FoldedHash {
    std::size_t operator()(std::string_view name) const {
        std::size_t h = 1469598103934665603u;
        for (char c : name)
            h = (h ^ folded(c)) * 1099511628211u;
        return h;
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (folded(a[i]) != folded(b[i])) return false;
        return true;
    }
};
// Each listed name, and whether a stored name matched it.
using NameSet = std::unordered_map<std::string_view, bool, FoldedHash, FoldedEqual>;

struct CheckCount {
    long folders = 0;
    long newFiles = 0;
    long deletedFiles = 0;
};

// Compares one listed folder (open as fd) with its kiv.dat, read whole (fstat, one read): the
// listed names in a hash set, each stored name looked up. With creating, a missing kiv.dat is
// created empty, as a check leaves it.
inline void checkFolder(int fd, const Listing& listing, NameSet& names, std::string& bytes,
                        CheckCount& count, bool creating) {
    names.clear();
    names.reserve(listing.files.size());
    for (std::size_t i = 0; i < listing.files.size(); ++i)
        names.emplace(listing.file(i), false);
    long matched = 0; // listed names a stored name matched (names equal but for case are one)
    const int file = !listing.hasSnapshot && creating
                         ? ::openat(fd, "kiv.dat", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)
                         : ::openat(fd, "kiv.dat", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file >= 0) {
        struct stat st {};
        if (::fstat(file, &st) == 0 && st.st_size > 0) {
            bytes.resize(static_cast<std::size_t>(st.st_size));
            const ssize_t got = ::read(file, bytes.data(), bytes.size());
            bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            for (std::size_t at = 0; at + RecordLength <= bytes.size(); at += RecordLength) {
                const auto length = static_cast<unsigned char>(bytes[at + 2]);
                if (bytes[at] != 8 || length == 0 || length > RecordLength - 4) break;
                const auto it = names.find(std::string_view(bytes).substr(at + 4, length));
                if (it == names.end())
                    ++count.deletedFiles;
                else if (!it->second) {
                    it->second = true;
                    ++matched;
                }
            }
        }
        ::close(file);
    }
    count.newFiles += static_cast<long>(names.size()) - matched;
}

} // namespace minimal

// The least work a drive check can do, in plain Linux calls: each folder opened from its parent
// (openat), listed (getdents64), its kiv.dat read whole and compared through a hash set of the
// listed names. No attribute read, no untouchable test, no result lines. With creating, a missing
// kiv.dat is created empty, as the check leaves it.
inline minimal::CheckCount minimalCheck(const std::filesystem::path& root, bool creating = false) {
    minimal::CheckCount count;
    minimal::NameSet names;
    std::string bytes;
    count.folders = minimal::walk(root, [&](int fd, const minimal::Listing& listing) {
        minimal::checkFolder(fd, listing, names, bytes, count, creating);
    });
    return count;
}

// The same for one folder alone: listed once, its kiv.dat read whole, the names compared.
inline minimal::CheckCount minimalCheckOneFolder(const std::filesystem::path& folder) {
    minimal::CheckCount count{1, 0, 0};
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return count;
    minimal::Listing listing;
    minimal::NameSet names;
    std::string bytes;
    minimal::list(fd, listing);
    minimal::checkFolder(fd, listing, names, bytes, count, false);
    ::close(fd);
    return count;
}

// The least work a whole-drive save can do, in plain Linux calls, on one thread: each folder
// opened from its parent (openat) and listed (getdents64); where it holds files, the new record
// file written beside the old one (openat, write, fsetxattr for its hidden and system bits,
// close) and renamed over it (renameat), so that no reader ever sees half a snapshot; where it
// holds none, the old one removed. No sorting, no attribute read, no untouchable test, no index.
// Answers the number of folders visited.
inline long minimalSave(const std::filesystem::path& root) {
    constexpr std::size_t RecordLength = minimal::RecordLength;
    std::string body;
    return minimal::walk(root, [&](int fd, const minimal::Listing& listing) {
        body.clear();
        for (std::size_t i = 0; i < listing.files.size(); ++i) {
            const std::string_view name = listing.file(i);
            if (name.size() > RecordLength - 4) continue;
            const std::size_t at = body.size();
            body.resize(at + RecordLength, '\0');
            body[at] = 8;
            body[at + 2] = static_cast<char>(name.size());
            std::memcpy(body.data() + at + 4, name.data(), name.size());
        }
        if (body.empty()) {
            if (listing.hasSnapshot) ::unlinkat(fd, "kiv.dat", 0);
            return;
        }
        const int file = ::openat(fd, "kiv.dat.new",
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (file < 0) return;
        if (::write(file, body.data(), body.size()) < 0) std::perror("minimal save");
        ::fsetxattr(file, "user.DOSATTRIB", "0x6", 3, 0);
        ::close(file);
        ::renameat(fd, "kiv.dat.new", fd, "kiv.dat");
    });
}

} // namespace kiv::bench
