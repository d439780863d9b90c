// A failing change says why through lastError(): the host's errno, or the stand-in's own reason.

#include "platform/dosfs/filesystem.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using kiv::testing::TempPrefix;

// The rows share one prefix and run in order. None of them may succeed, so plain.txt is still
// there for the delete that ends the test.
TEST(LastError, AFailingChangeKeepsWhy) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "locked.txt");
    TempPrefix::writeHostFile(c / "plain.txt");
    fs::create_directory(c / "folder");
    const fs::path outside = prefix.path() / "outside";
    fs::create_directory(outside);
    // The link sits on C: but leads to a folder under no drive, so a write through c:\out is
    // refused with EROFS even though the host folder exists.
    fs::create_directory_symlink(outside, c / "out");
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\locked.txt", dosfs::attr::ReadOnly));

    struct Case {
        const char* what;
        std::function<bool(dosfs::FileSystem&)> run;
        int error;
    };
    const Case cases[] = {
        {"delete a read-only file", [](auto& f) { return f.deleteFile("c:\\locked.txt"); }, EACCES},
        {"delete a missing file", [](auto& f) { return f.deleteFile("c:\\none.txt"); }, ENOENT},
        {"delete a folder", [](auto& f) { return f.deleteFile("c:\\folder"); }, EISDIR},
        {"make an existing folder", [](auto& f) { return f.makeFolder("c:\\folder"); }, EEXIST},
        {"make a folder in a missing one", [](auto& f) { return f.makeFolder("c:\\no\\new"); },
         ENOENT},
        {"replace in a missing folder",
         [](auto& f) { return f.replaceFile("c:\\no\\x.txt", "x", dosfs::attr::Normal); }, ENOENT},
        {"replace off the drives",
         [](auto& f) { return f.replaceFile("c:\\out\\x.txt", "x", dosfs::attr::Normal); }, EROFS},
        {"remove a file as a folder", [](auto& f) { return f.removeFolder("c:\\plain.txt"); },
         ENOTDIR},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.run(prefix.fs())) << c.what;
        EXPECT_EQ(dosfs::lastError(), c.error) << c.what;
    }
    // A success after a failure leaves the failure's reason.
    ASSERT_TRUE(prefix.fs().deleteFile("c:\\plain.txt"));
    // The last row tried to remove a file as a folder, so its ENOTDIR is what remains. A row added
    // after it would change the value expected here.
    EXPECT_EQ(dosfs::lastError(), ENOTDIR);
}

TEST(LastError, AWriteToARecordFileOpenedReadOnlyIsRefusedAsAccess) {
    TempPrefix prefix;
    TempPrefix::writeHostFile(prefix.driveC() / "list.dat", "x");
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\list.dat", dosfs::attr::ReadOnly));
    // Opening a read-only file for records still succeeds; the refusal comes with the write, so it
    // is writeAt that has to record the reason.
    auto file = prefix.fs().openRandom("c:\\list.dat");
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->writeAt(0, "y"));
    EXPECT_EQ(dosfs::lastError(), EACCES);
}

TEST(LastError, AFaultMadeByTheHookReadsAsAnInputOutputError) {
    TempPrefix prefix;
    // The hook answers true for whatever operation and path it is asked about. Nothing named "new"
    // exists, so the fault is the only cause for the folder not being made.
    prefix.fs().setFaultHook([](dosfs::Operation, const fs::path&) { return true; });
    EXPECT_FALSE(prefix.fs().makeFolder("c:\\new"));
    EXPECT_EQ(dosfs::lastError(), EIO);
}

} // namespace
