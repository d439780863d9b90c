/*
 * Works the main window with simulated key presses and mouse clicks over a temporary tree of
 * drives, then checks the labels, the lists and the record files left on the host disk. The
 * fixture gives each test its own prefix, a recorder for dialogs and a counter for ends of the
 * program. Its hooks and the mouse pointer belong to the whole process, so TearDown puts them
 * back. Tests not concerned with the first run or a missing drive call markNotFirstRun before
 * start, because load otherwise greets the user and saves drive c:.
 */
#include "kiv/main/info_window.h"
#include "kiv/main/main_window.h"
#include "kiv/main/start_up.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/winapi/kernel32.h"
#include "platform/winapi/user32.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace forms = platform::forms;
using kiv::main::Main;
using kiv::testing::TempPrefix;
namespace fs = std::filesystem;

// The texts of a record file, read by the layout alone.
std::vector<std::string> hostRecords(const fs::path& path, std::size_t length) {
    // The length is that of one record and must fit the file: the tests pass 100 for a folder's
    // kiv.dat and 128 for kiv-folders.dat.
    return kiv::testing::decoded(TempPrefix::readHostFile(path), length);
}

using Names = std::vector<std::string>;

// The window is a local of the test body, so it is destroyed before TearDown runs and before the
// prefix and the recorded dialogs go.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::winapi::setDirectoryAnswersForTesting("C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
        // Counting in place of ending lets a test press the quit button and go on checking.
        forms::setEndProgramHookForTesting([this] { ++programEnds; });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and must not outlive it.
        forms::setEndProgramHookForTesting({});
        // One test sets this hook with a lambda that refers to its own local vector. Clearing it
        // here also covers a test that an assertion left early.
        platform::winapi::setSystemMoveHookForTesting({});
        // A test that fails during a walk must not hand its hourglass to the next one.
        forms::setMousePointer(forms::Pointer::Default);
    }

    // A machine that has been started before: c:\kiv.dat holds a record, so no first run.
    void markNotFirstRun() {
        // This has to happen before start(), because load() is where the greeting and the first
        // save take place.
        TempPrefix::writeHostFile(prefix.driveC() / "kiv.dat",
                                  kiv::testing::record("autoexec.bat", 100));
    }

    // Keeps the order load, then show: the first-run work belongs to load, while the window is
    // still hidden. The caller owns the window.
    std::unique_ptr<Main> start() {
        auto window = std::make_unique<Main>(prefix.fs());
        window->load();
        window->showModeless();
        kiv::testing::showWindow(window.get());
        return window;
    }

    // Opens a line of the folder list the way a user does: select it, press Enter.
    static void openFolder(Main& window, const QString& lineText) {
        // Without the case-sensitive flag Qt::MatchFixedString compares the whole text and ignores
        // case.
        const auto found = window.Dir1->findItems(lineText, Qt::MatchFixedString);
        // A failed assertion returns from this helper only. The test itself goes on, and its later
        // expectations then fail as well.
        ASSERT_EQ(found.size(), 1) << lineText.toStdString();
        window.Dir1->setCurrentItem(found.front());
        QTest::keyClick(window.Dir1, Qt::Key_Return);
    }

    // Sends the click straight to the widget in its own coordinates, whatever lies above it. It
    // therefore proves the handler, not that a user could reach the spot; the stacking is checked
    // separately with childAt.
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    TempPrefix prefix;
    forms::RecordingDialogs dialogs;
    int programEnds = 0;
};

TEST_F(MainWindowTest, StartUpShowsDriveCTheRootAndTheWindowsDirectory) {
    markNotFirstRun();
    fs::create_directories(prefix.driveC() / "Games");
    auto window = start();
    // The drive box may show a volume label after the letter, as in "d: [data]", so just the first
    // two characters are compared.
    EXPECT_EQ(window->Drive1->Drive().substr(0, 2), "c:");
    // The folder and file lists keep the drive letter in upper case, while the label shows the
    // same path lower-cased.
    EXPECT_EQ(window->Dir1->Path(), "C:\\");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\");
    // SetUp answers "C:\WINDOWS" for this folder; the label lower-cases it and adds the closing
    // backslash.
    EXPECT_EQ(window->lblWinDir->Caption(), "c:\\windows\\");
    EXPECT_EQ(window->File1->Path(), "C:\\");
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(window->caption(), "");
    EXPECT_FALSE(window->showInTaskbar());
}

TEST_F(MainWindowTest, OpeningFoldersUpdatesThePathLabelLowerCased) {
    markNotFirstRun();
    fs::create_directories(prefix.driveC() / "Program Files" / "Big Game");
    TempPrefix::writeHostFile(prefix.driveC() / "Program Files" / "Big Game" / "RUN.EXE");
    auto window = start();

    openFolder(*window, "Program Files");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\program files\\");
    openFolder(*window, "Big Game");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\program files\\big game\\");
    EXPECT_EQ(window->File1->ListCount(), 1);
    EXPECT_EQ(window->File1->List(0), "RUN.EXE");

    // Back up to the root through its level line, by double-click this time.
    const auto root = window->Dir1->item(0);
    // The event goes to the viewport because Qt's item views take mouse input there, and
    // visualItemRect answers in viewport coordinates.
    QTest::mouseDClick(window->Dir1->viewport(), Qt::LeftButton, {},
                       window->Dir1->visualItemRect(root).center());
    EXPECT_EQ(window->lblPath->Caption(), "c:\\");
}

TEST_F(MainWindowTest, FirstRunGreetsThenSavesDriveCBeforeTheWindowIsShown) {
    ASSERT_FALSE(fs::exists(prefix.driveC() / "kiv.dat"));
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "win.ini");
    // Calls load() alone instead of start(), so that everything below is checked before the window
    // has ever been shown.
    Main window(prefix.fs());
    window.load();

    ASSERT_EQ(dialogs.asked().size(), 1u);
    const auto& greeting = dialogs.asked().front();
    EXPECT_EQ(greeting.title, "Welcome to kiv.");
    EXPECT_EQ(greeting.text, kiv::main::WelcomeText);
    EXPECT_EQ(greeting.flags, forms::vbOKOnly | forms::vbInformation);
    EXPECT_FALSE(window.isVisible());

    // The index is made before the root is listed, so the root's snapshot names it too.
    EXPECT_EQ(hostRecords(prefix.driveC() / "kiv.dat", 100),
              (Names{"autoexec.bat", "config.sys", "kiv-folders.dat"}));
    // The first untouchable test created the (empty) untouchable-folders file there.
    EXPECT_EQ(hostRecords(prefix.driveC() / "windows" / "kiv.dat", 100),
              (Names{"kiv-untouchable.dat", "win.ini"}));
    // A parent stands before its subfolders, and each entry ends in a backslash.
    EXPECT_EQ(hostRecords(prefix.driveC() / "kiv-folders.dat", 128),
              (Names{"C:\\", "C:\\recycled\\", "C:\\windows\\", "C:\\windows\\recent\\",
                     "C:\\windows\\system\\"}));
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    // The save has left a kiv.dat in the root, which is what the first-run question looks for.
    EXPECT_FALSE(kiv::main::isFirstRun(prefix.fs()));

    // The next start is no first run.
    Main again(prefix.fs());
    again.load();
    // Still the one greeting of the first load; a second would make this 2.
    EXPECT_EQ(dialogs.asked().size(), 1u);
}

TEST_F(MainWindowTest, WithoutADriveCThereIsNoGreetingAndTheWindowStaysUsable) {
    // A drive exists through its entry in dosdevices, so taking the entry away takes the drive
    // away. fs::remove deletes a link itself and not the folder it leads to.
    fs::remove(prefix.path() / "dosdevices" / "c:");
    const fs::path d = prefix.addDrive('d');
    TempPrefix::writeHostFile(d / "games" / "a.exe");
    auto window = start();
    EXPECT_TRUE(dialogs.asked().empty());
    // With c: gone the window settles on d:, the one drive left.
    EXPECT_EQ(window->lblPath->Caption(), "d:\\");
    openFolder(*window, "games");
    // The folder has no kiv.dat yet, so the check has nothing to compare with and lists a.exe as
    // new.
    click(window->Image1);
    EXPECT_EQ(kiv::testing::rowTexts(*window->lstNew), Names{"a.exe"});
}

// Runs the test body in another working directory, as a user starting Kiv from there would.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    // The working directory belongs to the whole process. Restoring it in the destructor also
    // covers an early return by an assertion, and as a local of the test body the object leaves
    // the folder before the fixture's prefix goes.
    ~WorkingDirectory() { fs::current_path(saved_); }
    // A copy would restore the directory a second time.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path saved_;
};

// The working directory is already the folder the window opens, so the label and both lists must
// be filled although nothing has to move.
TEST_F(MainWindowTest, StartedInTheRootOfDriveCThePathLabelStillShowsIt) {
    markNotFirstRun();
    TempPrefix::writeHostFile(prefix.driveC() / "here.txt");
    const WorkingDirectory inRoot(prefix.driveC());
    auto window = start();
    EXPECT_EQ(window->Dir1->Path(), "C:\\");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\");
    EXPECT_EQ(window->File1->Path(), "C:\\");
    EXPECT_GT(window->File1->ListCount(), 0);
}

TEST_F(MainWindowTest, WithoutAnyDriveNoCommandReachesTheWorkingDirectory) {
    fs::remove(prefix.path() / "dosdevices" / "c:");
    const fs::path outside = prefix.path() / "outside";
    fs::create_directories(outside);
    TempPrefix::writeHostFile(outside / "file.txt");
    const WorkingDirectory there(outside);
    // Whatever goes wrong, nothing outside the prefix may be changed: every such step is refused
    // and recorded.
    std::vector<fs::path> outsideSteps;
    // The closing slash keeps a neighbour whose name merely begins like the prefix from counting
    // as inside.
    const std::string inside = prefix.path().native() + "/";
    // The hook is asked with the host path a step would change. False lets the step go ahead, true
    // refuses it.
    prefix.fs().setFaultHook([&](auto, const fs::path& host) {
        if (host.native().starts_with(inside)) return false;
        outsideSteps.push_back(host);
        return true;
    });
    auto window = start();
    EXPECT_EQ(window->Dir1->Path(), "");
    EXPECT_EQ(window->lblPath->Caption(), "");
    click(window->Image1);
    click(window->Image2);
    click(window->Image3);
    // The lambda refers to locals of this body, while the prefix lives on in the fixture, so the
    // hook is taken off here.
    prefix.fs().setFaultHook(nullptr);
    EXPECT_EQ(outsideSteps, std::vector<fs::path>{});
    // The hook lets changes below the prefix pass, and this folder lies there, so a save that
    // strayed into the working directory would show here.
    EXPECT_FALSE(fs::exists(outside / "kiv.dat"));
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
}

TEST_F(MainWindowTest, CheckAndSaveThroughTheirButtons) {
    markNotFirstRun();
    const fs::path games = prefix.driveC() / "games";
    TempPrefix::writeHostFile(games / "a.exe");
    TempPrefix::writeHostFile(games / "ReadMe.TXT");
    auto window = start();
    openFolder(*window, "games");

    click(window->Image2); // save
    // By byte value "R" would come before "a"; the expected order shows that the listing ignores
    // case. The new kiv.dat does not name itself.
    EXPECT_EQ(hostRecords(games / "kiv.dat", 100), (Names{"a.exe", "ReadMe.TXT"}));
    // Hidden (2) and system (4) together make 6.
    EXPECT_EQ(prefix.fs().attributes("c:\\games\\kiv.dat"), 6u);

    TempPrefix::writeHostFile(games / "B.DLL");
    fs::remove(games / "a.exe");
    fs::rename(games / "ReadMe.TXT", games / "readme.txt"); // a case-only rename is no change
    click(window->Image1);                                  // check
    // B.DLL is on disk but not in the record, and a.exe is in the record but not on disk. The
    // renamed readme.txt still matches ReadMe.TXT and so appears in neither list.
    EXPECT_EQ(kiv::testing::rowTexts(*window->lstNew), Names{"B.DLL"});
    EXPECT_EQ(kiv::testing::rowTexts(*window->lstDel), Names{"a.exe"});

    click(window->Image2); // a save empties both lists
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(window->lstDel->ListCount(), 0);
    // A check straight after a save must find nothing, since the record now describes the folder
    // as it stands.
    click(window->Image1);
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(window->lstDel->ListCount(), 0);
}

TEST_F(MainWindowTest, WholeDriveSaveWalksTheSelectedDriveFromItsRoot) {
    markNotFirstRun();
    const fs::path d = prefix.addDrive('d', "data");
    TempPrefix::writeHostFile(d / "games" / "level" / "map.dat");
    TempPrefix::writeHostFile(d / "top.txt");
    auto window = start();
    // A row as an earlier check might leave it; the whole-drive save has to clear it, which the
    // end of the test confirms.
    window->lstNew->AddItem("stale");

    ASSERT_TRUE(window->Drive1->setDrive("d:"));
    EXPECT_EQ(window->lblPath->Caption(), "d:\\");
    openFolder(*window, "games");
    EXPECT_EQ(window->lblPath->Caption(), "d:\\games\\");

    click(window->Image3);
    // The index lies on drive c: even when d: is walked, and it then holds the folders of d:
    // alone.
    EXPECT_EQ(hostRecords(prefix.driveC() / "kiv-folders.dat", 128),
              (Names{"D:\\", "D:\\games\\", "D:\\games\\level\\"}));
    EXPECT_EQ(window->Drive1->Drive(), "d: [data]");
    // The label file is a hidden file of the root, recorded like any other.
    EXPECT_EQ(hostRecords(d / "kiv.dat", 100), (Names{".windows-label", "top.txt"}));
    EXPECT_EQ(hostRecords(d / "games" / "level" / "kiv.dat", 100), Names{"map.dat"});
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
}

TEST_F(MainWindowTest, ASecondWalkCannotStartWhileOneRuns) {
    markNotFirstRun();
    const fs::path d = prefix.addDrive('d');
    for (int i = 0; i < 30; ++i)
        TempPrefix::writeHostFile(d / ("f" + std::to_string(i)) / "x");
    auto window = start();
    ASSERT_TRUE(window->Drive1->setDrive("d:"));

    // While the first walk yields, the user picks drive c: and clicks the same button again.
    bool clickedDuringWalk = false;
    forms::Pointer pointerDuringWalk = forms::Pointer::Default;
    // The timer has to be set before the click, because the click returns only when the walk is
    // over. It fires when the walk lets events through.
    QTimer::singleShot(0, window.get(), [&] {
        pointerDuringWalk = forms::mousePointer();
        window->Drive1->setDrive("c:");
        click(window->Image3);
        clickedDuringWalk = true;
    });
    click(window->Image3);

    // Without this the index checks below would pass even if the walk had never let the second
    // click in.
    ASSERT_TRUE(clickedDuringWalk);
    EXPECT_EQ(pointerDuringWalk, forms::Pointer::Hourglass);
    const auto index = hostRecords(prefix.driveC() / "kiv-folders.dat", 128);
    // The 30 folders f0 to f29 and the root itself make 31.
    ASSERT_EQ(index.size(), 31u);
    for (const auto& folder : index)
        EXPECT_EQ(folder.substr(0, 3), "D:\\");
    // A walk of drive c: would have left a record file in its windows folder.
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv.dat"));
}

TEST_F(MainWindowTest, MinimisingShowsTheCaptionKivAndRestoringRemovesIt) {
    markNotFirstRun();
    auto window = start();
    window->showMinimized();
    // Lets the change of window state reach the window before the caption is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->caption(), "kiv");
    window->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->caption(), "");
}

TEST_F(MainWindowTest, OnlyALeftButtonDragOnTheTitleStripMovesTheWindow) {
    markNotFirstRun();
    auto window = start();
    std::vector<QWidget*> moved;
    platform::winapi::setSystemMoveHookForTesting([&](QWidget* w) { moved.push_back(w); });

    const auto drag = [&](Qt::MouseButton button) {
        const QPointF at(40, 10);
        // In a move event Qt names no pressing button; the button being held goes into the
        // following argument, the set of buttons.
        QMouseEvent move(QEvent::MouseMove, at, window->Image10->mapToGlobal(at), Qt::NoButton,
                         button, Qt::NoModifier);
        QApplication::sendEvent(window->Image10, &move);
    };
    drag(Qt::RightButton);
    EXPECT_TRUE(moved.empty());
    drag(Qt::LeftButton);
    ASSERT_EQ(moved.size(), 1u);
    // The hook gets the window to be moved, not the strip that received the event.
    EXPECT_EQ(moved.front(), window.get());
}

TEST_F(MainWindowTest, TheCloseSpotAndTheQuitButtonEndTheProgram) {
    markNotFirstRun();
    auto window = start();
    // The close spot lies on the drag strip, and above it.
    const QPoint spot = window->Image9->geometry().center();
    EXPECT_EQ(window->childAt(spot), window->Image9);
    QWidget* top = window->childAt(spot);
    // Clicks whatever widget lies on top at that point, with the position mapped into it, so a
    // strip covering the close spot would fail the test.
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(window.get(), spot));
    EXPECT_EQ(programEnds, 1);
    click(window->Image8);
    // The counter runs on from the first click, so 2 means one further end.
    EXPECT_EQ(programEnds, 2);
}

TEST_F(MainWindowTest, InfoOpensModallyAndReturnsWhenClosed) {
    markNotFirstRun();
    auto window = start();
    QString caption;
    QSize size;
    bool wasModal = false;
    // The click below does not return until the Info window closes, so the timer is set first. It
    // fires in the modal window's event loop, notes what it sees and closes the window.
    QTimer::singleShot(0, [&] {
        auto* info = qobject_cast<kiv::main::Info*>(QApplication::activeModalWidget());
        // With no Info window active the notes stay empty, and the expectations below fail instead
        // of the test crashing.
        if (info == nullptr) return;
        caption = info->windowTitle();
        size = info->size();
        wasModal = info->isModal() || info->windowModality() != Qt::NonModal;
        info->unload();
    });
    click(window->Image7);
    EXPECT_EQ(caption, "Info");
    EXPECT_EQ(size, QSize(289, 266));
    EXPECT_TRUE(wasModal);
}

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesAndCarryTheirTips) {
    markNotFirstRun();
    auto window = start();
    EXPECT_EQ(window->size(), QSize(500, 400));
    // The numbers are in the unit that forms::px converts from, not in pixels: the title image is
    // 7500 wide in a window of 500 pixels.
    const struct {
        QWidget* widget;
        int left, top, width, height;
        const char* tip;
    } layout[] = {
        {window->imgTitle, 0, 0, 7500, 675, ""},
        {window->Image10, 45, 45, 7410, 360, ""},
        {window->Image9, 7140, 120, 255, 225, ""},
        {window->Image4, 0, 480, 1005, 5550, ""},
        {window->Image1, 195, 825, 630, 615, "Check for movements in this folder"},
        {window->Image2, 210, 1680, 615, 645, "Save movements for this folder"},
        {window->Image3, 210, 2565, 630, 630, "Save movements for this whole drive"},
        {window->Image6, 195, 3405, 630, 660, "Other hot stuff"},
        {window->Image7, 195, 4290, 630, 630, "Info about this thing"},
        {window->Image8, 195, 5160, 630, 630, "Ehmm... quit!"},
        {window->Label3, 1200, 720, 2775, 255, ""},
        {window->Drive1, 1200, 1080, 2775, 315, ""},
        {window->Dir1, 1200, 1560, 2775, 4140, ""},
        {window->lblPath, 4200, 720, 3135, 255, ""},
        {window->Label1, 4200, 1200, 3255, 255, ""},
        {window->lstNew, 4200, 1440, 2775, 1815, ""},
        {window->Image11, 7080, 1440, 240, 240, "Copy File"},
        {window->Image12, 7080, 1800, 240, 240, "Delete File"},
        {window->Image13, 7080, 2160, 240, 240, "Execute File"},
        {window->Image5, 7080, 2520, 240, 240, "Create uninstall file"},
        {window->Label2, 4200, 3600, 3255, 255, ""},
        {window->lstDel, 4200, 3840, 2775, 1815, ""},
        {window->Image14, 7080, 3840, 240, 240, "Recover file from the dust-bin"},
    };
    for (const auto& c : layout) {
        SCOPED_TRACE(c.tip);
        EXPECT_EQ(c.widget->geometry(), QRect(forms::px(c.left), forms::px(c.top),
                                              forms::px(c.width), forms::px(c.height)));
        EXPECT_EQ(c.widget->toolTip().toStdString(), c.tip);
        EXPECT_TRUE(c.widget->isVisible());
    }
    // The click areas lie above the column artwork.
    EXPECT_EQ(window->childAt(window->Image1->geometry().center()), window->Image1);
    EXPECT_EQ(window->Label1->text(), "New files");
    EXPECT_EQ(window->Label2->text(), "Deleted files");
    EXPECT_FALSE(window->File1->isVisible());
    EXPECT_FALSE(window->lblMode->isVisible());
    // The label sits below the window's bottom edge, so it can hold the Windows folder without
    // being seen.
    EXPECT_GE(window->lblWinDir->geometry().top(), window->height());
}

} // namespace
