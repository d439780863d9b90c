#pragma once
// The drives the benchmarks walk, made once per process in a temporary prefix and removed at
// exit, and the minimal traversal every whole-drive walk is measured against.
//
// Three shapes, each on a drive of its own:
// - Generated (d:): 5,000 folders of 50 empty files each (250,000 files), branching 9.
// - RealTree (e:): the folder and file names of a real system folder (KIV_BENCH_MIRROR, default
//   /usr) as folders and empty files: real names, real widths and depths.
// - Deep (f:): 20 chains of 100 nested folders of 20 files each, host paths of 1,100+ characters.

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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::bench {

enum class Shape { Generated, RealTree, Deep };
inline constexpr Shape AllShapes[] = {Shape::Generated, Shape::RealTree, Shape::Deep};

inline const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::Generated:
        return "generated";
    case Shape::RealTree:
        return "real-tree";
    case Shape::Deep:
        return "deep";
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
    }
    return 'd';
}

constexpr int FolderCount = 5000;
constexpr int FilesPerFolder = 50;
constexpr int Branching = 9; // 1 + 9 + 81 + 729 + the rest at depth 4
constexpr int DeepChains = 20;
constexpr int DeepLevels = 100;
constexpr int DeepFiles = 20;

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

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

class BenchDrive {
public:
    // Drives d:, e:, f: for the shapes and g: for other measurements.
    BenchDrive() {
        namespace stdfs = std::filesystem;
        std::string pattern = (stdfs::temp_directory_path() / "kiv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base_ = pattern;
        prefix_ = base_ / "prefix";
        if (!platform::dosfs::FileSystem::createPrefix(prefix_)) std::abort();
        for (char letter : std::string("defg")) {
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
                size = buildGenerated(root);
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
    static TreeSize buildGenerated(const std::filesystem::path& root) {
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
            for (int c = 0; c < Branching && size.folders < FolderCount; ++c, ++size.folders) {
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
        namespace stdfs = std::filesystem;
        TreeSize size{1, 0};
        std::error_code ec;
        auto it = stdfs::recursive_directory_iterator(
            source, stdfs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
            const stdfs::path target = root / stdfs::relative(it->path(), source, ec);
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                stdfs::create_directory(target, ec);
                ++size.folders;
            } else {
                touch(target);
                ++size.files;
            }
        }
        return size;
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

    std::filesystem::path base_;
    std::filesystem::path prefix_;
    TreeSize sizes_[3];
    std::unique_ptr<platform::dosfs::FileSystem> fs_;
};

// The least work a whole-drive save can do, in plain POSIX calls: read each folder (opendir,
// readdir), read the attribute store of each subfolder by path to tell a plain folder, and
// write one record file per folder that holds files (open, write, fsetxattr, close). No sorting,
// no untouchable test, no index, no atomic replace. Answers the number of folders visited.
inline long minimalSave(const std::filesystem::path& root) {
    constexpr std::size_t RecordLength = 100;
    std::vector<std::string> pending{root.native()};
    std::vector<std::string> subfolders;
    std::string body;
    long folders = 0;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        ++folders;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        body.clear();
        subfolders.clear();
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_DIR) {
                if (!name.starts_with('.')) subfolders.emplace_back(name);
            } else if (name != "kiv.dat" && name.size() <= RecordLength - 4) {
                const std::size_t at = body.size();
                body.resize(at + RecordLength, '\0');
                body[at] = 8;
                body[at + 2] = static_cast<char>(name.size());
                std::memcpy(body.data() + at + 4, name.data(), name.size());
            }
        }
        ::closedir(dir);
        for (const auto& name : subfolders) {
            std::string child = folder + "/" + name;
            char value[64];
            // A plain folder has no stored bits (or stores 0).
            const ssize_t got = ::getxattr(child.c_str(), "user.DOSATTRIB", value, sizeof value);
            if (got < 0 || std::string_view(value, static_cast<std::size_t>(got)) == "0x0")
                pending.push_back(std::move(child));
        }
        if (body.empty()) continue;
        const std::string snapshot = folder + "/kiv.dat";
        const int fd =
            ::open(snapshot.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) continue;
        if (::write(fd, body.data(), body.size()) < 0) std::perror("minimal traversal");
        ::fsetxattr(fd, "user.DOSATTRIB", "0x6", 3, 0);
        ::close(fd);
    }
    return folders;
}

} // namespace kiv::bench
