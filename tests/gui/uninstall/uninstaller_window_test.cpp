/*
 * Works the uninstaller window with mouse and keys on a scratch drive and then looks at what is
 * left on the disk. The tests write their uninstall files before open(), so that File1 lists them;
 * choosing one there fills the preview in lstFile. Command1 runs the lines of that preview in the
 * mode of the option buttons and, with Check1 set, deletes the chosen uninstall file as well.
 * Tests that go through showUninstaller() are held up while the window is open, so their clicks
 * come from timers set beforehand.
 */
#include "kiv/gui/main/main_window.h"
#include "kiv/gui/uninstall/uninstaller_window.h"
#include "platform/forms/system.h"
#include "tests/support/main/main_fixture.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/control_table_check.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::testing::click;
using kiv::testing::clickRow;
using kiv::testing::placed;
using kiv::testing::records;
using kiv::testing::rowTexts;
using kiv::testing::TempPrefix;
using kiv::uninstall::Uninstaller;
using Lines = std::vector<std::string>;

// Adds a loaded main window and three files in c:\games to the started session of the base
// fixture. Each file holds its own name.
class UninstallerTest : public kiv::testing::StartedBeforeFixture {
protected:
    void SetUp() override {
        // Comes first, because the main window is built on the session that the base sets up.
        StartedBeforeFixture::SetUp();
        main = std::make_unique<kiv::main::Main>(session);
        main->load();
        for (const char* name : {"a.exe", "readme.txt", "other.dat"})
            TempPrefix::writeHostFile(games / name, name);
    }

    // Writes the records directly instead of through the program's writer, so a test can give the
    // file any name. The texts carry no tabs, as in a stored file.
    void writeUninstallFile(const std::string& name, const Lines& texts) {
        TempPrefix::writeHostFile(kivFolder / name, records(texts, 200));
    }

    // Loads the window before showing it. The caller owns the window, which closes with the test.
    std::unique_ptr<Uninstaller> open() {
        auto window = std::make_unique<Uninstaller>(session);
        window->load();
        kiv::testing::showWindow(window.get());
        return window;
    }

    std::unique_ptr<kiv::main::Main> main;
    // The base class holds prefix, so it is ready when these two paths are worked out.
    fs::path games = prefix.driveC() / "games";
    fs::path kivFolder = prefix.driveC() / "windows" / "kiv";
};

TEST_F(UninstallerTest, OpensWithItsLayoutAndCreatesTheUninstallFileFolder) {
    // Makes sure that it is the opening of the window, and not the main window's load, that
    // creates the folder.
    ASSERT_FALSE(fs::exists(kivFolder));
    auto window = open();
    EXPECT_TRUE(fs::is_directory(kivFolder));
    EXPECT_EQ(window->File1->ListCount(), 0);
    EXPECT_EQ(window->caption(), "Kiv Uninstaller");
    EXPECT_TRUE(window->showInTaskbar());
    EXPECT_EQ(window->border(), forms::Form::Border::Sizable);
    const auto flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->windowIcon().isNull());
    // Sizes and places are given in design units, which px() and placed() turn into pixels.
    EXPECT_EQ(window->size(), QSize(forms::px(6375), forms::px(4455)));

    kiv::testing::expectBuiltFrom(*window, Uninstaller::controlTable());
    // A few controls against the layout as it was designed, so that the table cannot drift.
    EXPECT_EQ(window->File1->geometry(), placed({120, 360, 1935, 2235}));
    EXPECT_EQ(window->Check1->geometry(), placed({3360, 2880, 2895, 375}));
    EXPECT_EQ(window->Check1->Caption(), "Delete Uninstall file after completing");
    EXPECT_EQ(window->Command1->geometry(), placed({120, 3960, 1935, 375}));
    EXPECT_TRUE(window->Option1->Value());
    EXPECT_EQ(window->Check1->Value(), 0);
    EXPECT_FALSE(window->File2->isVisible());
    // The two file lists differ on purpose: File2 is never seen and takes in hidden and system
    // files, while File1 leaves them out, so a hidden file in the kiv folder cannot be chosen.
    EXPECT_TRUE(window->File2->ShowHidden() && window->File2->ShowSystem());
    EXPECT_FALSE(window->File1->ShowHidden() || window->File1->ShowSystem());
    EXPECT_EQ(window->mnuDel->actions().size(), 1);
    EXPECT_EQ(window->mnuDelete->text(), "Delete uninstall file");

    // The controls keep their places when the window grows.
    window->resize(800, 600);
    // Lets the resize reach the window before the places are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Command2->geometry(), placed({2160, 3960, 1935, 375}));
    EXPECT_EQ(window->lstFile->geometry(), placed({2160, 360, 4095, 2205}));
}

TEST_F(UninstallerTest, ThePreviewFollowsTheFileChosenByMouseOrKeys) {
    writeUninstallFile("games", {"c:\\games\\", "a.exe", "readme.txt"});
    writeUninstallFile("tools", {"c:\\tools\\", "t.exe"});
    TempPrefix::writeHostFile(kivFolder / "secret", records({"c:\\x\\"}, 200));
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\windows\\kiv\\secret", 2)); // hidden: not listed
    auto window = open();
    EXPECT_EQ(rowTexts(*window->File1), (Lines{"games", "tools"}));

    clickRow(window->File1, 0);
    EXPECT_EQ(rowTexts(*window->lstFile), (Lines{"c:\\games\\", "\ta.exe", "\treadme.txt"}));
    // The keys move the choice without a click. The preview is replaced each time, not added to.
    QTest::keyClick(window->File1, Qt::Key_Down);
    EXPECT_EQ(window->File1->FileName(), "tools");
    EXPECT_EQ(rowTexts(*window->lstFile), (Lines{"c:\\tools\\", "\tt.exe"}));
    QTest::keyClick(window->File1, Qt::Key_Up);
    EXPECT_EQ(rowTexts(*window->lstFile), (Lines{"c:\\games\\", "\ta.exe", "\treadme.txt"}));
}

TEST_F(UninstallerTest, UninstallFilesOnlyDeletesTheNamedFiles) {
    writeUninstallFile("games", {"c:\\games\\", "a.exe", "readme.txt"});
    auto window = open();
    clickRow(window->File1, 0);
    // No option was touched, so the run uses Option1, files only, which is set on opening.
    click(window->Command1);
    EXPECT_FALSE(fs::exists(games / "a.exe"));
    EXPECT_FALSE(fs::exists(games / "readme.txt"));
    EXPECT_TRUE(fs::exists(games / "other.dat"));
    // The button read "Cancel" until the run; after it there is nothing left to cancel.
    EXPECT_EQ(window->Command2->Caption(), "Close");
    // Check1 cleared: the uninstall file and the preview stay.
    EXPECT_TRUE(fs::exists(kivFolder / "games"));
    EXPECT_EQ(window->File1->ListCount(), 1);
    // The folder line and its two file lines, although both files are gone by now.
    EXPECT_EQ(window->lstFile->ListCount(), 3);
}

// A deep folder's path and a name longer than a record go on over several records: the preview
// shows them whole and the run removes the files of that folder.
TEST_F(UninstallerTest, TheFilesOfADeepFolderArePreviewedWholeAndRemoved) {
    const std::string deepName =
        std::string(120, 'n') + "\\node_modules\\" + std::string(100, 'p') + "\\lib";
    // The same folder as the DOS path built below, in host form; the two must be changed together.
    const fs::path deep = games / "node_modules" / std::string(120, 'n') / "node_modules" /
                          std::string(100, 'p') / "lib";
    // 213 bytes: too long for one record, but within the 255 that a Linux file name may have.
    const std::string longName = std::string(210, 'l') + ".js";
    TempPrefix::writeHostFile(deep / longName, "l");
    TempPrefix::writeHostFile(deep / "index.js", "i");
    // In the deep folder but not named, so it has to survive.
    TempPrefix::writeHostFile(deep / "user.js", "u");
    // 22 + 238 + 1 = 261 bytes, so the folder line alone needs more than one record.
    const std::string folder = "c:\\games\\node_modules\\" + deepName + "\\";
    // Plain records follow each continued one, and a second folder comes last, so a mistake in
    // joining the parts would move the later names to the wrong folder.
    TempPrefix::writeHostFile(kivFolder / "deep", kiv::testing::longRecords(folder, 200) +
                                                      records({"index.js"}, 200) +
                                                      kiv::testing::longRecords(longName, 200) +
                                                      records({"c:\\games\\", "a.exe"}, 200));
    auto window = open();
    clickRow(window->File1, 0);
    EXPECT_EQ(rowTexts(*window->lstFile),
              (Lines{folder, "\tindex.js", "\t" + longName, "c:\\games\\", "\ta.exe"}));
    click(window->Command1);
    EXPECT_FALSE(fs::exists(deep / "index.js"));
    EXPECT_FALSE(fs::exists(deep / longName));
    EXPECT_FALSE(fs::exists(games / "a.exe"));
    EXPECT_TRUE(fs::exists(deep / "user.js"));
    EXPECT_TRUE(fs::exists(games / "readme.txt"));
}

TEST_F(UninstallerTest, UninstallFoldersAndFilesEmptiesAndRemovesTheFolder) {
    TempPrefix::writeHostFile(games / "hidden.ini", "h");
    // Hidden and system here, read-only on the next line: neither may keep the folder from being
    // emptied.
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\games\\hidden.ini", 2 | 4));
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\games\\other.dat", 1));
    TempPrefix::writeHostFile(prefix.driveC() / "tools" / "t.exe");
    TempPrefix::writeHostFile(prefix.driveC() / "tools" / "sub" / "s.dat");
    writeUninstallFile("games", {"c:\\games\\", "a.exe", "c:\\tools\\"});
    auto window = open();
    clickRow(window->File1, 0);
    click(window->Option2);
    ASSERT_TRUE(window->Option2->Value());
    // A click turns the cleared box on, so the run also deletes the uninstall file.
    click(window->Check1);
    ASSERT_EQ(window->Check1->Value(), 1);
    click(window->Command1);

    // Gone with the files that no line named, since this mode empties a folder before removing it.
    EXPECT_FALSE(fs::exists(games));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "tools" / "t.exe"));
    // The subfolder is not named, so its file stays and keeps c:\tools in place.
    EXPECT_TRUE(fs::exists(prefix.driveC() / "tools" / "sub" / "s.dat"));
    // Check1: the uninstall file is gone from disk and list, the preview is empty.
    EXPECT_FALSE(fs::exists(kivFolder / "games"));
    EXPECT_EQ(window->File1->ListCount(), 0);
    EXPECT_EQ(window->lstFile->ListCount(), 0);
    EXPECT_EQ(window->Command2->Caption(), "Close");
}

// One DLL appeared in the Windows folder, and a new folder whose only content is a new folder:
// "folders and files" takes back both folders and the DLL, and nothing else of the Windows folder.
TEST_F(UninstallerTest, FoldersAndFilesLeavesTheWindowsFolderAndRemovesNewFoldersDeepestFirst) {
    // The Windows folder is the exception to emptying a named folder. There only the named new.dll
    // goes, because the other files belong to the system, the user or the program itself.
    const fs::path windows = prefix.driveC() / "windows";
    TempPrefix::writeHostFile(windows / "important-user-file.ini", "mine");
    TempPrefix::writeHostFile(windows / "kiv-untouchable.dat", "list");
    TempPrefix::writeHostFile(windows / "kiv.dat", "snapshot");
    TempPrefix::writeHostFile(windows / "new.dll", "dll");
    TempPrefix::writeHostFile(prefix.driveC() / "app" / "data" / "d.bin", "d");
    writeUninstallFile("app",
                       {"c:\\windows\\", "new.dll", "c:\\app\\", "c:\\app\\data\\", "d.bin"});
    auto window = open();
    clickRow(window->File1, 0);
    click(window->Option2);
    click(window->Command1);

    EXPECT_FALSE(fs::exists(windows / "new.dll"));
    EXPECT_EQ(TempPrefix::readHostFile(windows / "important-user-file.ini"), "mine");
    EXPECT_EQ(TempPrefix::readHostFile(windows / "kiv-untouchable.dat"), "list");
    EXPECT_EQ(TempPrefix::readHostFile(windows / "kiv.dat"), "snapshot");
    // The folder that holds the uninstall files survives too.
    EXPECT_TRUE(fs::is_directory(windows / "kiv"));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "app"));
    EXPECT_EQ(window->Command2->Caption(), "Close");
}

TEST_F(UninstallerTest, AnEmptyPreviewDeletesNothingButCheck1StillDeletesTheFile) {
    writeUninstallFile("games", {"c:\\games\\", "a.exe"});
    auto window = open();
    // The run takes its lines from the preview and not from the file on disk, so with an empty
    // preview a.exe is left alone. Check1 goes by the choice in File1, which is set, so the
    // uninstall file still goes.
    window->File1->setListIndex(0); // selected without the preview being filled
    click(window->Check1);
    click(window->Command1);
    EXPECT_TRUE(fs::exists(games / "a.exe"));
    EXPECT_FALSE(fs::exists(kivFolder / "games"));
    EXPECT_EQ(window->Command2->Caption(), "Close");
}

// A right-click does not move the choice. The item therefore acts on "games", chosen earlier, even
// though the pointer is over "tools".
TEST_F(UninstallerTest, ThePopupDeletesTheFileSelectedBeforeTheRightClick) {
    writeUninstallFile("games", {"c:\\games\\", "a.exe"});
    writeUninstallFile("tools", {"c:\\tools\\"});
    auto window = open();
    clickRow(window->File1, 0);

    QStringList shown;
    // Receives the menu when it pops up, so the test can note its items and trigger one by its
    // object name without a click on the menu.
    forms::setPopupMenuHookForTesting([&](QMenu* menu, int, int) {
        for (QAction* action : menu->actions())
            shown << action->text();
        if (auto* item = menu->findChild<QAction*>("mnuDelete")) item->trigger();
    });
    clickRow(window->File1, 1, Qt::RightButton); // over "tools"
    EXPECT_EQ(shown, QStringList{"Delete uninstall file"});
    EXPECT_FALSE(fs::exists(kivFolder / "games"));
    EXPECT_TRUE(fs::exists(kivFolder / "tools"));
    EXPECT_EQ(rowTexts(*window->File1), Lines{"tools"});
    EXPECT_EQ(rowTexts(*window->lstFile), (Lines{"c:\\games\\", "\ta.exe"})); // unchanged
    EXPECT_TRUE(fs::exists(games / "a.exe"));

    // With nothing selected the item deletes nothing.
    shown.clear();
    // The chosen file was deleted, so no row is chosen now. The menu still comes up, and its item
    // must then do nothing.
    clickRow(window->File1, 0, Qt::RightButton);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(fs::exists(kivFolder / "tools"));
    // A left-click pops nothing up.
    shown.clear();
    // The hook is still in place and would note a menu if one came up.
    clickRow(window->File1, 0);
    EXPECT_TRUE(shown.isEmpty());
}

// Joined to c:\windows\kiv\, the name becomes c:\windows\kiv\x\..\..\..\autoexec.bat. The three
// steps up cancel x, kiv and windows, which leaves c:\autoexec.bat, a file the window must not
// touch.
TEST_F(UninstallerTest, AListedNameHoldingABackslashDeletesNothingOutsideTheFolder) {
    // A Linux file literally named "x\..\..\..\autoexec.bat" in the uninstall-file folder.
    writeUninstallFile("x\\..\\..\\..\\autoexec.bat", {"c:\\games\\", "a.exe"});
    const std::string autoexec = TempPrefix::readHostFile(prefix.driveC() / "autoexec.bat");
    auto window = open();
    ASSERT_EQ(rowTexts(*window->File1), Lines{"x\\..\\..\\..\\autoexec.bat"});
    clickRow(window->File1, 0);
    // The first of two ways to delete the chosen file. The second is Check1 with Command1 below,
    // and both have to refuse this name.
    forms::setPopupMenuHookForTesting([&](QMenu* menu, int, int) {
        if (auto* item = menu->findChild<QAction*>("mnuDelete")) item->trigger();
    });
    clickRow(window->File1, 0, Qt::RightButton);
    window->Check1->setValue(1);
    click(window->Command1);
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "autoexec.bat"), autoexec);
    EXPECT_TRUE(fs::exists(kivFolder / "x\\..\\..\\..\\autoexec.bat"));
    // Nor did the run act on the lines stored in that file.
    EXPECT_TRUE(fs::exists(games / "a.exe"));
}

TEST_F(UninstallerTest, EachOpeningFromTheMainWindowStartsAfresh) {
    writeUninstallFile("games", {"c:\\games\\", "a.exe"});
    // What one opening looked like before anything was touched. The -1 defaults are values the
    // checks below do not accept, so a field left unfilled fails.
    struct Seen {
        bool modal = false;
        bool option1 = false;
        int check1 = -1;
        int preview = -1;
        std::string command2;
    };
    std::vector<Seen> seen;
    // A std::function, so that the lambda can name itself when it has to try again.
    std::function<void()> inspect = [&] {
        auto* window = qobject_cast<Uninstaller*>(QApplication::activeModalWidget());
        if (window == nullptr) {
            // The window may not be up yet when the timer fires, so look again in 10 ms.
            QTimer::singleShot(10, inspect);
            return;
        }
        // Noted before the clicks below change each of these values.
        seen.push_back({window->windowModality() == Qt::ApplicationModal, window->Option1->Value(),
                        window->Check1->Value(), window->lstFile->ListCount(),
                        window->Command2->Caption()});
        // Change everything, then close with Command2.
        clickRow(window->File1, 0);
        click(window->Command1); // Command2 now reads "Close"
        click(window->Option2);
        click(window->Check1);
        // Closing the window lets showUninstaller() return, and the loop goes on to the next
        // opening.
        click(window->Command2);
    };
    for (int opening = 0; opening < 2; ++opening) {
        // Set before the call, which does not return until the window is closed; the timer fires
        // while the window is open.
        QTimer::singleShot(0, inspect);
        kiv::uninstall::showUninstaller(session);
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& s : seen) {
        EXPECT_TRUE(s.modal);
        EXPECT_TRUE(s.option1);
        EXPECT_EQ(s.check1, 0);
        EXPECT_EQ(s.preview, 0);
        EXPECT_EQ(s.command2, "Cancel");
    }
}

TEST_F(UninstallerTest, ClosingItDoesNotEndTheProgram) {
    // The main window is a tool window (no task-bar entry), which Qt does not count as a window
    // that keeps the program running; inside the program's event loop, closing the Uninstaller
    // would then end it.
    main->showModeless();
    kiv::testing::showWindow(main.get());
    // Shared, not a plain local: if the program does end early, the 300 ms timer is still waiting
    // when the test returns and must not be left with a dangling reference.
    auto stillRunning = std::make_shared<bool>(false);
    // Waits for exec() to start, because closing the last counted window can only end a loop that
    // is running.
    QTimer::singleShot(0, main.get(), [this, stillRunning] {
        // Set before showUninstaller() blocks, to press Command2 once the window is open.
        QTimer::singleShot(0, [] {
            if (auto* window = qobject_cast<Uninstaller*>(QApplication::activeModalWidget()))
                click(window->Command2);
        });
        kiv::uninstall::showUninstaller(session);
        // If closing the window ended the program, exec() would return before these 300 ms are
        // over and the flag would stay false. Otherwise the timer sets the flag and ends the loop
        // itself.
        QTimer::singleShot(300, qApp, [stillRunning] {
            *stillRunning = true;
            QCoreApplication::quit();
        });
    });
    QApplication::exec();
    EXPECT_TRUE(*stillRunning) << "the program ended when the Uninstaller closed";
}

TEST_F(UninstallerTest, ALoadedAgainFormStartsAfreshToo) {
    writeUninstallFile("games", {"c:\\games\\", "a.exe"});
    auto window = open();
    clickRow(window->File1, 0);
    click(window->Option2);
    click(window->Check1);
    // Set by hand, so the caption is changed without a run that would delete files.
    window->Command2->setCaption("Close");
    // The same window object is used again, so load() has to reset what the last use left: option,
    // box, preview and caption. A new object would hide a value that is only set on construction.
    window->unload();
    window->load();
    EXPECT_TRUE(window->Option1->Value());
    EXPECT_EQ(window->Check1->Value(), 0);
    EXPECT_EQ(window->lstFile->ListCount(), 0);
    EXPECT_EQ(window->Command2->Caption(), "Cancel");
}

} // namespace
