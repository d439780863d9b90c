/*
 * These tests cover readFolder, which splits the listing of one opened folder into files, plain
 * subfolders and the snapshot, with the snapshot's bytes if asked for. The result can then go to
 * snapshotNames, which takes the saved names from those bytes or creates an empty snapshot where
 * there was none. The last test compares filesIn with fileListNames, which differ on a folder name
 * containing a wildcard.
 */
#include "kiv/snapshot/folder_read.h"
#include "tests/snapshot/snapshot_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;

class FolderReadTest : public ::testing::Test {
protected:
    TempPrefix prefix;
    // Initialised from prefix, so it has to stay declared after it.
    fs::path folder = prefix.driveC() / "work";

    void SetUp() override {
        for (const char* sub : {"Plain", "hidden", ".dot", "system"})
            fs::create_directories(folder / sub);
        // The values are the Windows attribute bits: 0x2 is hidden and 0x4 is system. The 0x7
        // given to A.EXE below is both of them plus read-only, 0x1.
        storeAttributes(folder / "hidden", "0x2");
        storeAttributes(folder / "system", "0x4");
        fs::create_directory_symlink(folder / "Plain", folder / "linked");
        for (const char* file : {"b.txt", "KIV.DAT", ".profile", "A.EXE"})
            TempPrefix::writeHostFile(folder / file, "");
        storeAttributes(folder / "A.EXE", "0x7");
    }
    FolderRead read(bool withSnapshotBytes) {
        return readFolder("c:\\work\\", prefix.fs().openFolder("c:\\work\\"), withSnapshotBytes);
    }
};

// The lists are compared in order, and case does not count in it: b.txt comes before KIV.DAT,
// which plain byte order would reverse.
TEST_F(FolderReadTest, SplitsOneListingIntoFilesAndPlainSubfolders) {
    const FolderRead r = read(false);
    EXPECT_EQ(r.path, "c:\\work\\");
    EXPECT_TRUE(r.listed);
    // Every file whatever its attributes, every spelling of kiv.dat too; only plain folders.
    EXPECT_EQ(r.files, (Names{".profile", "A.EXE", "b.txt", "KIV.DAT"}));
    // Four others are left out: the hidden and the system folder, the one with a leading dot, and
    // the link, although it leads to a plain folder.
    EXPECT_EQ(r.subfolders, (Names{"Plain"}));
    ASSERT_TRUE(r.snapshot.has_value());
    EXPECT_EQ(r.snapshot->name, "KIV.DAT");
    EXPECT_FALSE(r.snapshotBytes.has_value());
}

TEST_F(FolderReadTest, TheSnapshotIsTheExactNameBeforeAnyOtherSpelling) {
    // The host folder now holds this file beside KIV.DAT, so there are two candidates to choose
    // from.
    TempPrefix::writeHostFile(folder / "kiv.dat", record("x", 100));
    const FolderRead r = read(true);
    ASSERT_TRUE(r.snapshot.has_value());
    EXPECT_EQ(r.snapshot->name, "kiv.dat");
    EXPECT_EQ(r.snapshotBytes, record("x", 100));
}

TEST_F(FolderReadTest, SnapshotNamesComeFromTheBytesReadOrCreateAMissingSnapshot) {
    // KIV.DAT has to go first, or it would be taken as the snapshot.
    fs::remove(folder / "KIV.DAT");
    FolderRead missing = read(true);
    EXPECT_FALSE(missing.snapshot.has_value());
    EXPECT_TRUE(snapshotNames(prefix.fs(), missing).empty());
    // Asking for the names has created the file, and it is empty.
    EXPECT_EQ(hostFile(folder / "kiv.dat"), "");

    TempPrefix::writeHostFile(folder / "kiv.dat", records({"a", "b"}, 100));
    FolderRead saved = read(true);
    EXPECT_EQ(snapshotNames(prefix.fs(), saved), (Names{"a", "b"}));
}

TEST_F(FolderReadTest, AFolderThatCannotBeOpenedReadsAsEmpty) {
    const FolderRead r = readFolder("c:\\gone\\", prefix.fs().openFolder("c:\\gone\\"), true);
    // This flag tells a folder that could not be opened from one that is merely empty.
    EXPECT_FALSE(r.listed);
    EXPECT_TRUE(r.files.empty());
    EXPECT_TRUE(r.subfolders.empty());
    EXPECT_FALSE(r.snapshot.has_value());
}

TEST_F(FolderReadTest, TheFileListShowsNoFolderWhoseNameReadsAsAPattern) {
    fs::create_directories(prefix.driveC() / "a*");
    TempPrefix::writeHostFile(prefix.driveC() / "a*" / "f.txt", "");
    // Taken as written, the folder's files are there; the file list reads "*" as a pattern.
    EXPECT_EQ(filesIn(prefix.fs(), "c:\\a*\\"), (Names{"f.txt"}));
    EXPECT_TRUE(fileListNames(prefix.fs(), "c:\\a*\\").empty());
    // For a name without a wildcard the two lists agree, order included.
    EXPECT_EQ(fileListNames(prefix.fs(), "c:\\work\\"), filesIn(prefix.fs(), "c:\\work\\"));
    EXPECT_TRUE(fileListNames(prefix.fs(), "c:\\gone\\").empty());
}

} // namespace
