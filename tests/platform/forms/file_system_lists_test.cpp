/*
 * Tests the drive, folder and file lists, and the path helpers under them, against a temporary
 * tree of drives on the host's disk. The fixture builds the tree anew for each test; a test then
 * creates lists on a window, sets a drive or path, and compares the rows and the signals fired.
 * Paths go in with any letter case and come out in the host's spelling. The lists differ on a path
 * they can't show: the folder list keeps its folder, while the file list empties itself. Some
 * tests change the disk or the working directory midway, to see what a refresh or a relative path
 * makes of it.
 */
#include "platform/forms/dir_list.h"
#include "platform/forms/drive_list.h"
#include "platform/forms/file_list.h"
#include "platform/forms/folder_path.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/widget_support.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace forms = platform::forms;
namespace dosfs = platform::dosfs;
using kiv::testing::rowCentre;
using kiv::testing::rowTexts;
using kiv::testing::showWindow;
using kiv::testing::TempPrefix;
using Texts = std::vector<std::string>;

namespace {
// Drive c: with a few folders of every kind, and two more drives.
class FileSystemLists : public ::testing::Test {
protected:
    // The folders come first because the files are written into them, and attributes are set last
    // on what then exists. Files are hidden in two ways, by a leading dot (.dot.txt) and by the
    // attribute (h.txt), so that both follow the same switch. The root folders "recycled" and
    // "windows" that the tests expect are there without being made here.
    void SetUp() override {
        const auto c = prefix.driveC();
        for (const char* folder :
             {"Zeta", "alpha", "Program Files/Kiv/Data", "Program Files/Old", ".hidden", "sysdir"})
            std::filesystem::create_directories(c / folder);
        for (const char* file : {"notes.txt", "Program Files/readme.txt", "alpha/B.doc",
                                 "alpha/a.txt", "alpha/.dot.txt", "alpha/s.sys", "alpha/h.txt"})
            TempPrefix::writeHostFile(c / file);
        std::filesystem::create_directories(c / "alpha" / "sub");
        ASSERT_TRUE(prefix.fs().setAttributes("c:\\sysdir", dosfs::attr::System));
        ASSERT_TRUE(prefix.fs().setAttributes("c:\\alpha\\s.sys", dosfs::attr::System));
        ASSERT_TRUE(prefix.fs().setAttributes("c:\\alpha\\h.txt", dosfs::attr::Hidden));
        // d: has a label and f: has none, which gives both forms of text in the drive list.
        prefix.addDrive('d', "Games");
        std::filesystem::create_directories(prefix.addDrive('f') / "Music");
        // A drive whose root has gone away, as a drive without a medium.
        std::filesystem::create_directory_symlink("../nowhere", prefix.path() / "dosdevices/e:");
        form.resize(600, 500);
    }

    // Declared before the window, so the tree is still there while the window goes. The lists are
    // locals of each test with the window as parent; they are destroyed first and leave it, so the
    // window never deletes them.
    TempPrefix prefix;
    QWidget form;
};

// The list's lines as shown (the indentation levels are checked on screen separately).
Texts shown(const forms::DirListBox& list) {
    return rowTexts(list);
}
} // namespace

TEST_F(FileSystemLists, CanonicalFolderSpellsNamesAsTheHostDoes) {
    const auto& fs = prefix.fs();
    struct Case {
        const char* in;
        const char* out; // nullptr: no folder
    };
    // The answer has an upper-case drive letter, the host's letter case and no closing backslash
    // except at a root. "." and ".." are resolved on the way: from Kiv, ".." leads back to Program
    // Files, and "old" is then found as Old. "f:music", without a backslash after the colon, is
    // found in the root of f:.
    const Case cases[] = {
        {"c:", "C:\\"},
        {"c:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"c:\\program files", "C:\\Program Files"},
        {"c:\\PROGRAM FILES\\kiv\\", "C:\\Program Files\\Kiv"},
        {"c:\\Program Files\\Kiv\\..\\old\\.", "C:\\Program Files\\Old"},
        {"d:", "D:\\"},
        {"f:music", "F:\\Music"},
        {"c:\\missing", nullptr},
        {"c:\\notes.txt", nullptr}, // a file, not a folder
        {"e:\\", nullptr},          // the drive cannot be read
        {"q:\\", nullptr},          // no such drive
        {"c:\\al*", nullptr},
        {"", nullptr},                 // names no drive
        {"\\\\?\\unix\\tmp", nullptr}, // outside the drives
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // An empty string is the answer for anything that is not a readable folder on a drive, so
        // callers must test for it before they use the result.
        EXPECT_EQ(fs.canonicalFolder(c.in), c.out == nullptr ? "" : c.out);
    }
    // A root already ends in a backslash and must not get a second one.
    EXPECT_EQ(forms::joinFolder("C:\\", "a"), "C:\\a");
    EXPECT_EQ(forms::joinFolder("C:\\x", "a"), "C:\\x\\a");
}

TEST_F(FileSystemLists, DriveListShowsDrivesAndSelectsByLetter) {
    forms::DriveListBox drives(&form, {1200, 1080, 2775, 315}, prefix.fs());
    QSignalSpy changes(&drives, &forms::DriveListBox::Change);
    // A lower bound only, so further drives in the prefix do no harm.
    ASSERT_GE(drives.count(), 4);
    EXPECT_EQ(drives.itemText(0).toStdString(), "c:");
    EXPECT_EQ(drives.itemText(1).toStdString(), "d: [Games]");

    ASSERT_TRUE(drives.setDrive("c:\\"));
    // Counted after c: is selected, because whether that step fired Change depends on the drive
    // the list started with.
    const auto before = changes.count();
    EXPECT_EQ(drives.Drive(), "c:");
    EXPECT_TRUE(drives.setDrive("D:\\"));
    EXPECT_EQ(drives.Drive(), "d: [Games]");
    EXPECT_EQ(changes.count(), before + 1);
    // Only the letter decides: "d: [x]" finds d: although its label is Games.
    EXPECT_TRUE(drives.setDrive("d: [x]")); // the same drive: no Change
    EXPECT_EQ(changes.count(), before + 1);
    // A refused drive leaves the selection where it was.
    EXPECT_FALSE(drives.setDrive("q:"));
    EXPECT_FALSE(drives.setDrive(""));
    EXPECT_EQ(drives.Drive(), "d: [Games]");

    // A drive added later is found when it is asked for.
    prefix.addDrive('g');
    EXPECT_TRUE(drives.setDrive("g:"));
    EXPECT_EQ(drives.Drive(), "g:");

    // The user's choice fires Change too.
    showWindow(&drives);
    drives.setFocus();
    const auto beforeKey = changes.count();
    // g: is selected and f: is the entry before it, so one step up has to land there.
    QTest::keyClick(&drives, Qt::Key_Up);
    EXPECT_EQ(changes.count(), beforeKey + 1);
    EXPECT_EQ(drives.Drive().substr(0, 2), "f:");
}

TEST_F(FileSystemLists, FolderListShowsLevelsThenSubfoldersInListingOrder) {
    // A folder whose name a path would read as two is not offered.
    std::filesystem::create_directories(prefix.driveC() / "back\\slash");
    forms::DirListBox dirs(&form, {1200, 1560, 2775, 4140}, prefix.fs());
    QSignalSpy changes(&dirs, &forms::DirListBox::Change);
    // The expected order ignores letter case: alpha comes before Program Files and Zeta comes
    // last, whereas a plain byte comparison would put the capitals first.
    ASSERT_TRUE(dirs.setPath("c:\\"));
    EXPECT_EQ(dirs.Path(), "C:\\");
    // Hidden and system folders are not listed, files neither.
    EXPECT_EQ(shown(dirs),
              (Texts{"c:\\", "alpha", "Program Files", "recycled", "windows", "Zeta"}));
    // ListCount covers the subfolders only, five of the six rows here. List counts from the first
    // subfolder as 0; -1 is the current folder, -2 its parent, and so on up to the root.
    EXPECT_EQ(dirs.ListCount(), 5);
    EXPECT_EQ(dirs.List(1), "C:\\Program Files");
    EXPECT_EQ(dirs.List(-1), "C:\\");

    const auto before = changes.count();
    ASSERT_TRUE(dirs.setPath("c:\\program files\\KIV"));
    EXPECT_EQ(changes.count(), before + 1);
    EXPECT_EQ(dirs.Path(), "C:\\Program Files\\Kiv");
    // Three levels, then the subfolders: row 3, "Data", is therefore List(0), and row 0, the root,
    // is List(-3).
    EXPECT_EQ(shown(dirs), (Texts{"c:\\", "Program Files", "Kiv", "Data"}));
    EXPECT_EQ(dirs.List(-2), "C:\\Program Files");
    EXPECT_EQ(dirs.List(-3), "C:\\");
    // One step above the root there is nothing, and the answer is empty.
    EXPECT_EQ(dirs.List(-4), "");
    EXPECT_EQ(dirs.List(0), "C:\\Program Files\\Kiv\\Data");
    EXPECT_EQ(dirs.currentRow(), 2); // the current folder is selected

    // The same folder again changes nothing.
    EXPECT_TRUE(dirs.setPath("C:\\Program Files\\Kiv\\"));
    EXPECT_EQ(changes.count(), before + 1);
    // A drive alone means its root.
    EXPECT_TRUE(dirs.setPath("d:"));
    EXPECT_EQ(dirs.Path(), "D:\\");
    EXPECT_EQ(shown(dirs), (Texts{"d:\\"}));
}

TEST_F(FileSystemLists, FolderListShowsAControlCharacterVisiblyAndOpensTheFolderItself) {
    std::filesystem::create_directories(prefix.driveC() / "two\nlines" / "in");
    forms::DirListBox dirs(&form, {1200, 1560, 2775, 4140}, prefix.fs());
    ASSERT_TRUE(dirs.setPath("c:\\"));
    const Texts names = shown(dirs);
    // The row shows the name in quotes with a backslash and an n in place of the line break. List
    // gives the real name, so a path must be built from List and not from the row's text.
    EXPECT_NE(std::find(names.begin(), names.end(), "\"two\\nlines\""), names.end());
    // This is a List index and not a screen row; it leaves out the line for the root.
    int row = -1;
    for (int i = 0; i < dirs.ListCount(); ++i)
        if (dirs.List(i) == "C:\\two\nlines") row = i;
    ASSERT_GE(row, 0);
    // The round trip: what List returns must be accepted by setPath, line break included.
    ASSERT_TRUE(dirs.setPath(dirs.List(row)));
    EXPECT_EQ(dirs.Path(), "C:\\two\nlines");
    EXPECT_EQ(shown(dirs), (Texts{"c:\\", "\"two\\nlines\"", "in"}));
}

TEST_F(FileSystemLists, FolderListIndentsEachLevel) {
    forms::DirListBox dirs(&form, {0, 0, 4000, 4000}, prefix.fs());
    ASSERT_TRUE(dirs.setPath("c:\\program files\\kiv"));
    showWindow(&dirs);
    const QImage shot = dirs.viewport()->grab().toImage();
    std::vector<int> starts;
    for (int row = 0; row < dirs.count(); ++row)
        starts.push_back(kiv::testing::firstInkColumn(
            shot, dirs.visualItemRect(dirs.item(row)).adjusted(1, 1, -1, -1)));
    // The rows are c:\, Program Files, Kiv and Data, each one level deeper than the row before, so
    // the first inked column must grow from row to row.
    ASSERT_EQ(starts.size(), 4u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GT(starts[i], starts[i - 1]) << i;
}

TEST_F(FileSystemLists, FolderListOpensByDoubleClickOrEnterOnly) {
    forms::DirListBox dirs(&form, {1200, 1560, 2775, 4140}, prefix.fs());
    ASSERT_TRUE(dirs.setPath("c:\\"));
    showWindow(&dirs);
    // Attached after setPath, so that the count starts at zero for what the user does.
    QSignalSpy changes(&dirs, &forms::DirListBox::Change);

    // A single click and the arrow keys only move the selection.
    QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, rowCentre(dirs, 2));
    // Rows from the top: c:\, alpha, Program Files, recycled. Row 2 is the one that Enter opens
    // further down.
    EXPECT_EQ(dirs.currentRow(), 2);
    QTest::keyClick(&dirs, Qt::Key_Down);
    EXPECT_EQ(dirs.currentRow(), 3);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(dirs.Path(), "C:\\");

    // Enter opens the selected subfolder.
    QTest::keyClick(&dirs, Qt::Key_Up);
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(dirs.Path(), "C:\\Program Files");
    EXPECT_EQ(shown(dirs), (Texts{"c:\\", "Program Files", "Kiv", "Old"}));

    // A double-click opens a level above.
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, rowCentre(dirs, 0));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(dirs.Path(), "C:\\");
    // Double-clicking the current folder changes nothing.
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, rowCentre(dirs, 0));
    // Row 0 stood for a level above at the first double-click and is the current folder now, which
    // is why the count stays at 2.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FileSystemLists, FolderListStaysAsItWasOnAFolderItCannotShow) {
    forms::DirListBox dirs(&form, {1200, 1560, 2775, 4140}, prefix.fs());
    ASSERT_TRUE(dirs.setPath("c:\\alpha"));
    showWindow(&dirs);
    QSignalSpy changes(&dirs, &forms::DirListBox::Change);
    const Texts before = shown(dirs);

    // Three ways to fail: no such folder, a drive that can't be read, and a file in place of a
    // folder.
    EXPECT_FALSE(dirs.setPath("c:\\missing"));
    EXPECT_FALSE(dirs.setPath("e:\\"));
    EXPECT_FALSE(dirs.setPath("c:\\notes.txt"));
    if (::geteuid() != 0) { // the owner can always read its folders when it is root
        // Zeta exists, yet its contents can't be listed. A path that can be resolved is thus not
        // enough for setPath to succeed.
        std::filesystem::permissions(prefix.driveC() / "Zeta", std::filesystem::perms::none);
        EXPECT_FALSE(dirs.setPath("c:\\zeta"));
        std::filesystem::permissions(prefix.driveC() / "Zeta", std::filesystem::perms::owner_all);
    }
    // A refused path must leave no trace: no Change, the same Path and the same rows.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(dirs.Path(), "C:\\alpha");
    EXPECT_EQ(shown(dirs), before);

    // Still usable.
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, rowCentre(dirs, 2));
    EXPECT_EQ(dirs.Path(), "C:\\alpha\\sub");
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(FileSystemLists, FileListFollowsSwitchesAndPattern) {
    forms::FileListBox files(&form, {2205, 6015, 1215, 285}, prefix.fs());
    ASSERT_TRUE(files.setPath("c:\\ALPHA"));
    EXPECT_EQ(files.Path(), "C:\\alpha");
    EXPECT_EQ(files.Pattern(), "*.*");
    EXPECT_EQ(rowTexts(files), (Texts{"a.txt", "B.doc"})); // no folders, listing order

    files.setShowHidden(true);
    EXPECT_EQ(rowTexts(files), (Texts{".dot.txt", "a.txt", "B.doc", "h.txt"}));
    files.setShowSystem(true);
    EXPECT_EQ(rowTexts(files), (Texts{".dot.txt", "a.txt", "B.doc", "h.txt", "s.sys"}));
    // The two switches work independently: both hidden files go, while s.sys stays because the
    // system switch is still on.
    files.setShowHidden(false);
    EXPECT_EQ(rowTexts(files), (Texts{"a.txt", "B.doc", "s.sys"}));
    // Patterns ignore letter case: *.TXT keeps a.txt. h.txt and .dot.txt would match as well but
    // are still held back as hidden.
    files.setPattern("*.TXT");
    EXPECT_EQ(rowTexts(files), (Texts{"a.txt"}));
    files.setPattern("*.*");

    EXPECT_EQ(files.ListCount(), 3);
    EXPECT_EQ(files.List(1), "B.doc");
    // An index equal to ListCount is past the end and gives an empty name, as FileName does while
    // nothing is selected.
    EXPECT_EQ(files.List(3), "");
    EXPECT_EQ(files.FileName(), "");
    files.setListIndex(1);
    EXPECT_EQ(files.ListIndex(), 1);
    EXPECT_EQ(files.FileName(), "B.doc");

    // Refresh picks up what changed on disk and clears the selection.
    std::filesystem::remove(prefix.driveC() / "alpha" / "B.doc");
    files.Refresh();
    EXPECT_EQ(rowTexts(files), (Texts{"a.txt", "s.sys"}));
    EXPECT_EQ(files.ListIndex(), -1);

    // There is no Kiv in the root, only under Program Files. Unlike the folder list, the file list
    // drops its rows and its path on failure, so it never shows files of a folder other than the
    // one asked for.
    EXPECT_FALSE(files.setPath("c:\\kiv"));
    EXPECT_EQ(files.ListCount(), 0);
    EXPECT_EQ(files.Path(), "");
}

// The folder list hands the listing it showed a new folder from to whoever hears its Change; a
// file list shows such a listing as it shows its own, under every switch and pattern.
TEST_F(FileSystemLists, FileListShowsTheFolderListsListingAsItsOwn) {
    forms::DirListBox folders(&form, {1200, 1560, 2775, 4140}, prefix.fs());
    forms::FileListBox files(&form, {2205, 6015, 1215, 285}, prefix.fs());
    forms::FileListBox own(&form, {2205, 6015, 1215, 285}, prefix.fs());
    std::vector<dosfs::StampedListing> heard;
    // The listing has to be taken inside the handler; after setPath returns it is no longer there,
    // as the second takeListing below shows.
    QObject::connect(&folders, &forms::DirListBox::Change,
                     [&] { heard.push_back(folders.takeListing()); });
    ASSERT_TRUE(folders.setPath("c:\\alpha"));
    ASSERT_EQ(heard.size(), 1u);
    // The handed-over listing holds hidden, system and folder entries as well, because the
    // receiver's switches are not known to the folder list. The file list has to filter it.
    const unsigned every = dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System;
    EXPECT_EQ(heard[0].entries.size(), prefix.fs().listFolder("c:\\alpha", "*.*", every).size());
    EXPECT_TRUE(folders.takeListing().entries.empty()); // handed over once, during Change only

    struct Case {
        bool hidden, system;
        const char* pattern;
    };
    for (const Case& c : {Case{true, true, "*.*"}, Case{true, true, "*.TXT"},
                          Case{false, true, "*.*"}, Case{true, false, "*.*"}}) {
        // Both lists get the same settings before their path is set; one then reads the folder
        // itself and the other uses the listing it was given.
        for (forms::FileListBox* list : {&files, &own}) {
            list->setShowHidden(c.hidden);
            list->setShowSystem(c.system);
            list->setPattern(c.pattern);
        }
        own.setPath("c:\\alpha");
        // One listing serves all four cases, so setPath must leave it intact. The path is still
        // put into the host's spelling.
        ASSERT_TRUE(files.setPath("c:\\ALPHA", heard[0]));
        EXPECT_EQ(files.Path(), "C:\\alpha");
        EXPECT_EQ(rowTexts(files), rowTexts(own)) << c.hidden << c.system << c.pattern;
    }
    // A listing in hand does not make up for a missing folder: the path is checked all the same,
    // and the list ends up empty.
    EXPECT_FALSE(files.setPath("c:\\kiv", heard[0]));
    EXPECT_EQ(files.ListCount(), 0);
}

// A refresh of a folder that has not changed since it was listed shows the same names, from the
// top and with nothing selected, as a new listing would; one that has changed is listed anew.
TEST_F(FileSystemLists, FileListRefreshKeepsAnUnchangedListingAndListsAChangedOne) {
    form.show();
    // 600 twips are 40 pixels at 15 to a pixel, far too low for the 35 files of this test, so
    // selecting row 25 has to scroll.
    forms::FileListBox files(&form, {120, 360, 1935, 600}, prefix.fs());
    files.setShowHidden(true);
    files.setShowSystem(true);
    const auto alpha = prefix.driveC() / "alpha";
    for (int i = 0; i < 30; ++i)
        TempPrefix::writeHostFile(alpha / ("more" + std::to_string(i + 10) + ".txt"));
    // The files have only just been written, and the test needs ShowsFolderAsItIs to hold straight
    // after the listing.
    TempPrefix::waitUntilSettled(alpha);
    ASSERT_TRUE(files.setPath("c:\\alpha"));
    const Texts listed = rowTexts(files);
    ASSERT_TRUE(files.ShowsFolderAsItIs());
    QSignalSpy clicks(&files, &forms::FileListBox::Click);
    files.setListIndex(25);
    // Without a scrolled list, the check below that Refresh returns to the top would prove
    // nothing.
    ASSERT_GT(files.verticalScrollBar()->value(), 0);

    files.Refresh();
    EXPECT_EQ(rowTexts(files), listed);
    EXPECT_EQ(files.ListIndex(), -1);
    EXPECT_EQ(files.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(files.ShowsFolderAsItIs());
    // Neither choosing a row by code nor Refresh counts as a Click.
    EXPECT_EQ(clicks.count(), 0);

    // Lines changed by hand are no listing of the folder any more.
    files.RemoveItem(0);
    EXPECT_FALSE(files.ShowsFolderAsItIs());
    files.Refresh();
    EXPECT_EQ(rowTexts(files), listed);

    std::filesystem::remove(alpha / "a.txt");
    EXPECT_FALSE(files.ShowsFolderAsItIs());
    files.Refresh();
    // The old listing less one name: comparing the whole also checks that the order has been kept.
    Texts expected = listed;
    std::erase(expected, "a.txt");
    EXPECT_EQ(rowTexts(files), expected);
}

// No path reaches outside the drives: the empty path, a "\\?\unix\" path and a relative one while
// the working directory is outside every drive name no folder of the lists.
TEST_F(FileSystemLists, ListsRefuseAPathThatNamesNoDrive) {
    const std::filesystem::path outside = prefix.path() / "outside";
    // The outside folder gets its own "windows", so a list that wrongly followed the host's
    // working directory would find something to show.
    std::filesystem::create_directories(outside / "windows");
    TempPrefix::writeHostFile(outside / "host.txt");
    TempPrefix::writeHostFile(outside / "windows" / "host.ini");
    // The working directory belongs to the whole process. The destructor puts it back even when a
    // failed ASSERT leaves the test early, and the saved path must be read before the change
    // below.
    struct Restore {
        std::filesystem::path saved = std::filesystem::current_path();
        ~Restore() { std::filesystem::current_path(saved); }
    } restore;
    std::filesystem::current_path(outside);
    ASSERT_EQ(prefix.fs().currentDirectory().substr(0, 9), "\\\\?\\unix\\");
    std::string unixPath = "\\\\?\\unix" + outside.string();
    std::replace(unixPath.begin(), unixPath.end(), '/', '\\');

    forms::FileListBox files(&form, {2205, 6015, 1215, 285}, prefix.fs());
    forms::DirListBox dirs(&form, {1200, 1560, 2775, 4140}, prefix.fs());
    EXPECT_EQ(files.Path(), "") << "started outside the drives";
    EXPECT_EQ(files.ListCount(), 0);
    EXPECT_EQ(dirs.Path(), "");
    ASSERT_TRUE(files.setPath("c:\\windows"));
    ASSERT_TRUE(dirs.setPath("c:\\windows"));
    QSignalSpy changes(&dirs, &forms::DirListBox::Change);
    for (const std::string& path : {std::string(), std::string("windows"), std::string("\\"),
                                    unixPath, unixPath + "\\windows"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(files.setPath(path));
        EXPECT_EQ(files.ListCount(), 0);
        EXPECT_EQ(files.Path(), "");
        // The path is empty now, and Refresh must not read that as the working directory.
        files.Refresh();
        EXPECT_EQ(files.ListCount(), 0);
        // Fills the list again, so the next refused path has rows to clear.
        ASSERT_TRUE(files.setPath("c:\\windows"));

        EXPECT_FALSE(dirs.setPath(path));
        // The folder list keeps the folder it had, where the file list above has lost its own.
        EXPECT_EQ(dirs.Path(), "C:\\windows");
    }
    EXPECT_EQ(changes.count(), 0);

    // Inside a drive a relative path is fine: it names a folder of that drive.
    std::filesystem::current_path(prefix.driveC());
    EXPECT_TRUE(files.setPath("windows"));
    EXPECT_EQ(files.Path(), "C:\\windows");
    EXPECT_TRUE(dirs.setPath("recycled"));
    EXPECT_EQ(dirs.Path(), "C:\\recycled");
    // Even with the working directory on a drive, an empty path names no folder.
    EXPECT_FALSE(files.setPath(""));
    EXPECT_EQ(files.Path(), "");
}

TEST_F(FileSystemLists, FileListRightClickLeavesTheSelection) {
    forms::FileListBox files(&form, {120, 360, 1935, 2235}, prefix.fs());
    files.setShowHidden(true);
    files.setShowSystem(true);
    ASSERT_TRUE(files.setPath("c:\\alpha"));
    showWindow(&files);
    QSignalSpy clicks(&files, &forms::FileListBox::Click);
    QSignalSpy ups(&files, &forms::FileListBox::MouseUp);

    // With both switches on the rows are .dot.txt, a.txt, B.doc, h.txt and s.sys, so row 1 is
    // a.txt and the later right click falls on h.txt.
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, rowCentre(files, 1));
    EXPECT_EQ(files.FileName(), "a.txt");
    EXPECT_EQ(clicks.count(), 1);

    const QPoint at = rowCentre(files, 3);
    QTest::mouseClick(files.viewport(), Qt::RightButton, Qt::ShiftModifier, at);
    EXPECT_EQ(files.FileName(), "a.txt");
    EXPECT_EQ(clicks.count(), 1);
    // Both buttons report MouseUp, though only the left one selects and clicks.
    ASSERT_EQ(ups.count(), 2);
    // The click is given in viewport coordinates, but the signal counts from the list's own
    // corner, so the viewport's offset is added before the change to 15 twips a pixel.
    const QPoint inList = at + files.viewport()->pos();
    EXPECT_EQ(ups[1], (QList<QVariant>{2, 1, inList.x() * 15, inList.y() * 15}));
    EXPECT_EQ(ups[0].at(0).toInt(), 1);

    // Down goes from a.txt to B.doc, which shows that the right click did not move the current row
    // unseen. A selection by key counts as a Click.
    QTest::keyClick(&files, Qt::Key_Down);
    EXPECT_EQ(files.FileName(), "B.doc");
    EXPECT_EQ(clicks.count(), 2);
}
