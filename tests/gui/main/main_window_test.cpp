#include "kiv/gui/main/info_window.h"
#include "kiv/gui/main/main_window.h"
#include "kiv/snapshot/folder_read.h"
#include "kiv/startup/start_up.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/winapi/kernel32.h"
#include "platform/winapi/user32.h"
#include "tests/support/main/main_fixture.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/walk_end.h"
#include "tests/support/widgets/control_table_check.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace forms = platform::forms;
using kiv::main::Main;
using kiv::testing::click;
using kiv::testing::firstInkColumn;
using kiv::testing::openFolder;
using kiv::testing::TempPrefix;
using kiv::testing::walkEnded;
namespace fs = std::filesystem;

// The texts of a record file, read by the layout alone.
std::vector<std::string> hostRecords(const fs::path& path, std::size_t length) {
    return kiv::testing::decoded(TempPrefix::readHostFile(path), length);
}

using Names = std::vector<std::string>;

class MainWindowTest : public kiv::testing::MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        forms::setEndProgramHookForTesting([this] { ++programEnds; });
    }

    int programEnds = 0;
};

TEST_F(MainWindowTest, StartUpShowsDriveCTheRootAndTheWindowsDirectory) {
    markNotFirstRun();
    fs::create_directories(prefix.driveC() / "Games");
    auto window = startMain();
    EXPECT_EQ(window->Drive1->Drive().substr(0, 2), "c:");
    EXPECT_EQ(window->Dir1->Path(), "C:\\");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\");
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
    auto window = startMain();

    openFolder(window->Dir1, "Program Files");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\program files\\");
    openFolder(window->Dir1, "Big Game");
    EXPECT_EQ(window->lblPath->Caption(), "c:\\program files\\big game\\");
    EXPECT_EQ(window->File1->ListCount(), 1);
    EXPECT_EQ(window->File1->List(0), "RUN.EXE");

    // Back up to the root through its level line, by double-click this time.
    const auto root = window->Dir1->item(0);
    QTest::mouseDClick(window->Dir1->viewport(), Qt::LeftButton, {},
                       window->Dir1->visualItemRect(root).center());
    EXPECT_EQ(window->lblPath->Caption(), "c:\\");
}

TEST_F(MainWindowTest, ALongPathShowsOnOneLineWithItsDriveAndLastFolder) {
    markNotFirstRun();
    const char* const levels[] = {"Program Files", "Common Files", "Microsoft Shared",
                                  "Web Folders", "Setup"};
    fs::path folder = prefix.driveC();
    for (const char* level : levels)
        folder /= level;
    fs::create_directories(folder);
    auto window = startMain();
    for (const char* level : levels)
        openFolder(window->Dir1, level);

    const std::string whole =
        "c:\\program files\\common files\\microsoft shared\\web folders\\setup\\";
    EXPECT_EQ(window->lblPath->Caption(), whole); // what the file actions and uninstall file take
    EXPECT_EQ(window->lblPath->toolTip().toStdString(), whole);
    const std::string shown = window->lblPath->shownText();
    EXPECT_TRUE(shown.starts_with("c:\\\u2026\\")) << shown;
    EXPECT_TRUE(shown.ends_with("\\setup\\")) << shown;

    // Drawn on one line: ink on the first line, none below it where a wrapped one would begin.
    const QImage picture = window->grab(window->lblPath->geometry()).toImage();
    const int lineHeight = window->lblPath->fontMetrics().height();
    ASSERT_LT(lineHeight, picture.height());
    EXPECT_GE(firstInkColumn(picture, QRect(0, 0, picture.width(), lineHeight)), 0);
    EXPECT_EQ(firstInkColumn(picture,
                             QRect(0, lineHeight, picture.width(), picture.height() - lineHeight)),
              -1);
}

TEST_F(MainWindowTest, ADriveThatCannotBeReadLeavesTheListsAndTheLabelOnTheDriveBefore) {
    markNotFirstRun();
    fs::create_directories(prefix.driveC() / "Program Files");
    prefix.addDrive('d');
    // A drive whose link leads nowhere, as a drive without a medium.
    fs::create_directory_symlink("../nowhere", prefix.path() / "dosdevices" / "g:");
    auto window = startMain();
    openFolder(window->Dir1, "Program Files");

    const struct {
        const char* before; // the drive shown before
        std::function<void(Main&)> pickDeadDrive;
        const char* folder;
        const char* caption;
    } cases[] = {
        {"c:", [](Main& w) { ASSERT_TRUE(w.Drive1->setDrive("g:")); }, "C:\\Program Files",
         "c:\\program files\\"},
        // The user's way: the arrow key from d:, the drive listed before g:.
        {"d:", [](Main& w) { QTest::keyClick(w.Drive1, Qt::Key_Down); }, "D:\\", "d:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(window->Drive1->setDrive(c.before));
        c.pickDeadDrive(*window);
        EXPECT_EQ(window->Drive1->Drive(), c.before);
        EXPECT_EQ(window->Dir1->Path(), c.folder);
        EXPECT_EQ(window->lblPath->Caption(), c.caption);
        EXPECT_EQ(window->File1->Path(), c.folder);
    }
}

TEST_F(MainWindowTest, FirstRunGreetsThenSavesDriveCBeforeTheWindowIsShown) {
    ASSERT_FALSE(fs::exists(prefix.driveC() / "kiv.dat"));
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "win.ini");
    Main window(session);
    window.load();

    ASSERT_EQ(dialogs.asked().size(), 1u);
    const auto& greeting = dialogs.asked().front();
    EXPECT_EQ(greeting.title, "Welcome to kiv.");
    EXPECT_EQ(greeting.text, kiv::main::WelcomeText);
    EXPECT_EQ(greeting.flags, forms::vbOKOnly | forms::vbInformation);
    EXPECT_FALSE(window.isVisible());
    // Shown as the program shows it after start-up: once the save is done.
    window.showAfterStartUp();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(walkEnded(window.walkJob()));
    EXPECT_TRUE(window.isVisible());

    // The index is made before the root is listed, so the root's snapshot names it too.
    EXPECT_EQ(hostRecords(prefix.driveC() / "kiv.dat", 100),
              (Names{"autoexec.bat", "config.sys", "kiv-folders.dat"}));
    // The first untouchable test created the (empty) untouchable-folders file there.
    EXPECT_EQ(hostRecords(prefix.driveC() / "windows" / "kiv.dat", 100),
              (Names{"kiv-untouchable.dat", "win.ini"}));
    EXPECT_EQ(hostRecords(prefix.driveC() / "kiv-folders.dat", 128),
              (Names{"C:\\", "C:\\recycled\\", "C:\\windows\\", "C:\\windows\\recent\\",
                     "C:\\windows\\system\\"}));
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    EXPECT_FALSE(kiv::main::isFirstRun(prefix.fs()));

    // The next start is no first run.
    kiv::Session againSession{prefix.fs()};
    Main again(againSession);
    again.load();
    EXPECT_EQ(dialogs.asked().size(), 1u);
}

TEST_F(MainWindowTest, WithoutADriveCThereIsNoGreetingAndTheWindowStaysUsable) {
    fs::remove(prefix.path() / "dosdevices" / "c:");
    const fs::path d = prefix.addDrive('d');
    TempPrefix::writeHostFile(d / "games" / "a.exe");
    auto window = startMain();
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(window->lblPath->Caption(), "d:\\");
    openFolder(window->Dir1, "games");
    click(window->Image1);
    EXPECT_EQ(kiv::testing::rowTexts(*window->lstNew), Names{"a.exe"});
}

// Runs the test body in another working directory, as a user starting Kiv from there would.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingDirectory() { fs::current_path(saved_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path saved_;
};

TEST_F(MainWindowTest, StartedInTheRootOfDriveCThePathLabelStillShowsIt) {
    markNotFirstRun();
    TempPrefix::writeHostFile(prefix.driveC() / "here.txt");
    const WorkingDirectory inRoot(prefix.driveC());
    auto window = startMain();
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
    const std::string inside = prefix.path().native() + "/";
    prefix.fs().setFaultHook([&](auto, const fs::path& host) {
        if (host.native().starts_with(inside)) return false;
        outsideSteps.push_back(host);
        return true;
    });
    auto window = startMain();
    EXPECT_EQ(window->Dir1->Path(), "");
    EXPECT_EQ(window->lblPath->Caption(), "");
    click(window->Image1);
    click(window->Image2);
    click(window->Image3);
    ASSERT_TRUE(walkEnded(window->walkJob()));
    prefix.fs().setFaultHook(nullptr);
    EXPECT_EQ(outsideSteps, std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(outside / "kiv.dat"));
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
}

TEST_F(MainWindowTest, CheckAndSaveThroughTheirButtons) {
    markNotFirstRun();
    const fs::path games = prefix.driveC() / "games";
    TempPrefix::writeHostFile(games / "a.exe");
    TempPrefix::writeHostFile(games / "ReadMe.TXT");
    auto window = startMain();
    openFolder(window->Dir1, "games");

    click(window->Image2); // save
    EXPECT_EQ(hostRecords(games / "kiv.dat", 100), (Names{"a.exe", "ReadMe.TXT"}));
    EXPECT_EQ(prefix.fs().attributes("c:\\games\\kiv.dat"), 6u);

    TempPrefix::writeHostFile(games / "B.DLL");
    fs::remove(games / "a.exe");
    fs::rename(games / "ReadMe.TXT", games / "readme.txt"); // a case-only rename is no change
    click(window->Image1);                                  // check
    EXPECT_EQ(kiv::testing::rowTexts(*window->lstNew), Names{"B.DLL"});
    EXPECT_EQ(kiv::testing::rowTexts(*window->lstDel), Names{"a.exe"});

    click(window->Image2); // a save empties both lists
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(window->lstDel->ListCount(), 0);
    click(window->Image1);
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(window->lstDel->ListCount(), 0);
}

// The file list is filled when a folder is selected; what changes in the folder before the check
// is clicked is still seen: when the folder had long settled as it was listed, and when it had
// changed within the same tick of the clock (here, the times then even put back as they were).
TEST_F(MainWindowTest, TheCheckSeesWhatChangedInTheFolderAfterItWasSelected) {
    markNotFirstRun();
    auto window = startMain();
    enum Change { Nothing, Add, Remove, AddAndPutTheTimesBack };
    struct Case {
        const char* folder;
        bool settled;
        Change change;
        Names added, removed;
    };
    const Case cases[] = {
        {"same", true, Nothing, {}, {}},
        {"added", true, Add, {"new.txt"}, {}},
        {"removed", true, Remove, {}, {"b.txt"}},
        {"quiet", true, AddAndPutTheTimesBack, {"new.txt"}, {}},
        {"fresh-same", false, Nothing, {}, {}},
        {"fresh-added", false, Add, {"new.txt"}, {}},
        {"fresh-removed", false, Remove, {}, {"b.txt"}},
        {"fresh-quiet", false, AddAndPutTheTimesBack, {"new.txt"}, {}},
    };
    for (const Case& c : cases) {
        const fs::path folder = prefix.driveC() / c.folder;
        TempPrefix::writeHostFile(folder / "a.txt");
        TempPrefix::writeHostFile(folder / "b.txt");
        const std::string dos = std::string("c:\\") + c.folder + "\\";
        ASSERT_TRUE(window->Dir1->setPath(dos));
        click(window->Image2); // saved: the folder changed just now
        if (c.settled) TempPrefix::waitUntilSettled(folder);
        ASSERT_TRUE(window->Dir1->setPath("c:\\"));
        openFolder(window->Dir1, c.folder);
        ASSERT_EQ(window->File1->Items(), (Names{"a.txt", "b.txt", "kiv.dat"})) << c.folder;

        struct stat before {};
        ASSERT_EQ(::stat(folder.c_str(), &before), 0);
        if (c.change == Add || c.change == AddAndPutTheTimesBack)
            TempPrefix::writeHostFile(folder / "new.txt");
        if (c.change == Remove) fs::remove(folder / "b.txt");
        if (c.change == AddAndPutTheTimesBack) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        }
        click(window->Image1);
        EXPECT_EQ(kiv::testing::rowTexts(*window->lstNew), c.added) << c.folder;
        EXPECT_EQ(kiv::testing::rowTexts(*window->lstDel), c.removed) << c.folder;
        // The file list shows the folder as it is, as after any refresh.
        EXPECT_EQ(window->File1->Items(), kiv::snapshot::fileListNames(prefix.fs(), dos))
            << c.folder;
        EXPECT_EQ(window->File1->ListIndex(), -1);
    }
}

// The save records the folder's files as the file list last showed them, without listing the
// folder again: what changed since the folder was selected is found by the next check, whether
// the folder had long settled or had changed just then, and the file list still shows what it
// showed.
TEST_F(MainWindowTest, TheSaveRecordsTheFilesAsTheFileListLastShowedThem) {
    markNotFirstRun();
    enum Change { Add, Remove, AddAndRemove };
    struct Case {
        const char* folder;
        bool settled;
        Change change;
        Names added, removed;
    };
    const Case cases[] = {
        {"added", true, Add, {"new.txt"}, {}},
        {"removed", true, Remove, {}, {"b.txt"}},
        {"both", true, AddAndRemove, {"new.txt"}, {"b.txt"}},
        {"fresh-added", false, Add, {"new.txt"}, {}},
        {"fresh-removed", false, Remove, {}, {"b.txt"}},
        {"fresh-both", false, AddAndRemove, {"new.txt"}, {"b.txt"}},
    };
    for (const Case& c : cases) {
        TempPrefix::writeHostFile(prefix.driveC() / c.folder / "a.txt");
        TempPrefix::writeHostFile(prefix.driveC() / c.folder / "b.txt");
    }
    auto window = startMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = prefix.driveC() / c.folder;
        if (c.settled) TempPrefix::waitUntilSettled(folder);
        openFolder(window->Dir1, c.folder);
        ASSERT_EQ(window->File1->Items(), (Names{"a.txt", "b.txt"}));

        if (c.change != Remove) TempPrefix::writeHostFile(folder / "new.txt");
        if (c.change != Add) fs::remove(folder / "b.txt");
        click(window->Image2);
        EXPECT_EQ(TempPrefix::readHostFile(folder / "kiv.dat"),
                  kiv::testing::records({"a.txt", "b.txt"}, 100));
        EXPECT_EQ(prefix.fs().attributes("c:\\" + std::string(c.folder) + "\\kiv.dat"), 6u);
        EXPECT_EQ(window->File1->Items(), (Names{"a.txt", "b.txt"})) << "not refreshed";

        click(window->Image1);
        EXPECT_EQ(kiv::testing::rowTexts(*window->lstNew), c.added);
        EXPECT_EQ(kiv::testing::rowTexts(*window->lstDel), c.removed);
        ASSERT_TRUE(window->Dir1->setPath("c:\\"));
    }
}

TEST_F(MainWindowTest, WholeDriveSaveWalksTheSelectedDriveFromItsRoot) {
    markNotFirstRun();
    const fs::path d = prefix.addDrive('d', "data");
    TempPrefix::writeHostFile(d / "games" / "level" / "map.dat");
    TempPrefix::writeHostFile(d / "top.txt");
    auto window = startMain();
    window->lstNew->AddItem("stale");

    ASSERT_TRUE(window->Drive1->setDrive("d:"));
    EXPECT_EQ(window->lblPath->Caption(), "d:\\");
    openFolder(window->Dir1, "games");
    EXPECT_EQ(window->lblPath->Caption(), "d:\\games\\");

    click(window->Image3);
    ASSERT_TRUE(walkEnded(window->walkJob()));
    EXPECT_EQ(hostRecords(prefix.driveC() / "kiv-folders.dat", 128),
              (Names{"D:\\", "D:\\games\\", "D:\\games\\level\\"}));
    EXPECT_EQ(window->Drive1->Drive(), "d: [data]");
    // The label file is a hidden file of the root, recorded like any other.
    EXPECT_EQ(hostRecords(d / "kiv.dat", 100), (Names{".windows-label", "top.txt"}));
    EXPECT_EQ(hostRecords(d / "games" / "level" / "kiv.dat", 100), Names{"map.dat"});
    EXPECT_EQ(window->lstNew->ListCount(), 0);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    // The mode word the hidden label shows: exactly "Save" for a Save walk.
    EXPECT_EQ(window->lblMode->Caption(), "Save");
}

TEST_F(MainWindowTest, ASecondWalkCannotStartWhileOneRuns) {
    markNotFirstRun();
    const fs::path d = prefix.addDrive('d');
    for (int i = 0; i < 30; ++i)
        TempPrefix::writeHostFile(d / ("f" + std::to_string(i)) / "x");
    auto window = startMain();
    ASSERT_TRUE(window->Drive1->setDrive("d:"));

    // While the first walk runs (its end is handled at a later turn of the event loop), the user
    // picks drive c: and clicks the same button again.
    click(window->Image3);
    ASSERT_TRUE(session.walkSlot().busy());
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Hourglass);
    window->Drive1->setDrive("c:");
    click(window->Image3);
    ASSERT_TRUE(walkEnded(window->walkJob()));

    const auto index = hostRecords(prefix.driveC() / "kiv-folders.dat", 128);
    ASSERT_EQ(index.size(), 31u);
    for (const auto& folder : index)
        EXPECT_EQ(folder.substr(0, 3), "D:\\");
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv.dat"));
}

TEST_F(MainWindowTest, CommandsDuringAWholeDriveSaveRunBetweenTwoOfItsFolders) {
    markNotFirstRun();
    const fs::path d = prefix.addDrive('d');
    TempPrefix::writeHostFile(d / "top.txt");
    std::vector<std::string> folders;
    for (int i = 0; i < 40; ++i) {
        folders.push_back("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        TempPrefix::writeHostFile(d / folders.back() / "a.txt");
        TempPrefix::writeHostFile(d / folders.back() / "b.txt");
    }
    auto window = startMain();
    ASSERT_TRUE(window->Drive1->setDrive("d:"));

    // Every step that changes the disk, in order, with the thread that took it. The walk's steps
    // go slowly, so that it runs on while the test clicks; the window's one-folder save takes
    // long enough for a walk that did not wait to be seen going on meanwhile.
    struct Step {
        bool byWalk;
        platform::dosfs::Operation operation;
        fs::path path;
        bool windowSaveEnds = false;
    };
    std::mutex stepsMutex;
    std::vector<Step> steps;
    const auto windowThread = std::this_thread::get_id();
    prefix.fs().setFaultHook([&](platform::dosfs::Operation operation, const fs::path& path) {
        const bool byWalk = std::this_thread::get_id() != windowThread;
        {
            const std::lock_guard lock(stepsMutex);
            steps.push_back({byWalk, operation, path});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(byWalk ? 1 : 30));
        if (!byWalk) {
            const std::lock_guard lock(stepsMutex);
            steps.push_back({false, operation, path, true});
        }
        return false;
    });
    const auto walkSteps = [&] {
        const std::lock_guard lock(stepsMutex);
        return std::count_if(steps.begin(), steps.end(), [](const Step& s) { return s.byWalk; });
    };

    bool clicked = false;
    long walkStepsWhileInfoOpen = -1;
    QTimer::singleShot(0, window.get(), [&] {
        EXPECT_TRUE(session.walkSlot().busy());
        // The user opens a folder and saves it alone, then opens Info and closes it again.
        openFolder(window->Dir1, "f20");
        click(window->Image2);
        QTimer::singleShot(0, [&] {
            auto* info = qobject_cast<kiv::main::Info*>(QApplication::activeModalWidget());
            ASSERT_NE(info, nullptr);
            const long before = walkSteps();
            QTest::qWait(20);
            walkStepsWhileInfoOpen = walkSteps() - before;
            info->unload();
        });
        click(window->Image7);
        clicked = true;
    });
    click(window->Image3);
    ASSERT_TRUE(walkEnded(window->walkJob()));
    prefix.fs().setFaultHook(nullptr);
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(session.walkSlot().busy());
    // The walk stood still while Info was open.
    EXPECT_EQ(walkStepsWhileInfoOpen, 0);

    // The window's save came between two folders of the walk: none of the walk's steps while it
    // ran, the walk's last step before it the end of a folder (its kiv.dat written), and the walk
    // went on after it.
    const auto saveStart =
        std::find_if(steps.begin(), steps.end(), [](const Step& s) { return !s.byWalk; });
    ASSERT_NE(saveStart, steps.end());
    EXPECT_EQ(saveStart->path, d / "f20" / "kiv.dat");
    const auto saveEnd =
        std::find_if(saveStart, steps.end(), [](const Step& s) { return s.windowSaveEnds; });
    ASSERT_NE(saveEnd, steps.end());
    EXPECT_TRUE(std::none_of(saveStart, saveEnd, [](const Step& s) { return s.byWalk; }));
    ASSERT_NE(saveStart, steps.begin());
    EXPECT_EQ(std::prev(saveStart)->path.filename(), "kiv.dat");
    EXPECT_TRUE(std::any_of(saveEnd, steps.end(), [](const Step& s) { return s.byWalk; }));

    // Every snapshot whole, the index whole.
    EXPECT_EQ(hostRecords(d / "kiv.dat", 100), Names{"top.txt"});
    for (const auto& folder : folders)
        EXPECT_EQ(hostRecords(d / folder / "kiv.dat", 100), (Names{"a.txt", "b.txt"})) << folder;
    const auto index = hostRecords(prefix.driveC() / "kiv-folders.dat", 128);
    ASSERT_EQ(index.size(), 41u);
    EXPECT_EQ(index.front(), "D:\\");
    EXPECT_EQ(index.back(), "D:\\f39\\");
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
}

TEST_F(MainWindowTest, MinimisingShowsTheCaptionKivAndRestoringRemovesIt) {
    markNotFirstRun();
    auto window = startMain();
    window->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->caption(), "kiv");
    window->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->caption(), "");
}

TEST_F(MainWindowTest, OnlyALeftButtonDragOnTheTitleStripMovesTheWindow) {
    markNotFirstRun();
    auto window = startMain();
    std::vector<QWidget*> moved;
    platform::winapi::setSystemMoveHookForTesting([&](QWidget* w) { moved.push_back(w); });

    const auto drag = [&](Qt::MouseButton button) {
        const QPointF at(40, 10);
        QMouseEvent move(QEvent::MouseMove, at, window->Image10->mapToGlobal(at), Qt::NoButton,
                         button, Qt::NoModifier);
        QApplication::sendEvent(window->Image10, &move);
    };
    drag(Qt::RightButton);
    EXPECT_TRUE(moved.empty());
    drag(Qt::LeftButton);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front(), window.get());
}

TEST_F(MainWindowTest, TheCloseSpotAndTheQuitButtonEndTheProgram) {
    markNotFirstRun();
    auto window = startMain();
    // The close spot lies on the drag strip, and above it.
    const QPoint spot = window->Image9->geometry().center();
    EXPECT_EQ(window->childAt(spot), window->Image9);
    QWidget* top = window->childAt(spot);
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(window.get(), spot));
    EXPECT_EQ(programEnds, 1);
    click(window->Image8);
    EXPECT_EQ(programEnds, 2);
}

TEST_F(MainWindowTest, InfoOpensModallyAndReturnsWhenClosed) {
    markNotFirstRun();
    auto window = startMain();
    QString caption;
    QSize size;
    bool wasModal = false;
    QTimer::singleShot(0, [&] {
        auto* info = qobject_cast<kiv::main::Info*>(QApplication::activeModalWidget());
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

TEST(InfoWindow, IsBuiltFromItsTable) {
    const kiv::main::Info info;
    kiv::testing::expectBuiltFrom(info, kiv::main::Info::controlTable());
    EXPECT_EQ(info.Picture1->geometry(), kiv::testing::placed({120, 1800, 735, 2055}));
    EXPECT_TRUE(info.Label2->font().bold());
    EXPECT_DOUBLE_EQ(info.Label2->font().pointSizeF(), 8.25);
}

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesAndCarryTheirTips) {
    markNotFirstRun();
    {
        const Main built(session);
        kiv::testing::expectBuiltFrom(built, Main::controlTable());
    }
    auto window = startMain();
    EXPECT_EQ(window->size(), QSize(500, 400));
    // A few controls against the layout as it was designed, so that the table cannot drift.
    const struct {
        QWidget* widget;
        forms::TwipsRect rect;
        const char* tip;
    } designed[] = {
        {window->Image1, {195, 825, 630, 615}, "Check for movements in this folder"},
        {window->Dir1, {1200, 1560, 2775, 4140}, ""},
        {window->lblPath, {4200, 720, 3135, 255}, "c:\\"}, // the whole path, however it is drawn
        {window->lstNew, {4200, 1440, 2775, 1815}, ""},
        {window->Image14, {7080, 3840, 240, 240}, "Recover file from the dust-bin"},
    };
    for (const auto& c : designed) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->geometry(), kiv::testing::placed(c.rect));
        EXPECT_EQ(c.widget->toolTip().toStdString(), c.tip);
        EXPECT_TRUE(c.widget->isVisible());
    }
    // The click areas lie above the column artwork.
    EXPECT_EQ(window->childAt(window->Image1->geometry().center()), window->Image1);
    EXPECT_FALSE(window->File1->isVisible());
    EXPECT_FALSE(window->lblMode->isVisible());
    EXPECT_GE(window->lblWinDir->geometry().top(), window->height());
}

} // namespace
