// Every walk reaches the same folders: one deeper than the host's path limit through its parent's
// open folder, and none whose name a DOS path would read as two.

#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kiv::snapshot::WalkEnd;
using kiv::snapshot::WalkMode;
using kiv::snapshot::WalkSlot;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";
const std::string Level = "a-folder-with-a-rather-long-name";
constexpr int Depth = 300; // well past PATH_MAX

// The open folder Depth levels below root, made or opened level by level (its path is too long
// for the host to take whole).
int deepest(const fs::path& root, bool make) {
    // The caller owns the descriptor that comes back and must close it; a level that fails to open
    // ends the loop and gives -1.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < Depth && fd >= 0; ++level) {
        // The result is ignored: a folder that exists already does no harm, and a real failure
        // shows in the openat that follows.
        if (make) ::mkdirat(fd, Level.c_str(), 0755);
        // Each level is named relative to its open parent, so the host is handed 32 characters at
        // a time instead of the whole path.
        const int next = ::openat(fd, Level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

bool holds(int folder, const char* name) {
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

TEST(WalkReach, AFolderBeyondThePathLimitIsSavedCheckedAndCleared) {
    TempPrefix prefix;
    const fs::path d = prefix.addDrive('d');
    int bottom = deepest(d, true);
    ASSERT_GE(bottom, 0);
    ::close(::openat(bottom, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // 300 levels of 32 characters and a separator make 9900 bytes before the root is counted,
    // against 4096 on Linux; without this check the test could pass on an ordinary path.
    ASSERT_GT(d.string().size() + Depth * (Level.size() + 1), std::size_t{PATH_MAX});

    WalkSlot walks;
    ASSERT_EQ(kiv::testing::walk(prefix.fs(), walks, WinDir, "d:\\", WalkMode::Save),
              WalkEnd::Done);
    // Looked up through the descriptor, since the full path is too long for the host.
    EXPECT_TRUE(holds(bottom, "kiv.dat"));

    ::close(::openat(bottom, "g.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    std::vector<kiv::snapshot::FolderReport> changed;
    kiv::testing::walk(prefix.fs(), walks, WinDir, "d:\\", WalkMode::Check,
                       kiv::testing::Sink([&](kiv::snapshot::FolderReport& r) {
                           // g.txt was made after the save, so only the bottom folder should
                           // differ; returning true lets the walk go on past every report.
                           if (!r.newFiles.empty() || !r.deletedFiles.empty()) changed.push_back(r);
                           return true;
                       }));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].newFiles, Names{"g.txt"});
    EXPECT_EQ(std::count(changed[0].folder.begin(), changed[0].folder.end(), '\\'), Depth + 1);

    ASSERT_EQ(kiv::testing::walk(prefix.fs(), walks, WinDir, "d:\\", WalkMode::Delete),
              WalkEnd::Done);
    EXPECT_FALSE(holds(bottom, "kiv.dat"));
    ::close(bottom);
}

TEST(WalkReach, AFolderWhoseNameHoldsABackslashIsNotEntered) {
    TempPrefix prefix;
    const fs::path d = prefix.addDrive('d');
    TempPrefix::writeHostFile(d / "x" / "a" / "b" / "real.txt");
    // To the host a\b is a single name, but as a DOS path it would read d:\x\a\b\, the same as the
    // nested folder above.
    TempPrefix::writeHostFile(d / "x" / "a\\b" / "twin.txt");

    WalkSlot walks;
    kiv::testing::walk(prefix.fs(), walks, WinDir, "d:\\", WalkMode::Save);
    EXPECT_TRUE(fs::exists(d / "x" / "a" / "b" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(d / "x" / "a\\b" / "kiv.dat"));
    EXPECT_EQ(
        kiv::testing::decoded(TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat"), 128),
        (Names{"d:\\", "d:\\x\\", "d:\\x\\a\\", "d:\\x\\a\\b\\"}));

    Names folders;
    kiv::testing::walk(prefix.fs(), walks, WinDir, "d:\\", WalkMode::Check,
                       kiv::testing::Sink([&](kiv::snapshot::FolderReport& r) {
                           folders.push_back(r.folder);
                           return true;
                       }));
    EXPECT_EQ(folders, (Names{"d:\\", "d:\\x\\", "d:\\x\\a\\", "d:\\x\\a\\b\\"}));
}

} // namespace
