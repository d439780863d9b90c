#include "kiv/gui/drivecheck/check_in_drive.h"
#include "kiv/gui/main/main_window.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/forms/twips.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/main/main_fixture.h"
#include "tests/support/read_threads.h"
#include "tests/support/widgets/control_table_check.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace forms = platform::forms;
using kiv::drivecheck::CheckInDrive;
using kiv::main::Main;
using kiv::testing::click;
using kiv::testing::clickRow;
using kiv::testing::hostFile;
using kiv::testing::records;
using kiv::testing::rowTexts;
using kiv::testing::storeAttributes;
using kiv::testing::storedAttributes;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;

class CheckInDriveTest : public kiv::testing::StartedBeforeFixture {
protected:
    void SetUp() override {
        StartedBeforeFixture::SetUp();
        main = startMain();
        ASSERT_TRUE(main->Drive1->setDrive("d:"));
    }

    static void saved(const fs::path& folder, const Names& names) {
        TempPrefix::writeHostFile(folder / "kiv.dat", records(names, 100));
        storeAttributes(folder / "kiv.dat", "0x6");
    }
    static void files(const fs::path& folder, const Names& names) {
        fs::create_directories(folder);
        for (const auto& name : names)
            TempPrefix::writeHostFile(folder / name, "");
    }
    void untouchable(const Names& paths) {
        TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                                  records(paths, 128));
    }

    // Opens the window as the menu does, but modeless, so that the test keeps the thread. With
    // fast, its timer's first tick comes at once instead of after a second.
    std::unique_ptr<CheckInDrive> open(bool fast = true) {
        auto window = std::make_unique<CheckInDrive>(session);
        window->showModeless();
        kiv::testing::showWindow(window.get());
        if (fast) window->Timer1->setInterval(1);
        return window;
    }
    static bool done(const CheckInDrive& window) { return window.lblPath->Caption() == "Done ..."; }
    static void waitDone(const CheckInDrive& window) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return done(window); }, 10000));
    }

    fs::path d = prefix.addDrive('d', "data");
    std::unique_ptr<Main> main;
};

// The texts the window makes of the walk's findings: a folder line lower-cased (its file lines, a
// TAB and the name as found, are read from the lists below).
TEST(CheckTexts, CaptionProgressAndLines) {
    EXPECT_EQ(kiv::drivecheck::checkWindowCaption("d: [data]"), "Check movements in drive d:");
    EXPECT_EQ(kiv::drivecheck::progressCaption("C:\\Windows\\"), "Checking c:\\windows\\ ...");
    EXPECT_EQ(kiv::drivecheck::folderLine("D:\\Program Files\\"), "d:\\program files\\");
    EXPECT_EQ(kiv::drivecheck::DoneCaption, "Done ...");
}

TEST_F(CheckInDriveTest, ListsNewAndDeletedFilesFolderByFolderInWalkOrder) {
    saved(d, {".windows-label", "root.txt", "lost.txt"});
    files(d, {"root.txt", "NEW.TXT"});
    // Saved empty, then a file came; its subfolder was never saved.
    files(d / "alpha", {"One.txt"});
    saved(d / "alpha", {});
    files(d / "alpha" / "beta", {"two.txt"});
    files(d / "never", {"x.txt", "Y.TXT"});
    files(d / "same", {"s.txt"});
    saved(d / "same", {"s.txt"});
    // Renamed in case only, new hidden and system files, KIV.DAT beside the snapshot.
    files(d / "saved", {"a.txt", "readme.txt", "New File.TXT", "hidden.sys", "sys.bin", "KIV.DAT"});
    storeAttributes(d / "saved" / "hidden.sys", "0x2");
    storeAttributes(d / "saved" / "sys.bin", "0x4");
    saved(d / "saved", {"a.txt", "Gone.doc", "ReadMe.TXT", "kiv.dat", "KIV.DAT"});
    // Never entered: untouchable with everything below it, and folders that are not plain.
    untouchable({"d:\\untouch\\"});
    files(d / "untouch", {"u.txt"});
    files(d / "untouch" / "deep", {"d.txt"});
    for (const auto& [folder, attributes] : {std::pair{"ro", "0x1"}, std::pair{"hid", "0x2"},
                                             std::pair{"sys", "0x4"}, std::pair{"arch", "0x20"}}) {
        files(d / folder, {"f.txt"});
        storeAttributes(d / folder, attributes);
    }
    files(d / ".dot", {"f.txt"});
    files(prefix.path() / "elsewhere", {"f.txt"});
    fs::create_directory_symlink(prefix.path() / "elsewhere", d / "link");
    const std::string index = records({"C:\\"}, 128);
    TempPrefix::writeHostFile(prefix.driveC() / "kiv-folders.dat", index);
    const auto savedBytes = hostFile(d / "saved" / "kiv.dat");

    auto window = open();
    waitDone(*window);
    EXPECT_EQ(rowTexts(*window->lstNew),
              (Names{"d:\\", "\tnew.txt", "d:\\alpha\\", "\tone.txt", "d:\\alpha\\beta\\",
                     "\ttwo.txt", "d:\\never\\", "\tx.txt", "\ty.txt", "d:\\saved\\",
                     "\thidden.sys", "\tnew file.txt", "\tsys.bin"}));
    // A stored KIV.DAT matches no current name (every spelling of kiv.dat is left out of those).
    EXPECT_EQ(rowTexts(*window->lstDel),
              (Names{"d:\\", "\tlost.txt", "d:\\saved\\", "\tGone.doc", "\tKIV.DAT"}));
    EXPECT_EQ(window->lstNew->ListIndex(), 12);
    EXPECT_EQ(window->lstDel->ListIndex(), 4);
    EXPECT_EQ(window->Command1->Caption(), "Close");

    // Folders checked without a snapshot now hold an empty, visible one; nothing else is written.
    for (const auto& folder : {d / "never", d / "alpha" / "beta"}) {
        EXPECT_EQ(hostFile(folder / "kiv.dat"), "") << folder;
        EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "") << folder;
    }
    for (const char* folder : {"untouch", "untouch/deep", "ro", "hid", "sys", "arch", ".dot"})
        EXPECT_FALSE(fs::exists(d / folder / "kiv.dat")) << folder;
    EXPECT_FALSE(fs::exists(prefix.path() / "elsewhere" / "kiv.dat"));
    EXPECT_EQ(hostFile(d / "saved" / "kiv.dat"), savedBytes);
    EXPECT_EQ(storedAttributes(d / "saved" / "kiv.dat"), "0x6");
    EXPECT_EQ(hostFile(prefix.driveC() / "kiv-folders.dat"), index);

    // Closing when done.
    QTest::mouseClick(window->Command1, Qt::LeftButton);
    EXPECT_FALSE(window->isLoaded());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CheckInDriveTest, FileActionsAndTheUninstallFileWorkOnItsLines) {
    saved(d, {".windows-label"});
    files(d / "games", {"a.exe", "b.txt"});
    auto window = open();
    waitDone(*window);
    ASSERT_EQ(rowTexts(*window->lstNew), (Names{"d:\\games\\", "\ta.exe", "\tb.txt"}));
    // A folder line is no file: nothing is asked, nothing changes.
    window->lstNew->setListIndex(0);
    click(window->Image12);
    EXPECT_TRUE(dialogs.asked().empty());

    // Delete File on a file line: into the dust bin, the line goes, its folder line stays.
    clickRow(window->lstNew, 2);
    dialogs.answerMessage(forms::vbYes);
    click(window->Image12);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Are you sure that you want to delete the file 'b.txt' ?");
    EXPECT_FALSE(fs::exists(d / "games" / "b.txt"));
    EXPECT_TRUE(fs::exists(prefix.driveC() / "recycled" / "b.txt"));
    EXPECT_EQ(rowTexts(*window->lstNew), (Names{"d:\\games\\", "\ta.exe"}));
    EXPECT_EQ(window->lstNew->ListIndex(), -1);
    EXPECT_EQ(window->lstDel->ListCount(), 0);

    // Create Uninstall File keeps the folder lines and drops the file lines' TAB.
    dialogs.answerInput("mygame");
    click(window->Image1);
    EXPECT_EQ(dialogs.asked().back().text,
              "Please enter name of the uninstall file (no extension).");
    EXPECT_EQ(hostFile(prefix.driveC() / "windows" / "kiv" / "mygame"),
              records({"d:\\games\\", "a.exe"}, 200));
}

TEST_F(CheckInDriveTest, StartsOneSecondAfterOpeningWithTheDriveInItsCaption) {
    files(d, {"a.txt"});
    QElapsedTimer clock;
    clock.start();
    auto window = open(/*fast=*/false);
    EXPECT_EQ(window->caption(), "Check movements in drive d:");
    EXPECT_EQ(window->Timer1->Interval(), 1000);
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_EQ(window->lblPath->Caption(), "");
    EXPECT_EQ(window->Command1->Caption(), "Cancel");
    QTest::qWait(800);
    EXPECT_EQ(window->lblPath->Caption(), "");
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    waitDone(*window);
    EXPECT_GE(clock.elapsed(), 900); // a coarse timer may fire up to 5% early
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_EQ(rowTexts(*window->lstNew), (Names{"d:\\", "\t.windows-label", "\ta.txt"}));
    EXPECT_EQ(window->lstDel->ListCount(), 0);
    EXPECT_EQ(window->lstDel->ListIndex(), -1);
}

TEST_F(CheckInDriveTest, WaitsForAnotherProgramsWalkSayingSoAndStartsWhenItEnds) {
    files(d, {"a.txt"});
    // Another program's walk: the prefix's lock taken through a file system of its own.
    platform::dosfs::FileSystem other(prefix.path());
    auto lock = other.lockWalks();
    ASSERT_TRUE(lock.has_value());
    auto window = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->caption() == "Waiting for another walk ..."; },
                                10000));
    // The label names the holder, here this very process.
    EXPECT_TRUE(window->lblPath->Caption().starts_with("Running: drivecheck_window_tests"))
        << window->lblPath->Caption();
    EXPECT_TRUE(
        window->lblPath->Caption().ends_with("(process " + std::to_string(::getpid()) + ")"));
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    EXPECT_EQ(window->Command1->Caption(), "Cancel");

    lock.reset();
    waitDone(*window);
    EXPECT_EQ(window->caption(), "Check movements in drive d:");
    EXPECT_EQ(rowTexts(*window->lstNew), (Names{"d:\\", "\t.windows-label", "\ta.txt"}));
    EXPECT_EQ(window->Command1->Caption(), "Close");
    EXPECT_TRUE(fs::exists(d / "kiv.dat"));
}

TEST_F(CheckInDriveTest, CancelEndsTheWaitForAnotherWalkAndALockThatCannotBeHadIsNamed) {
    files(d, {"a.txt"});
    {
        platform::dosfs::FileSystem other(prefix.path());
        auto lock = other.lockWalks();
        ASSERT_TRUE(lock.has_value());
        auto window = open();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->caption() == "Waiting for another walk ..."; }, 10000));
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        EXPECT_FALSE(window->isLoaded());
        lock.reset();
        // Long past a retry: the closed window never walks.
        QTest::qWait(600);
        EXPECT_FALSE(fs::exists(d / "kiv.dat"));
        EXPECT_EQ(window->lstNew->ListCount(), 0);
        EXPECT_FALSE(session.walkSlot().busy());
    }
    // A lock file that is no plain file: named in the label, not waited for.
    const fs::path lockFile = prefix.path() / ".kiv-walk.lock";
    fs::remove(lockFile);
    fs::create_directory(lockFile);
    auto window = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->lblPath->Caption().empty(); }, 10000));
    EXPECT_EQ(window->lblPath->Caption(),
              "The walk lock " + lockFile.string() + " is no plain file");
    EXPECT_EQ(window->caption(), "Check movements in drive d:");
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    fs::remove(lockFile);
}

// The folders of d: that hold a kiv.dat.
Names checkedFolders(const fs::path& d) {
    Names checked;
    for (const auto& entry : fs::directory_iterator(d))
        if (entry.is_directory() && fs::exists(entry.path() / "kiv.dat"))
            checked.push_back(entry.path().filename().string());
    std::sort(checked.begin(), checked.end());
    return checked;
}

TEST_F(CheckInDriveTest, ClosingDuringTheWalkEndsItAndChangesNothingMore) {
    for (int i = 0; i < 40; ++i)
        files(d / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i)), {"x.txt"});
    // Each folder checked leaves an empty kiv.dat, a little slowly: the walk lasts while the
    // window is closed.
    // On the walk's own thread, so that it slows the walk (beside it, the pool would make them
    // all at once).
    const kiv::testing::ReadThreads oneThread(1);
    prefix.fs().setFaultHook([](platform::dosfs::Operation, const fs::path&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    });
    const struct {
        const char* how;
        std::function<void(CheckInDrive&)> close;
    } ways[] = {
        {"Cancel", [](CheckInDrive& w) { QTest::mouseClick(w.Command1, Qt::LeftButton); }},
        {"close box", [](CheckInDrive& w) { w.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        fs::remove(d / "kiv.dat");
        for (const auto& entry : fs::directory_iterator(d))
            if (entry.is_directory()) fs::remove(entry.path() / "kiv.dat");
        auto window = open();
        struct Seen {
            std::string caption;
            Names news;
            Names checked;
        } atClose;
        bool closed = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (closed || !window->isLoaded() || window->lblPath->Caption() < "Checking d:\\f05\\")
                return;
            EXPECT_TRUE(session.walkSlot().busy());
            EXPECT_EQ(window->Command1->Caption(), "Cancel");
            way.close(*window);
            closed = true;
            atClose = {window->lblPath->Caption(), rowTexts(*window->lstNew), checkedFolders(d)};
        });
        watcher.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isLoaded(); }, 10000));
        EXPECT_FALSE(session.walkSlot().busy());
        QTest::qWait(50);
        // Lines, caption and disk stay as they stood at the close: the walk stopped there.
        ASSERT_TRUE(closed);
        EXPECT_EQ(window->lblPath->Caption(), atClose.caption);
        EXPECT_EQ(window->Command1->Caption(), "Cancel");
        EXPECT_EQ(rowTexts(*window->lstNew), atClose.news);
        ASSERT_GE(atClose.news.size(), 2u);
        EXPECT_EQ("Checking " + atClose.news[atClose.news.size() - 2] + " ...", atClose.caption);
        EXPECT_EQ(checkedFolders(d), atClose.checked);
        EXPECT_TRUE(fs::exists(d / "f05" / "kiv.dat"));
        EXPECT_FALSE(fs::exists(d / "f39" / "kiv.dat"));
    }
    prefix.fs().setFaultHook(nullptr);
}

TEST_F(CheckInDriveTest, AFileActionDuringTheWalkActsOnTheLinesShownAndTheWalkGoesOn) {
    saved(d, {".windows-label"});
    Names folders;
    for (int i = 0; i < 30; ++i) {
        folders.push_back("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        files(d / folders.back(), {"x.txt"});
    }
    // On the walk's own thread, so that it slows the walk (beside it, the pool would make them
    // all at once).
    const kiv::testing::ReadThreads oneThread(1);
    prefix.fs().setFaultHook([](platform::dosfs::Operation, const fs::path&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    });
    auto window = open();
    std::string deletedFrom; // the folder line above the line deleted
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!deletedFrom.empty() || window->lblPath->Caption() < "Checking d:\\f05\\") return;
        ASSERT_TRUE(session.walkSlot().busy());
        // The last line stands selected and in view, as after every folder.
        const int last = window->lstNew->ListCount() - 1;
        ASSERT_EQ(window->lstNew->ListIndex(), last);
        clickRow(window->lstNew, last);
        const int chosen = window->lstNew->ListIndex();
        ASSERT_EQ(window->lstNew->List(chosen), "\tx.txt");
        deletedFrom = window->lstNew->List(chosen - 1);
        dialogs.answerMessage(forms::vbYes);
        click(window->Image12);
        ASSERT_EQ(dialogs.asked().size(), 1u);
    });
    watcher.start(0);
    waitDone(*window);
    prefix.fs().setFaultHook(nullptr);
    ASSERT_FALSE(deletedFrom.empty());
    EXPECT_TRUE(fs::exists(prefix.driveC() / "recycled" / "x.txt"));
    Names expected;
    for (const auto& folder : folders) {
        const std::string line = "d:\\" + folder + "\\";
        expected.push_back(line);
        EXPECT_EQ(fs::exists(d / folder / "x.txt"), line != deletedFrom) << folder;
        if (line != deletedFrom) expected.push_back("\tx.txt");
    }
    // The walk went on to its end: every folder after the one acted on is listed.
    EXPECT_EQ(rowTexts(*window->lstNew), expected);
    EXPECT_EQ(window->lstNew->ListIndex(), window->lstNew->ListCount() - 1);
}

TEST_F(CheckInDriveTest, AFolderOfManyNewFilesIsListedInPortionsWholeAndInOrder) {
    saved(d, {".windows-label"});
    Names names;
    for (int i = 0; i < 10000; ++i)
        names.push_back("file" + std::to_string(100000 + i) + ".txt");
    files(d / "big", names);
    files(d / "small", {"s.txt"});
    auto window = open();
    int portions = 0;
    QObject::connect(window->lstNew->model(), &QAbstractItemModel::rowsInserted,
                     [&] { ++portions; });
    waitDone(*window);
    // More than one portion for the big folder, each followed by the last line selected.
    EXPECT_GE(portions, 5 + 1);
    Names expected{"d:\\big\\"};
    for (const auto& name : names)
        expected.push_back("\t" + name);
    expected.push_back("d:\\small\\");
    expected.push_back("\ts.txt");
    EXPECT_EQ(rowTexts(*window->lstNew), expected);
    EXPECT_EQ(window->lstNew->ListIndex(), 10002);
}

TEST_F(CheckInDriveTest, ControlsSitAtTheirPlacesWithTheirCaptionsAndTheCancelButtonFocused) {
    auto window = open(/*fast=*/false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->Command1);
    EXPECT_EQ(window->size(), QSize(305, 329));
    EXPECT_TRUE(window->showInTaskbar());
    EXPECT_EQ(window->border(), forms::Form::Border::FixedSingle);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowIcon().isNull());
    // Open, but its timer has not fired yet: the controls are as the table built them.
    kiv::testing::expectBuiltFrom(*window, CheckInDrive::controlTable());
    // A few controls against the layout as it was designed, so that the table cannot drift.
    EXPECT_EQ(window->lstNew->geometry(), kiv::testing::placed({120, 840, 3975, 1425}));
    EXPECT_EQ(window->Image1->geometry(), kiv::testing::placed({4200, 1920, 240, 240}));
    EXPECT_EQ(window->Image1->toolTip(), "Create Uninstall File");
    EXPECT_EQ(window->Command1->geometry(), kiv::testing::placed({120, 4440, 1455, 375}));
    // The etched rules: shadow, then highlight 15 twips (one pixel) lower; the end not drawn.
    const int top = forms::px(480);
    EXPECT_EQ(window->Line3[1]->geometry(),
              QRect(QPoint(forms::px(120), top), QPoint(forms::px(4440) - 1, top)));
    EXPECT_EQ(window->Line2[2]->geometry().translated(0, -1), window->Line3[1]->geometry());
    EXPECT_EQ(window->Line3[1]->colour(), forms::LineColour::ButtonShadow);
    EXPECT_EQ(window->Line2[2]->colour(), forms::LineColour::ButtonHighlight);
}

} // namespace
