#include "kiv/gui/main/main_window.h"
#include "kiv/gui/session/program_icon.h"
#include "kiv/gui/untouchable/choose_folder.h"
#include "kiv/gui/untouchable/untouchable_folders.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "tests/support/main/main_fixture.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/walk_end.h"
#include "tests/support/widgets/control_table_check.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::main::Main;
using kiv::testing::click;
using kiv::testing::clickRow;
using kiv::testing::openFolder;
using kiv::testing::placed;
using kiv::testing::rowTexts;
using kiv::testing::TempPrefix;
using kiv::untouchable::ChooseFolder;
using kiv::untouchable::UntouchableFolders;
using Names = std::vector<std::string>;

// Replaces the text box's text the way a user does: select all, then type each character as a
// key press carrying it (QTest's own typing knows ASCII only).
void typeInto(QLineEdit* box, const QString& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &release);
    }
}

class UntouchableWindowTest : public kiv::testing::StartedBeforeFixture {
protected:
    void SetUp() override {
        StartedBeforeFixture::SetUp();
        forms::setEndProgramHookForTesting([this] { ++programEnds; });
    }

    void start() { main = startMain(); }

    UntouchableFolders& open() {
        auto& window = kiv::untouchable::showUntouchableFolders(session);
        kiv::testing::showWindow(&window);
        return window;
    }

    // Clicks "Add an entry" and runs act on the dialog while it is open. act has to close it; a
    // dialog still open afterwards fails the test and is closed so the test goes on.
    void withDialog(UntouchableFolders& window, const std::function<void(ChooseFolder&)>& act) {
        bool ran = false;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = qobject_cast<ChooseFolder*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            act(*dialog);
            if (dialog->isLoaded()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->unload();
            }
        });
        click(window.Command1);
        EXPECT_TRUE(ran);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    fs::path file() const { return prefix.driveC() / "windows" / "kiv-untouchable.dat"; }
    std::string fileBytes() const { return TempPrefix::readHostFile(file()); }
    void writeFile(const Names& entries) {
        TempPrefix::writeHostFile(file(), kiv::testing::records(entries, 128));
    }

    std::unique_ptr<Main> main;
    int programEnds = 0;
};

TEST_F(UntouchableWindowTest, WindowAndDialogAreLaidOutAsDesigned) {
    start();
    auto& window = open();
    EXPECT_EQ(window.caption(), "Untouchable folders");
    EXPECT_EQ(window.size(), QSize(305, 249));
    EXPECT_FALSE(window.showInTaskbar());
    EXPECT_EQ(window.border(), forms::Form::Border::FixedDialog);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.windowIcon().availableSizes(), kiv::programIcon().availableSizes());
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);

    kiv::testing::expectBuiltFrom(window, UntouchableFolders::controlTable());
    // A few controls against the layout as it was designed, so that the table cannot drift.
    EXPECT_EQ(window.Label1->geometry(), placed({120, 120, 4335, 855}));
    EXPECT_EQ(window.lstFolders->geometry(), placed({120, 1080, 4335, 1815}));
    EXPECT_EQ(window.Command2->geometry(), placed({1800, 3240, 1575, 375}));
    EXPECT_EQ(window.Command2->Caption(), "Remove entry");
    // The caption wraps within the label and is not cut off.
    EXPECT_TRUE(window.Label1->wordWrap());
    EXPECT_LE(window.Label1->heightForWidth(window.Label1->width()), window.Label1->height());
    EXPECT_EQ(window.Line1[0]->geometry().top(), forms::px(3000));
    EXPECT_EQ(window.Line1[1]->colour(), forms::LineColour::ButtonHighlight);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), window.lstFolders);

    {
        // Built, not loaded yet: loading sets the folder and its path.
        const ChooseFolder built(session, window);
        kiv::testing::expectBuiltFrom(built, ChooseFolder::controlTable());
    }
    withDialog(window, [](ChooseFolder& dialog) {
        EXPECT_EQ(dialog.caption(), "Choose folder");
        EXPECT_EQ(dialog.size(), QSize(250, 313));
        EXPECT_FALSE(dialog.showInTaskbar());
        EXPECT_EQ(dialog.border(), forms::Form::Border::FixedDialog);
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog.windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(dialog.windowIcon().availableSizes(), kiv::programIcon().availableSizes());
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        // A few controls against the layout as it was designed, so that the table cannot drift.
        EXPECT_EQ(dialog.Dir1->geometry(), placed({120, 600, 3495, 2565}));
        EXPECT_EQ(dialog.txtPath->geometry(), placed({120, 3480, 3495, 285}));
        EXPECT_EQ(dialog.Command1->geometry(), placed({120, 4200, 1455, 375}));
        EXPECT_EQ(dialog.Command1->Caption(), "OK");
        // The second rule's elements are numbered the other way round.
        EXPECT_EQ(dialog.Line1[2]->geometry().top(), forms::px(3975));
        EXPECT_EQ(dialog.Line1[2]->colour(), forms::LineColour::ButtonHighlight);
        // Offscreen, the activation arrives a little later than qWaitForWindowActive tells.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 2000));
        EXPECT_EQ(QApplication::focusWidget(), dialog.Drive1);
        click(dialog.Command2);
    });
}

TEST_F(UntouchableWindowTest, FirstOpeningCreatesAnEmptyFileAndAnEmptyListStaysZeroBytes) {
    start();
    ASSERT_FALSE(fs::exists(file()));
    auto& window = open();
    EXPECT_EQ(window.lstFolders->ListCount(), 0);
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);

    window.close(); // the close box
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
    // The focus goes back to the main window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    EXPECT_EQ(QApplication::activeWindow(), main.get());
}

TEST_F(UntouchableWindowTest, RemoveEntryRemovesOnlyTheSelectedEntry) {
    writeFile({"c:\\a\\", "c:\\b\\", "c:\\c\\"});
    start();
    auto& window = open();
    ASSERT_EQ(window.lstFolders->ListIndex(), -1);
    click(window.Command2); // nothing selected: nothing happens
    EXPECT_EQ(rowTexts(*window.lstFolders), (Names{"c:\\a\\", "c:\\b\\", "c:\\c\\"}));

    clickRow(window.lstFolders, 1);
    ASSERT_EQ(window.lstFolders->ListIndex(), 1);
    click(window.Command2);
    EXPECT_EQ(rowTexts(*window.lstFolders), (Names{"c:\\a\\", "c:\\c\\"}));
    click(window.Command2); // the removed entry left nothing selected
    EXPECT_EQ(rowTexts(*window.lstFolders), (Names{"c:\\a\\", "c:\\c\\"}));
    // The file is not touched before the window closes.
    EXPECT_EQ(fileBytes(), kiv::testing::records({"c:\\a\\", "c:\\b\\", "c:\\c\\"}, 128));

    window.close();
    EXPECT_EQ(fileBytes(), kiv::testing::records({"c:\\a\\", "c:\\c\\"}, 128));

    // Removing every entry leaves a file of 0 bytes.
    auto& again = open();
    for (int i = 0; i < 2; ++i) {
        clickRow(again.lstFolders, 0);
        click(again.Command2);
    }
    EXPECT_EQ(again.lstFolders->ListCount(), 0);
    again.close();
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
}

TEST_F(UntouchableWindowTest, UpperCaseEntriesShowLowerCasedAndDuplicatesAreKept) {
    // Written by another program.
    writeFile({"C:\\GAMES\\", "c:\\games\\"});
    fs::create_directories(prefix.driveC() / "Games");
    TempPrefix::writeHostFile(prefix.driveC() / "Games" / "new.exe");
    start();
    auto& window = open();
    EXPECT_EQ(rowTexts(*window.lstFolders), (Names{"c:\\games\\", "c:\\games\\"}));

    // The upper-case entry makes c:\games\ untouchable for the main window's check.
    openFolder(main->Dir1, "Games");
    ASSERT_EQ(main->lblPath->Caption(), "c:\\games\\");
    click(main->Image1);
    EXPECT_EQ(main->lstNew->ListCount(), 0);

    // The same folder twice more, both by OK at once.
    for (int i = 0; i < 2; ++i)
        withDialog(window, [](ChooseFolder& d) { click(d.Command1); });
    const Names expected{"c:\\games\\", "c:\\games\\", "c:\\", "c:\\"};
    EXPECT_EQ(rowTexts(*window.lstFolders), expected);
    window.close();
    EXPECT_EQ(fileBytes(), kiv::testing::records(expected, 128));
    EXPECT_EQ(rowTexts(*open().lstFolders), expected);
}

TEST_F(UntouchableWindowTest, OkAtOnceAddsTheRootOfDriveC) {
    prefix.addDrive('d');
    start();
    auto& window = open();
    withDialog(window, [&](ChooseFolder& dialog) {
        // The drive list starts on the current drive: the tests run outside every drive, so
        // that is the first drive.
        EXPECT_EQ(dialog.Drive1->Drive(), "c:");
        EXPECT_EQ(dialog.Dir1->Path(), "C:\\");
        EXPECT_EQ(dialog.txtPath->Text(), "c:\\");
        click(dialog.Command1);
        EXPECT_FALSE(dialog.isLoaded());
    });
    EXPECT_EQ(rowTexts(*window.lstFolders), Names{"c:\\"});
    EXPECT_EQ(fileBytes(), ""); // not written before the window closes
}

TEST_F(UntouchableWindowTest, AnEditedPathIsAddedWithItsBackslashLowerCased) {
    start();
    auto& window = open();
    const struct {
        QString typed;
        const char* shown; // the text box after OK
        const char* entry;
    } cases[] = {
        {"D:\\Games", "D:\\Games\\", "d:\\games\\"},
        {"c:\\Temp\\", "c:\\Temp\\", "c:\\temp\\"},
        {"x:\\does not exist", "x:\\does not exist\\", "x:\\does not exist\\"},
        {"", "\\", "\\"},
    };
    Names expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        withDialog(window, [&](ChooseFolder& dialog) {
            typeInto(dialog.txtPath, c.typed);
            click(dialog.Command1);
            EXPECT_EQ(dialog.txtPath->Text(), c.shown);
        });
        expected.push_back(c.entry);
        EXPECT_EQ(rowTexts(*window.lstFolders), expected);
    }
}

TEST_F(UntouchableWindowTest, TheTextFollowsTheFolderListAndCancelOrTheCloseBoxAddNothing) {
    fs::create_directories(prefix.driveC() / "Program Files" / "Big Game");
    const fs::path d = prefix.addDrive('d', "data");
    fs::create_directories(d / "Games");
    start();
    auto& window = open();
    withDialog(window, [](ChooseFolder& dialog) {
        openFolder(dialog.Dir1, "Program Files");
        EXPECT_EQ(dialog.txtPath->Text(), "c:\\program files\\");
        openFolder(dialog.Dir1, "Big Game", /*byDoubleClick=*/true);
        EXPECT_EQ(dialog.txtPath->Text(), "c:\\program files\\big game\\");
        click(dialog.Command2);
    });
    withDialog(window, [](ChooseFolder& dialog) {
        // Each opening starts on c:\ again.
        EXPECT_EQ(dialog.txtPath->Text(), "c:\\");
        QTest::keyClick(dialog.Drive1, Qt::Key_Down); // to d:
        EXPECT_EQ(dialog.Drive1->Drive(), "d: [data]");
        EXPECT_EQ(dialog.Dir1->Path(), "D:\\");
        EXPECT_EQ(dialog.txtPath->Text(), "d:\\");
        openFolder(dialog.Dir1, "Games");
        EXPECT_EQ(dialog.txtPath->Text(), "d:\\games\\");
        dialog.close(); // the close box
    });
    EXPECT_EQ(window.lstFolders->ListCount(), 0);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(UntouchableWindowTest, EnterAndEscDoNothingInTheDialog) {
    start();
    auto& window = open();
    withDialog(window, [](ChooseFolder& dialog) {
        QWidget* const targets[] = {dialog.Command1, dialog.Command2, dialog.txtPath,
                                    dialog.Drive1};
        for (QWidget* target : targets) {
            target->setFocus();
            for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(target, key);
                EXPECT_TRUE(dialog.isLoaded()) << target->metaObject()->className() << " " << key;
                EXPECT_TRUE(dialog.isVisible());
            }
        }
        click(dialog.Command2);
    });
    EXPECT_EQ(window.lstFolders->ListCount(), 0);
}

TEST_F(UntouchableWindowTest, ADriveThatCannotBeReadLeavesTheDialogWhereItWas) {
    fs::create_directories(prefix.driveC() / "Program Files");
    prefix.addDrive('d');
    // A drive whose root has gone away, as a drive without a medium.
    fs::create_directory_symlink("../nowhere", prefix.path() / "dosdevices" / "e:");
    start();
    auto& window = open();
    withDialog(window, [](ChooseFolder& dialog) {
        openFolder(dialog.Dir1, "Program Files");
        ASSERT_TRUE(dialog.Drive1->setDrive("e:")); // as the user picks it
        EXPECT_EQ(dialog.Drive1->Drive(), "c:");
        EXPECT_EQ(dialog.Dir1->Path(), "C:\\Program Files");
        EXPECT_EQ(dialog.txtPath->Text(), "c:\\program files\\");

        // Still usable: another drive, then the unreadable one once more.
        ASSERT_TRUE(dialog.Drive1->setDrive("d:"));
        EXPECT_EQ(dialog.txtPath->Text(), "d:\\");
        QTest::keyClick(dialog.Drive1, Qt::Key_Down); // to e:
        EXPECT_EQ(dialog.Drive1->Drive(), "d:");
        EXPECT_EQ(dialog.Dir1->Path(), "D:\\");
        click(dialog.Command1);
    });
    EXPECT_EQ(rowTexts(*window.lstFolders), Names{"d:\\"});
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(UntouchableWindowTest, AnEntryThatCannotBeStoredIsRefusedAndTheDialogStaysOpen) {
    start();
    auto& window = open();
    const QString tooLong = "c:\\" + QString(121, 'x'); // 125 bytes with its backslash
    const struct {
        QString typed;
        std::string message;
    } cases[] = {
        {tooLong, "This path is too long: it has 125 characters, and an untouchable folder can "
                  "have at most 124."},
        // Stored as the byte 0x81 and its own bytes: 1 + 3 + 6 + 114 + 1.
        {QString::fromUtf8("c:\\Дом") + QString(114, 'x'),
         "This path is too long: its characters take 125 bytes, and an untouchable folder can take "
         "at most 124."},
    };
    withDialog(window, [&](ChooseFolder& dialog) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            dialogs.clearLog();
            typeInto(dialog.txtPath, c.typed);
            click(dialog.Command1);
            ASSERT_EQ(dialogs.asked().size(), 1u);
            EXPECT_EQ(dialogs.asked()[0].text, c.message);
            EXPECT_EQ(dialogs.asked()[0].title, "Choose folder");
            EXPECT_EQ(dialogs.asked()[0].flags, forms::vbOKOnly | forms::vbExclamation);
            EXPECT_TRUE(dialog.isLoaded());
            EXPECT_EQ(window.lstFolders->ListCount(), 0);
        }
        // One character less fits.
        typeInto(dialog.txtPath, "c:\\" + QString(120, 'x'));
        click(dialog.Command1);
    });
    EXPECT_EQ(rowTexts(*window.lstFolders), Names{"c:\\" + std::string(120, 'x') + "\\"});
}

// The refusal's text for each reason a record cannot hold an entry (a NUL, which only a path the
// code page cannot hold keeps from its record, cannot be typed).
TEST(ChooseFolderTexts, EntriesThatDoNotFitARecordAreNamedWithTheirReason) {
    using kiv::snapshot::EntryCheck;
    using kiv::snapshot::EntryFault;
    const struct {
        EntryCheck check;
        std::string message;
    } cases[] = {
        {{EntryFault::None, 0, false}, ""},
        {{EntryFault::TooLong, 125, false},
         "This path is too long: it has 125 characters, and an untouchable folder can have at "
         "most 124."},
        {{EntryFault::TooLong, 125, true},
         "This path is too long: its characters take 125 bytes, and an untouchable folder can "
         "take at most 124."},
        {{EntryFault::NotStorable, 0, false},
         "This path contains a NUL character, which cannot be stored in the list of untouchable "
         "folders."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kiv::untouchable::refusalText(c.check), c.message);
    EXPECT_EQ(kiv::untouchable::refusalText(kiv::snapshot::checkEntry(std::string("c:\\д\0\\", 7))),
              cases[3].message);
}

// A folder whose name the code page cannot hold is chosen, written, shown again and untouchable.
TEST_F(UntouchableWindowTest, AFolderTheCodePageCannotHoldIsAddedKeptAndUntouchable) {
    TempPrefix::writeHostFile(prefix.driveC() / "Дом" / "new.txt");
    start();
    auto& window = open();
    withDialog(window, [](ChooseFolder& dialog) {
        openFolder(dialog.Dir1, QString::fromUtf8("Дом"));
        click(dialog.Command1);
    });
    EXPECT_TRUE(dialogs.asked().empty());
    // Lower-casing changes only the code page's letters.
    const Names expected{"c:\\Дом\\"};
    EXPECT_EQ(rowTexts(*window.lstFolders), expected);
    window.close();
    EXPECT_EQ(fileBytes(), kiv::testing::ownRecord("c:\\Дом\\", 128));
    EXPECT_EQ(rowTexts(*open().lstFolders), expected);

    openFolder(main->Dir1, QString::fromUtf8("Дом"));
    ASSERT_EQ(main->lblPath->Caption(), "c:\\Дом\\");
    click(main->Image1);
    EXPECT_EQ(main->lstNew->ListCount(), 0);
}

TEST_F(UntouchableWindowTest, ShowingItAgainWhileOpenRaisesItWithoutLoading) {
    writeFile({"c:\\a\\"});
    TempPrefix::writeHostFile(prefix.driveC() / "new.txt");
    start();
    auto& window = open();
    clickRow(window.lstFolders, 0);
    click(window.Command2);
    writeFile({"c:\\b\\", "c:\\c\\"}); // changed behind the window's back

    // The main window stays usable meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    click(main->Image1);
    EXPECT_EQ(rowTexts(*main->lstNew), (Names{"config.sys", "new.txt"}));

    auto& again = kiv::untouchable::showUntouchableFolders(session);
    EXPECT_EQ(&again, &window);
    EXPECT_EQ(window.lstFolders->ListCount(), 0); // not loaded again
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(main->findChildren<UntouchableFolders*>().size(), 1);

    window.close();
    EXPECT_EQ(fs::file_size(file()), 0u);
    // Shown after it was closed, it loads the file again.
    writeFile({"c:\\d\\"});
    EXPECT_EQ(rowTexts(*open().lstFolders), Names{"c:\\d\\"});
}

TEST_F(UntouchableWindowTest, QuittingLeavesTheFileAsItWas) {
    writeFile({"c:\\a\\"});
    start();
    auto& window = open();
    withDialog(window, [](ChooseFolder& d) { click(d.Command1); });
    ASSERT_EQ(window.lstFolders->ListCount(), 2);
    click(main->Image8); // "Ehmm... quit!"
    EXPECT_EQ(programEnds, 1);
    // The program ends without closing its windows; their destruction writes nothing either.
    main.reset();
    EXPECT_EQ(fileBytes(), kiv::testing::records({"c:\\a\\"}, 128));
}

TEST_F(UntouchableWindowTest, EntriesCountForTheWalksOnlyOnceTheWindowHasClosed) {
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "win.ini");
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "system" / "sys.dll");
    TempPrefix::writeHostFile(prefix.driveC() / "games" / "a.exe");
    start();
    auto& window = open();
    withDialog(window, [](ChooseFolder& dialog) {
        openFolder(dialog.Dir1, "windows");
        click(dialog.Command1);
    });
    ASSERT_EQ(rowTexts(*window.lstFolders), Names{"c:\\windows\\"});

    const auto index = [&] {
        return kiv::testing::decoded(TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat"),
                                     128);
    };
    // While the window is open the walks still see the file as it was.
    click(main->Image3);
    ASSERT_TRUE(kiv::testing::walkEnded(main->walkJob()));
    EXPECT_EQ(index(), (Names{"C:\\", "C:\\games\\", "C:\\recycled\\", "C:\\windows\\",
                              "C:\\windows\\recent\\", "C:\\windows\\system\\"}));
    fs::remove(prefix.driveC() / "windows" / "kiv.dat");
    fs::remove(prefix.driveC() / "windows" / "system" / "kiv.dat");

    window.close();
    EXPECT_EQ(fileBytes(), kiv::testing::record("c:\\windows\\", 128));
    click(main->Image3);
    ASSERT_TRUE(kiv::testing::walkEnded(main->walkJob()));
    // c:\windows\ and everything below it are left out of the whole-drive save.
    EXPECT_EQ(index(), (Names{"C:\\", "C:\\games\\", "C:\\recycled\\"}));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "system" / "kiv.dat"));
    EXPECT_TRUE(fs::exists(prefix.driveC() / "games" / "kiv.dat"));

    // The main window checks c:\windows\system\ on its own, but not c:\windows\ itself.
    openFolder(main->Dir1, "windows");
    click(main->Image1);
    EXPECT_EQ(main->lstNew->ListCount(), 0);
    openFolder(main->Dir1, "system");
    ASSERT_EQ(main->lblPath->Caption(), "c:\\windows\\system\\");
    click(main->Image1);
    EXPECT_EQ(rowTexts(*main->lstNew), Names{"sys.dll"});
}

TEST_F(UntouchableWindowTest, TheListSavedDuringAWholeDriveSaveIsWrittenBetweenTwoFolders) {
    const fs::path d = prefix.addDrive('d');
    TempPrefix::writeHostFile(d / "top.txt");
    Names folders;
    for (int i = 0; i < 40; ++i) {
        folders.push_back("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        TempPrefix::writeHostFile(d / folders.back() / "a.txt");
    }
    start();
    ASSERT_TRUE(main->Drive1->setDrive("d:"));
    // The steps that change the disk, in order, with whether the walk's thread took them; the
    // walk's go slowly, so that it runs on while the list is saved.
    std::mutex stepsMutex;
    std::vector<std::pair<bool, fs::path>> steps;
    const auto windowThread = std::this_thread::get_id();
    prefix.fs().setFaultHook([&](platform::dosfs::Operation, const fs::path& path) {
        const bool byWalk = std::this_thread::get_id() != windowThread;
        {
            const std::lock_guard lock(stepsMutex);
            steps.emplace_back(byWalk, path);
        }
        // The window's steps take long enough for a walk that did not wait to be seen going on.
        std::this_thread::sleep_for(std::chrono::milliseconds(byWalk ? 1 : 20));
        if (!byWalk) {
            const std::lock_guard lock(stepsMutex);
            steps.emplace_back(false, fs::path("(done)"));
        }
        return false;
    });
    bool saved = false;
    QTimer::singleShot(5, main.get(), [&] {
        ASSERT_TRUE(session.walkSlot().busy());
        auto& window = open();
        window.lstFolders->AddItem("d:\\f30\\");
        window.close(); // the close box writes the list
        saved = true;
    });
    click(main->Image3);
    ASSERT_TRUE(kiv::testing::walkEnded(main->walkJob()));
    prefix.fs().setFaultHook(nullptr);
    ASSERT_TRUE(saved);
    const fs::path list = prefix.driveC() / "windows" / "kiv-untouchable.dat";
    EXPECT_EQ(TempPrefix::readHostFile(list), kiv::testing::records({"d:\\f30\\"}, 128));
    // Written between two folders: no step of the walk meanwhile, and the walk's step before it
    // ended a folder (its kiv.dat).
    // The last of the window's steps on the list: opening the window may have made the list
    // first, when the walk had not made it yet (a timer opened it, no click, so no pause).
    const auto last = std::find_if(steps.rbegin(), steps.rend(), [&](const auto& step) {
        return !step.first && step.second == list;
    });
    ASSERT_NE(last, steps.rend());
    const auto written = std::prev(last.base());
    const auto done = std::find_if(written, steps.end(),
                                   [](const auto& step) { return step.second == "(done)"; });
    EXPECT_TRUE(std::none_of(written, done, [](const auto& step) { return step.first; }));
    ASSERT_NE(written, steps.begin());
    const auto before = std::find_if(std::make_reverse_iterator(written), steps.rend(),
                                     [](const auto& step) { return step.first; });
    ASSERT_NE(before, steps.rend());
    EXPECT_EQ(before->second.filename(), "kiv.dat");
    // From the next folder on the walk left f30 out; every snapshot is whole.
    const bool reachedBefore = std::any_of(steps.begin(), written, [&](const auto& step) {
        return step.second == d / "f30" / "kiv.dat";
    });
    for (const auto& folder : folders) {
        if (folder == "f30" && !reachedBefore) {
            EXPECT_FALSE(fs::exists(d / folder / "kiv.dat"));
            continue;
        }
        EXPECT_EQ(kiv::testing::decoded(TempPrefix::readHostFile(d / folder / "kiv.dat"), 100),
                  Names{"a.txt"})
            << folder;
    }
}

} // namespace
