#pragma once
// The generated drive the benchmarks walk: a prefix in a temporary folder whose drive d: holds
// 5,000 folders of 50 empty files each (250,000 files), made once per process, removed at exit.

#include "platform/dosfs/filesystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace kiv::bench {

constexpr int FolderCount = 5000;
constexpr int FilesPerFolder = 50;
constexpr int Branching = 9; // 1 + 9 + 81 + 729 + the rest at depth 4

class BenchDrive {
public:
    // extraDrives: further empty drives (letters after d) for other measurements.
    explicit BenchDrive(std::string_view extraDrives = {}) {
        namespace stdfs = std::filesystem;
        std::string pattern = (stdfs::temp_directory_path() / "kiv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base_ = pattern;
        prefix_ = base_ / "prefix";
        if (!platform::dosfs::FileSystem::createPrefix(prefix_)) std::abort();
        std::string letters = "d";
        letters += extraDrives;
        for (char letter : letters) {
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
    // The walked tree on d:, generated on first use.
    platform::dosfs::FileSystem& tree() {
        if (!treeBuilt_) buildTree(hostRoot('d'));
        treeBuilt_ = true;
        return *fs_;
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
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) ::close(fd);
    }

private:
    static void buildTree(const std::filesystem::path& root) {
        // Breadth first, so the tree is as shallow as the branching allows.
        std::deque<std::filesystem::path> open{root};
        int folders = 1;
        while (!open.empty()) {
            const auto folder = open.front();
            open.pop_front();
            for (int f = 0; f < FilesPerFolder; ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "file%02d.txt", f);
                touch(folder / name);
            }
            for (int c = 0; c < Branching && folders < FolderCount; ++c, ++folders) {
                char name[32];
                std::snprintf(name, sizeof name, "Folder%d", c);
                std::filesystem::create_directory(folder / name);
                open.push_back(folder / name);
            }
        }
    }

    std::filesystem::path base_;
    std::filesystem::path prefix_;
    bool treeBuilt_ = false;
    std::unique_ptr<platform::dosfs::FileSystem> fs_;
};

} // namespace kiv::bench
