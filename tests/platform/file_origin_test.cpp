// A file's origin is kept with that very file: never through a link, never off the drives.

#include "platform/dosfs/filesystem.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/xattr.h>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;

bool hasOrigin(const fs::path& host) {
    return ::lgetxattr(host.c_str(), "user.origin", nullptr, 0) >= 0;
}

TEST(FileOrigin, IsKeptWithTheFileAndReadBack) {
    TempPrefix prefix;
    TempPrefix::writeHostFile(prefix.driveC() / "Bin" / "A.txt", "a");
    EXPECT_EQ(prefix.fs().origin("c:\\bin\\a.txt"), std::nullopt);
    ASSERT_TRUE(prefix.fs().setOrigin("c:\\bin\\a.txt", "c:\\games\\a.txt"));
    EXPECT_EQ(prefix.fs().origin("C:\\BIN\\A.TXT"), "c:\\games\\a.txt");
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "Bin" / "A.txt"), "a");
    EXPECT_EQ(prefix.fs().attributes("c:\\bin\\a.txt"), 0u); // the attributes are not it
}

TEST(FileOrigin, NeverThroughALinkNorOffTheDrives) {
    TempPrefix prefix;
    Canaries outside(prefix.path().parent_path() / "outside");
    const fs::path c = prefix.driveC();
    fs::create_directory_symlink(outside.folder(), c / "out");
    fs::create_symlink(outside.folder() / "a.txt", c / "link.txt");
    TempPrefix::writeHostFile(c / "folder" / "x.txt");
    for (const char* path : {"c:\\out\\a.txt", "c:\\link.txt", "c:\\folder\\", "c:\\none"})
        EXPECT_FALSE(prefix.fs().setOrigin(path, "c:\\x")) << path;
    for (const auto& entry : fs::recursive_directory_iterator(outside.folder()))
        EXPECT_FALSE(hasOrigin(entry.path())) << entry.path();
    EXPECT_FALSE(hasOrigin(c / "folder"));
    // A second name of a file outside: never changed through the one on the drive.
    fs::create_hard_link(outside.folder() / "setup.log", c / "hard.log");
    EXPECT_FALSE(prefix.fs().setOrigin("c:\\hard.log", "c:\\x"));
    EXPECT_EQ(platform::dosfs::lastError(), EMLINK);
    EXPECT_FALSE(hasOrigin(outside.folder() / "setup.log"));
    EXPECT_EQ(outside.changes(), "");
}

} // namespace
