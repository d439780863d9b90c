/*
 * These tests run setup::removeInstallation and setup::removeRuntimeLibrary on a temporary prefix
 * and compare the drive's tree and the returned flags with what should be gone. What happens to
 * the target depends on the Place it resolves to: a folder on a drive loses its files and goes if
 * that leaves it empty, a drive root loses its files but stays, and a folder outside the drives
 * keeps everything. The index and the uninstall files are handled whatever the target is. Cases on
 * UninstallTest start from an installed and used Kiv, those on SetupTest from a prefix without
 * one.
 */
#include "platform/dosfs/filesystem.h"
#include "setup/uninstall.h"
#include "tests/setup/setup_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using setup::Place;
using setup::testing::SetupTest;
namespace stdfs = std::filesystem;
namespace attr = platform::dosfs::attr;
using Entries = std::set<std::string>;

// A machine on which Kiv was installed into c:\Kiv and used: snapshots saved, an index written,
// two uninstall files kept, an untouchable-folders file, the runtime library in place.
class UninstallTest : public SetupTest {
protected:
    void SetUp() override {
        // The base must run first: it saves the current directory that TearDown restores, and sets
        // the answers of the directory calls.
        SetupTest::SetUp();
        write(c() / "kiv.dat");
        write(c() / "kiv-folders.dat");
        write(c() / "Kiv" / "Kiv.exe");
        write(c() / "Kiv" / "ReadMe.txt");
        // Setup does not ship this file. It is there to show that other files directly in the
        // install folder go as well.
        write(c() / "Kiv" / "notes.doc");
        write(c() / "Kiv" / "kiv.dat");
        // A file one level down, which an uninstall must leave alone; it also keeps the install
        // folder from becoming empty.
        write(c() / "Kiv" / "plugins" / "extra.dll");
        write(c() / "windows" / "kiv-untouchable.dat");
        write(c() / "windows" / "kiv.dat");
        write(c() / "windows" / "kiv" / "game install");
        write(c() / "windows" / "kiv" / "tools");
        write(c() / "windows" / "system" / "msvbvm50.dll");
        // Snapshots are hidden system files, as Kiv leaves them.
        for (const char* snapshot : {"c:\\kiv.dat", "c:\\Kiv\\kiv.dat", "c:\\windows\\kiv.dat"})
            ASSERT_TRUE(fs().setAttributes(snapshot, attr::Hidden | attr::System)) << snapshot;
    }
};

TEST_F(UninstallTest, RemovesTheIndexTheFolderFilesAndTheUninstallFilesAndKeepsTheRest) {
    const Entries before = tree(c());
    const auto result = setup::removeInstallation(fs(), "c:\\Kiv\\", "c:\\windows\\");

    // Only entries that vanished are collected, so something newly created would not show up in
    // this comparison.
    Entries removed;
    for (const auto& entry : before)
        if (!tree(c()).contains(entry)) removed.insert(entry);
    // A trailing slash marks a folder, so "windows/kiv/" says that the folder itself went along
    // with its two files. The list has no "Kiv/", no snapshot, no untouchable-folders file and no
    // runtime library: all of those must survive this call.
    EXPECT_EQ(removed, (Entries{"kiv-folders.dat", "Kiv/Kiv.exe", "Kiv/ReadMe.txt", "Kiv/notes.doc",
                                "windows/kiv/", "windows/kiv/game install", "windows/kiv/tools"}));
    // The snapshot and the subfolder keep the folder itself in place.
    EXPECT_TRUE(stdfs::exists(c() / "Kiv" / "kiv.dat"));
    EXPECT_TRUE(stdfs::exists(c() / "Kiv" / "plugins" / "extra.dll"));
    EXPECT_EQ(result.target, Place::OnDrive);
    EXPECT_TRUE(result.index && result.targetFiles && result.uninstallFiles &&
                result.uninstallFolder);
    // Each step reports for itself: the files of the target went, yet the folder stayed, and that
    // makes only this flag false.
    EXPECT_FALSE(result.targetFolder);

    // The runtime library takes a call of its own, with the system folder instead of the Windows
    // folder.
    EXPECT_TRUE(setup::removeRuntimeLibrary(fs(), "c:\\windows\\system\\"));
    EXPECT_FALSE(stdfs::exists(c() / "windows" / "system" / "msvbvm50.dll"));
}

TEST_F(UninstallTest, AnInstallFolderLeftEmptyIsRemoved) {
    // The snapshot and the plugins folder are what keep c:\Kiv in place in the test above. With
    // both gone, deleting the files leaves it empty.
    stdfs::remove(c() / "Kiv" / "kiv.dat");
    stdfs::remove_all(c() / "Kiv" / "plugins");
    const auto result = setup::removeInstallation(fs(), "c:\\Kiv\\", "c:\\windows\\");
    EXPECT_TRUE(result.targetFolder);
    EXPECT_FALSE(stdfs::exists(c() / "Kiv"));
}

TEST_F(UninstallTest, TheUninstallFilesFollowTheWindowsDirectoryGiven) {
    write(c() / "win98" / "kiv" / "old list");
    // The fixture's directory calls still answer C:\WINDOWS, so the list under win98 can only be
    // found through the argument.
    setup::removeInstallation(fs(), "c:\\Kiv\\", "c:\\win98\\");
    EXPECT_FALSE(stdfs::exists(c() / "win98" / "kiv"));
    EXPECT_TRUE(stdfs::exists(c() / "windows" / "kiv" / "tools"));
}

TEST_F(SetupTest, AnUninstallWhereKivNeverRanFindsNothingSilently) {
    stdfs::create_directories(c() / "Kiv");
    const Entries before = tree(c());
    const auto result = setup::removeInstallation(fs(), "c:\\Kiv\\", "c:\\windows\\");
    EXPECT_FALSE(result.index || result.targetFiles || result.uninstallFiles ||
                 result.uninstallFolder);
    // Nothing was there to delete, but an empty target folder is still removed and reported.
    EXPECT_TRUE(result.targetFolder);
    Entries expected = before;
    expected.erase("Kiv/");
    // Whole trees are compared here, so this also fails if the uninstall creates anything.
    EXPECT_EQ(tree(c()), expected);
    EXPECT_FALSE(setup::removeRuntimeLibrary(fs(), "c:\\windows\\system\\"));
}

TEST_F(UninstallTest, ATargetOutsideEveryDriveKeepsItsFilesWhileTheOtherStepsRun) {
    // Setup started in its package folder suggests that folder: "\\?\unix\...\package\".
    const auto package = outside("package");
    write(package / "Setup");
    write(package / "Kiv.ex_");
    write(package / "ReadMe.tx_");
    enterHost(package);
    // A current directory on no drive is reported in host form. The backslash is added because
    // targets are passed with a trailing one.
    const std::string suggested = fs().currentDirectory() + "\\";
    ASSERT_TRUE(suggested.starts_with("\\\\?\\unix\\")) << suggested;
    const Entries kept = tree(package);

    const auto result = setup::removeInstallation(fs(), suggested, "c:\\windows\\");
    EXPECT_EQ(result.target, Place::OutsideDrives);
    EXPECT_EQ(tree(package), kept);
    EXPECT_TRUE(stdfs::is_directory(package));
    // The index and the uninstall files are found without the target, so they go even when the
    // target is refused.
    EXPECT_FALSE(stdfs::exists(c() / "kiv-folders.dat"));
    EXPECT_FALSE(stdfs::exists(c() / "windows" / "kiv"));
    // The installation on drive c: is none of the target's business.
    EXPECT_TRUE(stdfs::exists(c() / "Kiv" / "Kiv.exe"));

    // An empty folder outside the drives is not removed either.
    const auto empty = outside("empty");
    // On a drive an empty target would be removed, so this case shows that the place decides and
    // not the contents.
    stdfs::create_directories(empty);
    enterHost(empty);
    setup::removeInstallation(fs(), fs().currentDirectory() + "\\", "c:\\windows\\");
    EXPECT_TRUE(stdfs::is_directory(empty));
}

TEST_F(UninstallTest, TheTargetIsJudgedWhereItResolvesNotByItsText) {
    // A drive folder named by its host path is on the drive: it is uninstalled.
    std::string host = (c() / "Kiv").string();
    std::replace(host.begin(), host.end(), '/', '\\');
    const std::string unixName = "\\\\?\\unix" + host + "\\";
    EXPECT_EQ(fs().placeOf(unixName), Place::OnDrive);
    setup::removeInstallation(fs(), unixName, "c:\\windows\\");
    EXPECT_FALSE(stdfs::exists(c() / "Kiv" / "Kiv.exe"));

    // A drive name whose folder is a link leading off the drives is not.
    const auto away = outside("away");
    write(away / "precious.txt");
    stdfs::create_directory_symlink(away, c() / "away");
    // The text names drive c:, but the link is followed before the place is judged.
    EXPECT_EQ(fs().placeOf("c:\\away\\"), Place::OutsideDrives);
    setup::removeInstallation(fs(), "c:\\away\\", "c:\\windows\\");
    EXPECT_TRUE(stdfs::exists(away / "precious.txt"));
}

TEST_F(SetupTest, PlacesOfFolders) {
    const auto d = prefix.addDrive('d');
    stdfs::create_directories(d / "games");
    const struct {
        const char* folder;
        Place place;
    } cases[] = {
        {"c:\\", Place::DriveRoot},
        {"C:\\Kiv\\", Place::OnDrive},
        {"c:\\no\\such\\", Place::OnDrive},
        {"d:\\", Place::DriveRoot},
        {"d:\\games\\", Place::OnDrive},
        {"q:\\Kiv\\", Place::OutsideDrives},
        {"\\\\?\\unix\\", Place::OutsideDrives},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(fs().placeOf(tc.folder), tc.place) << tc.folder;
}

TEST_F(SetupTest, ADriveRootLosesItsFilesButIsNeverRemoved) {
    const auto d = prefix.addDrive('d');
    write(d / "Kiv.exe");
    const auto result = setup::removeInstallation(fs(), "d:\\", "c:\\windows\\");
    EXPECT_EQ(result.target, Place::DriveRoot);
    EXPECT_TRUE(result.targetFiles);
    // The root is empty by now, which would be enough for an ordinary folder to be removed.
    EXPECT_FALSE(result.targetFolder);
    EXPECT_TRUE(stdfs::is_directory(d));
    EXPECT_TRUE(stdfs::is_empty(d));
    // Drives c: and d: are both still listed.
    EXPECT_EQ(fs().drives().size(), 2u);
}

} // namespace
