#include "kiv/drivecheck/check_tree.h"
#include "tests/snapshot/snapshot_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::drivecheck;
using kiv::snapshot::WalkClaim;
using kiv::snapshot::WalkSlot;
using kiv::testing::records;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

class CheckTreeTest : public ::testing::Test {
protected:
    TempPrefix prefix;
    fs::path d = prefix.addDrive('d');
    WalkSlot walks;
    Names visited;  // the folders onFolder was given
    Names sequence; // "folder" for each onFolder, "yield" for each yield

    void untouchable(const Names& paths) {
        TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                                  records(paths, 128));
    }
    CheckOutcome check(std::function<bool()> inYield = {},
                       std::function<bool(const FolderResult&)> inFolder = {}) {
        return CheckTree(
            prefix.fs(), walks, WinDir, "D:\\",
            [&](FolderResult& r) {
                visited.push_back(r.folder);
                sequence.push_back("folder");
                return inFolder ? inFolder(r) : true;
            },
            [&] {
                sequence.push_back("yield");
                return inYield ? inYield() : true;
            });
    }
};

TEST_F(CheckTreeTest, VisitsDepthFirstGivingEveryCheckedFolderAndYieldingAfterEachOneSkipped) {
    for (const char* f : {"a/c/", "a/b/e/", "k/", "u/below/", "z/"})
        fs::create_directories(d / f);
    untouchable({"d:\\u\\"});
    EXPECT_EQ(check(), CheckOutcome::Done);
    // The walk's own spelling: the root as given, the names as listed.
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\a\\", "D:\\a\\b\\", "D:\\a\\b\\e\\", "D:\\a\\c\\",
                              "D:\\k\\", "D:\\z\\"}));
    // One yield after every folder, the untouchable one too (between k and z).
    EXPECT_EQ(sequence.size(), 15u);
    EXPECT_EQ(sequence[12], "yield");
    EXPECT_EQ(sequence[13], "folder");
    EXPECT_FALSE(walks.busy());
}

TEST_F(CheckTreeTest, TheUntouchableFileIsReadAfreshForEveryFolder) {
    for (const char* f : {"a/", "b/", "c/"})
        fs::create_directories(d / f);
    // While the walk yields after a\, b\ becomes untouchable.
    check([&] {
        if (visited.back() == "D:\\a\\") untouchable({"d:\\b\\"});
        return true;
    });
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\a\\", "D:\\c\\"}));
}

TEST_F(CheckTreeTest, EitherCallbackEndsTheWalkAtOnce) {
    for (const char* f : {"a/", "b/", "c/"})
        TempPrefix::writeHostFile(d / f / "x.txt");
    // Ended by the yield after a\: b\ is never checked, so it gets no kiv.dat.
    EXPECT_EQ(check([&] { return visited.back() != "D:\\a\\"; }), CheckOutcome::Stopped);
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\a\\"}));
    EXPECT_TRUE(fs::exists(d / "a" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(d / "b" / "kiv.dat"));
    EXPECT_FALSE(walks.busy());

    // Ended by onFolder: no yield follows.
    visited.clear();
    sequence.clear();
    EXPECT_EQ(check({}, [](const FolderResult& r) { return r.folder != "D:\\a\\"; }),
              CheckOutcome::Stopped);
    EXPECT_EQ(sequence, (Names{"folder", "yield", "folder"}));
}

TEST_F(CheckTreeTest, RefusedWhileAnotherWalkHoldsTheSlotTouchingNothing) {
    TempPrefix::writeHostFile(d / "x.txt");
    const WalkClaim other(walks);
    EXPECT_EQ(check(), CheckOutcome::Refused);
    EXPECT_TRUE(visited.empty());
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv-untouchable.dat"));
}

TEST_F(CheckTreeTest, ComparesLowerCasedNamesWithTheSnapshotAsStored) {
    for (const char* f : {"Big.TXT", "a.txt", "A.TXT", "KIV.DAT", "Kiv.Dat"})
        TempPrefix::writeHostFile(d / f, "");
    // Two current names equal under the comparison answer two records, not one.
    TempPrefix::writeHostFile(d / "kiv.dat",
                              records({"a.txt", "BIG.txt", "Gone", "kiv.dat", "KIV.DAT"}, 100));
    FolderResult root;
    check({}, [&](const FolderResult& r) {
        root = r;
        return true;
    });
    EXPECT_EQ(root.newFiles, Names{"a.txt"});
    // Only the exact spelling kiv.dat is never reported as deleted.
    EXPECT_EQ(root.deletedFiles, (Names{"Gone", "KIV.DAT"}));
}

TEST(CheckTexts, CaptionProgressAndLines) {
    EXPECT_EQ(checkWindowCaption("d: [data]"), "Check movements in drive d:");
    EXPECT_EQ(progressCaption("C:\\Windows\\"), "Checking c:\\windows\\ ...");
    EXPECT_EQ(folderLine("D:\\Program Files\\"), "d:\\program files\\");
    EXPECT_EQ(fileLine("Read Me.TXT"), "\tRead Me.TXT");
    EXPECT_EQ(DoneCaption, "Done ...");
}

} // namespace
