// The one-folder check and save and the Uninstaller list a folder through the logic: the names it
// gives are the ones the main window's hidden file list shows.

#include "kiv/gui/main/main_window.h"
#include "kiv/snapshot/folder_read.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kiv::testing::storeAttributes;
using kiv::testing::TempPrefix;

// Builds a folder with each kind of entry that could be treated differently, then compares both
// listings path by path instead of against a written-out list.
TEST(FileListNames, AreTheNamesOfTheMainWindowsFileList) {
    TempPrefix prefix;
    const fs::path work = prefix.driveC() / "Work";
    fs::create_directories(work / "sub");
    fs::create_directories(prefix.driveC() / "a*");
    // The three spellings of kiv.dat are separate files on a case-sensitive host; only the
    // lower-case one is made hidden and system below.
    for (const char* name : {"plain.txt", "hidden.txt", "system.sys", "both.bin", "locked.txt",
                             "archive.doc", ".dotted", "kiv.dat", "KIV.DAT", "Kiv.Dat"})
        TempPrefix::writeHostFile(work / name, name);
    // If the star in the folder's name were taken as a wildcard, this file would not be found
    // under its literal path.
    TempPrefix::writeHostFile(prefix.driveC() / "a*" / "inside.txt");
    storeAttributes(work / "hidden.txt", "0x2");
    storeAttributes(work / "system.sys", "0x4");
    storeAttributes(work / "both.bin", "0x6");
    storeAttributes(work / "kiv.dat", "0x6");
    storeAttributes(work / "archive.doc", "0x20");
    fs::permissions(work / "locked.txt", fs::perms::owner_read);
    fs::create_symlink(work / "plain.txt", work / "to-file.lnk");
    fs::create_directory_symlink(work / "sub", work / "to-folder");
    fs::create_symlink(work / "missing", work / "dangling.lnk");
    storeAttributes(work / "sub", "0x2");

    kiv::Session session(prefix.fs());
    kiv::main::Main window(session);
    // fileListNames receives no filter settings, so the two lists are comparable only while the
    // control shows hidden and system files under this pattern.
    ASSERT_TRUE(window.File1->ShowHidden());
    ASSERT_TRUE(window.File1->ShowSystem());
    ASSERT_EQ(window.File1->Pattern(), "*.*");
    for (const char* path :
         {"C:\\Work", "c:\\work\\", "c:\\WORK", "C:\\", "c:\\work\\sub", "c:\\work\\to-folder",
          "c:\\a*", "c:\\missing", "c:\\work\\plain.txt", "", "x:\\"}) {
        window.File1->setPath(path);
        EXPECT_EQ(kiv::snapshot::fileListNames(prefix.fs(), path), window.File1->Items()) << path;
    }
    window.File1->setPath("C:\\Work");
    // Work holds 14 entries, sub and the three links included. The fixed count shows that the
    // comparison above did not merely match empty lists.
    EXPECT_EQ(window.File1->ListCount(), 12);
}

} // namespace
