/*
 * Drives the popup menu behind the main window's Image6 button from a mouse click through to what
 * its commands do to files, the clipboard and other windows. The fixture swaps the popup for a
 * hook that notes the request and triggers the action a test named, so a command runs inside the
 * click itself. Commands that walk a drive finish later, on the event loop, and their tests wait
 * for that end before looking at the disk. Commands that open a modal window hold the test inside
 * the click, so a timer set beforehand has to inspect and close the window.
 */
#include "kiv/gui/app/hot_stuff_menu.h"
#include "kiv/gui/drivecheck/check_in_drive.h"
#include "kiv/gui/main/main_window.h"
#include "kiv/gui/uninstall/uninstaller_window.h"
#include "kiv/gui/untouchable/untouchable_folders.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/forms/twips.h"
#include "platform/winapi/kernel32.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/main/main_fixture.h"
#include "tests/support/read_threads.h"
#include "tests/support/walk_end.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace forms = platform::forms;
using kiv::drivecheck::CheckInDrive;
using kiv::main::Main;
using kiv::testing::records;
using kiv::testing::rowTexts;
using kiv::testing::storeAttributes;
using kiv::testing::TempPrefix;
using kiv::testing::walkEnded;
using Names = std::vector<std::string>;

class HotStuffMenuTest : public kiv::testing::StartedBeforeFixture {
protected:
    void SetUp() override {
        StartedBeforeFixture::SetUp();
        // The menu item a test picks is triggered in place of showing the popup.
        forms::setPopupMenuHookForTesting([this](QMenu* menu, int x, int y) {
            // Noted before the choice is looked at, so a popup counts even when no item is picked.
            popups.push_back({menu, QPoint(x, y)});
            if (choice.empty()) return;
            // Items are found by Qt object name, not by their visible text. A misspelt name fails
            // the test here, but ASSERT leaves just the hook: the test body goes on.
            auto* item = menu->findChild<QAction*>(QString::fromStdString(choice));
            ASSERT_NE(item, nullptr) << choice;
            // Runs the command before returning, so choose() comes back only after the handler
            // has, including any modal loop it opens.
            item->trigger();
        });
        main = startMain();
        new kiv::app::HotStuffMenu(session, *main); // owned by the window, as in the program
    }

    // Clicks "Other hot stuff" at a point of the button and picks an item of the popup.
    void choose(const std::string& item, QPoint at = {}) {
        // QPoint(0, 0) counts as null in Qt, so passing it clicks the centre, not the corner.
        // Clearing the choice afterwards makes a later popup merely recorded. A nested call is
        // fine too: the outer click's hook has already read its choice by the time the inner call
        // clears it.
        choice = item;
        QTest::mouseClick(main->Image6, Qt::LeftButton, {},
                          at.isNull() ? main->Image6->rect().center() : at);
        choice.clear();
    }

    // symlink_status does not follow links, so a link whose target is gone still counts as
    // present.
    static bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

    // One request as the hook received it, with the position in screen coordinates. The menu
    // pointer is borrowed, not owned.
    struct Popup {
        QMenu* menu;
        QPoint at;
    };
    // A member of the derived class, so the window and the menu object it owns are destroyed
    // before the base fixture's members.
    std::unique_ptr<Main> main;
    std::string choice;
    std::vector<Popup> popups;
};

TEST_F(HotStuffMenuTest, PopsUpAtTheButtonsTopRightCornerWhereverItIsClicked) {
    for (const QPoint at : {QPoint(2, 2), QPoint(40, 42), QPoint(20, 10)})
        choose("", at);
    ASSERT_EQ(popups.size(), 3u);
    // At 15 twips to the pixel this is (55, 227) within the window, then mapped to the screen.
    const QPoint corner = main->mapToGlobal(QPoint(forms::px(825), forms::px(3405)));
    for (const auto& popup : popups) {
        EXPECT_EQ(popup.menu, main->mnuHotStuff);
        EXPECT_EQ(popup.at, corner);
    }
    // QRect::topRight() is the last column inside the rectangle, so one pixel is added to reach
    // the edge: 54 + 1 = 55.
    EXPECT_EQ(main->Image6->geometry().topRight() + QPoint(1, 0),
              main->mapFromGlobal(corner)); // the button's top-right corner
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(HotStuffMenuTest, ClearDustBinAndRecentDocumentsDeleteTheFilesDirectlyInTheirFolders) {
    // Windows elsewhere: the commands still name c:\windows\recent\.
    platform::winapi::setDirectoryAnswersForTesting("C:\\WIN98", "C:\\WIN98\\SYSTEM");
    const struct {
        const char* item;
        fs::path folder;
    } commands[] = {{"mnuClearDustBin", prefix.driveC() / "recycled"},
                    {"mnuClearRecent", prefix.driveC() / "windows" / "recent"}};
    // With d: current and holding a recycled folder of its own, a command that followed the
    // current drive would delete keep.txt.
    const fs::path d = prefix.addDrive('d');
    ASSERT_TRUE(main->Drive1->setDrive("d:"));
    TempPrefix::writeHostFile(d / "recycled" / "keep.txt");
    for (const auto& command : commands) {
        SCOPED_TRACE(command.item);
        // Upper case, a space and a missing extension: the deletion must not depend on any of
        // them.
        for (const char* name : {"a.doc", "B.TXT", "no dot"})
            TempPrefix::writeHostFile(command.folder / name);
        TempPrefix::writeHostFile(command.folder / "sub" / "inner.txt");
        choose(command.item);
        for (const char* name : {"a.doc", "B.TXT", "no dot"})
            EXPECT_FALSE(present(command.folder / name)) << name;
        // Only files directly in the folder go; subfolders keep theirs. The folder therefore still
        // exists for the second click, which finds no file to delete.
        EXPECT_TRUE(present(command.folder / "sub" / "inner.txt"));

        // Missing or empty: nothing happens and nothing is said.
        choose(command.item);
        fs::remove_all(command.folder);
        choose(command.item);
        // Clearing a missing folder must not create it.
        EXPECT_FALSE(present(command.folder));
    }
    EXPECT_TRUE(present(d / "recycled" / "keep.txt")); // always drive c:
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(HotStuffMenuTest, ClearingStopsAtTheFirstFileThatCannotBeDeleted) {
    const fs::path bin = prefix.driveC() / "recycled";
    for (const char* name : {"a", "b", "c"})
        TempPrefix::writeHostFile(bin / name);
    // The failure sits on the middle name, so one file shows what happens before it and another
    // what happens after.
    storeAttributes(bin / "b", "0x1"); // read-only
    choose("mnuClearDustBin");
    EXPECT_FALSE(present(bin / "a")); // deleted before the failure: stays deleted
    EXPECT_TRUE(present(bin / "b"));
    // Still there because clearing stops at b instead of skipping it.
    EXPECT_TRUE(present(bin / "c"));
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(HotStuffMenuTest, ClearClipboardEmptiesIt) {
    // Filled first, since a clipboard that was empty anyway would prove nothing.
    QGuiApplication::clipboard()->setText("secret");
    choose("mnuClearClipboard");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(HotStuffMenuTest, DeleteAllKivDatAsksThenWalksTheCurrentDriveWithTheHourglass) {
    const fs::path d = prefix.addDrive('d');
    for (const char* folder : {"", "a/", "a/b/", "c/"}) {
        TempPrefix::writeHostFile(d / folder / "f.txt");
        TempPrefix::writeHostFile(d / folder / "kiv.dat", records({"f.txt"}, 100));
        // 0x6 is hidden (0x2) plus system (0x4); such snapshots must be deleted as well.
        storeAttributes(d / folder / "kiv.dat", "0x6");
    }
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv.dat", records({"x"}, 100));
    ASSERT_TRUE(main->Drive1->setDrive("d:"));
    // One line in each list, so that keeping them on No and emptying them on Yes can both be seen.
    main->lstNew->AddItem("a.txt");
    main->lstDel->AddItem("b.txt");

    // No: nothing changes, no hourglass.
    dialogs.answerMessage(forms::vbNo);
    choose("mnuDeleteKivDat");
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text,
              "Are you really sure that you want to delete all kiv saving files ?");
    EXPECT_EQ(dialogs.asked()[0].title, "Remove all kiv.dat");
    EXPECT_EQ(dialogs.asked()[0].flags, forms::vbYesNo | forms::vbQuestion);
    EXPECT_TRUE(present(d / "a" / "b" / "kiv.dat"));
    EXPECT_EQ(main->lstNew->ListCount(), 1);
    EXPECT_EQ(main->lstDel->ListCount(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Yes: every snapshot of d: goes, from its root D:\; drive c: keeps its own.
    dialogs.answerMessage(forms::vbYes);
    choose("mnuDeleteKivDat");
    // The walk's end is handled at a later turn of the event loop: until then it is under way.
    const forms::Pointer during = forms::mousePointer();
    ASSERT_TRUE(walkEnded(main->walkJob()));
    // The record of questions accumulates: one from the No round, one from this.
    EXPECT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(during, forms::Pointer::Hourglass);
    for (const char* folder : {"", "a/", "a/b/", "c/"})
        EXPECT_FALSE(present(d / folder / "kiv.dat")) << folder;
    EXPECT_TRUE(present(prefix.driveC() / "windows" / "kiv.dat"));
    EXPECT_TRUE(present(prefix.driveC() / "kiv.dat"));
    EXPECT_EQ(main->lstNew->ListCount(), 0);
    EXPECT_EQ(main->lstDel->ListCount(), 0);
    EXPECT_EQ(main->lblMode->Caption(), "Delete");
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    // The delete walk leaves no folder index behind on c:.
    EXPECT_FALSE(present(prefix.driveC() / "kiv-folders.dat"));

    // On a drive without any snapshot the lists are emptied all the same.
    main->lstNew->AddItem("again");
    dialogs.answerMessage(forms::vbYes);
    choose("mnuDeleteKivDat");
    ASSERT_TRUE(walkEnded(main->walkJob()));
    EXPECT_EQ(main->lstNew->ListCount(), 0);
}

TEST_F(HotStuffMenuTest, CheckInDriveOpensModallyAndAfreshEachTime) {
    const fs::path d = prefix.addDrive('d', "data");
    TempPrefix::writeHostFile(d / "x.txt");
    // The snapshot names a file that is not on disk, which is what puts a line in the deleted
    // list.
    TempPrefix::writeHostFile(d / "games" / "kiv.dat", records({"gone.exe"}, 100));
    ASSERT_TRUE(main->Drive1->setDrive("d:"));
    struct Seen {
        std::string caption;
        bool modal = false;
        Names news, deleted;
        // Starts at -2 because -1 is a real answer, meaning no line selected.
        int newIndex = -2;
    };
    std::vector<Seen> seen;
    // The first check leaves an empty kiv.dat in the root of d:. It records no names, so the
    // second opening must list the same new files again.
    for (int opening = 0; opening < 2; ++opening) {
        // Watches the window the menu opens, waits for its check and closes it.
        QTimer watcher;
        // Connected and started before the menu click, because choose() does not return until this
        // handler has closed the window.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* window = qobject_cast<CheckInDrive*>(QApplication::activeModalWidget());
            if (window == nullptr || window->lblPath->Caption() != "Done ...") return;
            seen.push_back({window->caption(), window->windowModality() == Qt::ApplicationModal,
                            rowTexts(*window->lstNew), rowTexts(*window->lstDel),
                            window->lstNew->ListIndex()});
            QTest::mouseClick(window->Command1, Qt::LeftButton); // "Close"
        });
        watcher.start(20);
        choose("mnuCheckInDrive");
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.caption, "Check movements in drive d:");
        EXPECT_TRUE(s.modal);
        EXPECT_EQ(s.news, (Names{"d:\\", "\t.windows-label", "\tx.txt"}));
        EXPECT_EQ(s.deleted, (Names{"d:\\games\\", "\tgone.exe"}));
        // Rows count from 0, so 2 is the last of the three new lines: the end of the list stands
        // selected.
        EXPECT_EQ(s.newIndex, 2);
    }
    EXPECT_FALSE(session.walkSlot().busy());
}

TEST_F(HotStuffMenuTest, UninstallerOpensModallyAndUntouchableFoldersBesideTheMainWindow) {
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv" / "mygame",
                              records({"c:\\games\\", "a.exe"}, 200));
    Names listed;
    bool modal = false;
    // Queued now, it fires once the modal window's event loop runs, inside the choose() below.
    QTimer::singleShot(0, [&] {
        auto* window =
            qobject_cast<kiv::uninstall::Uninstaller*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // Set only past the check above, so it also proves that this handler ran and found the
        // window.
        modal = true;
        listed = rowTexts(*window->File1);
        window->unload();
    });
    choose("mnuUninstaller"); // returns only when the modal window has closed
    EXPECT_TRUE(modal);
    EXPECT_EQ(listed, Names{"mygame"});

    choose("mnuUntouchFolders");
    auto* folders = main->findChild<kiv::untouchable::UntouchableFolders*>();
    ASSERT_NE(folders, nullptr);
    EXPECT_TRUE(folders->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // Main stays usable
    // An unsaved line marks this window; a window loaded afresh would not show it.
    folders->lstFolders->AddItem("c:\\games\\");
    choose("mnuUntouchFolders"); // again: the open window, not loaded afresh
    EXPECT_EQ(main->findChildren<kiv::untouchable::UntouchableFolders*>().size(), 1);
    EXPECT_EQ(folders->lstFolders->ListCount(), 1);
    // Unloading is what writes the list to disk.
    folders->unload();
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat"),
              records({"c:\\games\\"}, 128));
}

TEST_F(HotStuffMenuTest, NoSecondWalkStartsWhileOneRunsWhicheverCommandStartedIt) {
    const fs::path d = prefix.addDrive('d');
    for (int i = 0; i < 20; ++i)
        TempPrefix::writeHostFile(d / ("f" + std::to_string(i)) / "x.txt");
    ASSERT_TRUE(main->Drive1->setDrive("d:"));

    // During a whole-drive save (its end not handled yet), neither the delete nor the drive check
    // starts.
    QTest::mouseClick(main->Image3, Qt::LeftButton, {}, main->Image3->rect().center());
    // The slot stays taken until the event loop handles the walk's end. No event loop is run
    // between here and walkEnded(), so both commands below meet a busy slot however fast the disk
    // work is.
    ASSERT_TRUE(session.walkSlot().busy());
    choose("mnuDeleteKivDat");
    choose("mnuCheckInDrive");
    ASSERT_TRUE(walkEnded(main->walkJob()));
    // The delete is refused before its question is asked, not after a Yes.
    EXPECT_TRUE(dialogs.asked().empty());
    for (int i = 0; i < 20; ++i) // the save went through to its end
        EXPECT_TRUE(present(d / ("f" + std::to_string(i)) / "kiv.dat")) << i;

    // During the drive check, neither the whole-drive save nor the delete starts.
    for (int i = 0; i < 20; ++i)
        TempPrefix::writeHostFile(d / ("f" + std::to_string(i)) / "new.txt");
    // Kept to show that neither the drive check nor the refused save rewrites the folder index.
    const std::string indexBefore = TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat");
    bool tried = false;
    // Each folder checked without a snapshot leaves an empty kiv.dat, a little slowly: the check
    // lasts while the test tries.
    for (int i = 0; i < 20; ++i)
        fs::remove(d / ("f" + std::to_string(i)) / "kiv.dat");
    // On the walk's own thread, so that it slows the walk (beside it, the pool would make them
    // all at once).
    const kiv::testing::ReadThreads oneThread(1);
    // Returning false reports no fault: every operation still succeeds, just 2 ms later.
    prefix.fs().setFaultHook([](platform::dosfs::Operation, const fs::path&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* window = qobject_cast<CheckInDrive*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        // Waits until the check is past the root and inside one of the f folders, then tries once.
        if (!tried && window->lblPath->Caption().starts_with("Checking d:\\f")) {
            ASSERT_TRUE(session.walkSlot().busy());
            EXPECT_FALSE(main->walkWholeDrive(kiv::snapshot::WalkMode::Save));
            choose("mnuDeleteKivDat");
            tried = true;
        }
        // Independent of the attempt above, so the modal window closes and choose() returns even
        // if that never happened; the check of tried then reports it.
        if (window->lblPath->Caption() == "Done ...") window->unload();
    });
    watcher.start(0);
    choose("mnuCheckInDrive");
    // Removed before the ASSERT, which could leave the test early with the delay still in place.
    prefix.fs().setFaultHook(nullptr);
    ASSERT_TRUE(tried);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat"), indexBefore);
    // All twenty were removed before the check, so their return shows that it reached every folder
    // and that no delete walk ran.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(present(d / ("f" + std::to_string(i)) / "kiv.dat")) << i;
    EXPECT_FALSE(session.walkSlot().busy());
}

} // namespace
