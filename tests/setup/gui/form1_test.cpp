/*
 * Drives the Setup window by clicks and keys, and checks both what it shows and what it leaves on
 * disk. A test first enters a directory and then calls start, because the window takes its
 * start-up folder from the current directory when it loads. The first click of Command1 leads from
 * the choice page to the folder page, and the second installs or uninstalls with the folder in
 * txtDir. Questions go to a dialog object that records them and answers at once, and the end of
 * the program is only counted, so no test blocks or quits.
 */
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "setup/gui/form1.h"
#include "setup/texts.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/widgets/control_table_check.h"
#include "tests/support/widgets/recording_dialogs.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>

namespace {

namespace forms = platform::forms;
namespace stdfs = std::filesystem;
using kiv::testing::click;
using setup::Form1;
using setup::testing::SetupTest;

// Adds to the setup fixture a way to start the window, helpers for clicking and for finding what
// covers what, and a count of program ends.
class Form1Test : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // The hook holds a pointer to this fixture, so TearDown has to clear it before the fixture
        // goes.
        forms::setEndProgramHookForTesting([this] { ++programEnds; });
    }
    void TearDown() override {
        forms::setEndProgramHookForTesting({});
        SetupTest::TearDown();
    }

    // Setup started in the current directory, as a user starts it.
    std::unique_ptr<Form1> start() {
        // The window works on the fixture's file system, so its current directory is the one the
        // test entered last.
        auto window = std::make_unique<Form1>(fs());
        window->showModeless();
        kiv::testing::showWindow(window.get());
        return window;
    }

    // An option button reacts on its circle and its caption, not on the blank rest of its
    // rectangle: click the circle.
    static void choose(QWidget* option) {
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }

    // The control a click at widget's centre would reach.
    static QWidget* topmostAt(Form1& window, QWidget* widget) {
        // childAt wants window coordinates and skips hidden children, so once the panel is hidden
        // this finds the control beneath it.
        return window.childAt(widget->mapTo(&window, widget->rect().center()));
    }

    // The panel's own children may lie at that point too, so a descendant of the cover counts as
    // the cover.
    static void expectUnder(Form1& window, QWidget* widget, QWidget* cover) {
        QWidget* top = topmostAt(window, widget);
        EXPECT_TRUE(top == cover || cover->isAncestorOf(top)) << widget->objectName().toStdString();
    }

    kiv::testing::RecordingDialogs dialogs;
    // A test that ends the program several times either sets this back to 0 or checks the sum.
    int programEnds = 0;
};

// Checks the window before any click: the choice page lies on top and the folder page is already
// filled beneath it.
TEST_F(Form1Test, LayoutCaptionsAndTheChoicePage) {
    enter("c:\\setup");
    {
        // Built, not loaded yet: loading puts the start-up folder into lblCurDir.
        const Form1 built(fs());
        kiv::testing::expectBuiltFrom(built, Form1::controlTable());
    }
    auto window = start();
    EXPECT_EQ(window->caption(), "Kiv Setup");
    // At 15 twips to the pixel, 6990 / 15 = 466 and 3390 / 15 = 226.
    EXPECT_EQ(window->size(), QSize(466, 226)); // 6990 x 3390 twips
    // Equal smallest and largest sizes mean the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->showInTaskbar());
    EXPECT_FALSE(window->windowIcon().isNull());

    EXPECT_EQ(window->Picture1->geometry(), QRect(0, 0, 49, 226));
    EXPECT_EQ(window->Picture1->picture().size(), QSize(49, 226));
    EXPECT_EQ(window->Picture2->geometry(), QRect(64, 56, 385, 113));
    EXPECT_EQ(window->Label5->Caption(), setup::ChoiceQuestion);
    EXPECT_EQ(window->Label5->parentWidget(), window->Picture2);
    EXPECT_EQ(window->Option1->Caption(), "Install");
    EXPECT_EQ(window->Option2->Caption(), "Uninstall");
    EXPECT_TRUE(window->Option1->Value());
    EXPECT_FALSE(window->Option2->Value());
    EXPECT_EQ(window->Label4->Caption(), setup::WelcomeText);
    EXPECT_EQ(window->Line1[0]->colour(), forms::LineColour::GrayText);
    EXPECT_EQ(window->Line1[1]->colour(), forms::LineColour::ButtonHighlight);
    // The light line lies one pixel below the grey one, and together they look like an engraved
    // groove.
    EXPECT_EQ(window->Line1[1]->geometry().top(), window->Line1[0]->geometry().top() + 1);
    EXPECT_EQ(window->Command1->Caption(), "Next >");
    EXPECT_EQ(window->Command2->Caption(), "Exit");
    EXPECT_EQ(window->txtDir->Text(), "c:\\Kiv");
    EXPECT_FALSE(window->lblCurDir->isVisible());
    // The folder entered as "c:\setup" is shown with a capital drive letter and a closing
    // backslash.
    EXPECT_EQ(window->lblCurDir->Caption(), "C:\\setup\\");

    // The panel lies over the folder page's controls, and the box takes no typing meanwhile.
    expectUnder(*window, window->Label1, window->Picture2);
    expectUnder(*window, window->Label2, window->Picture2);
    expectUnder(*window, window->txtDir, window->Picture2);
    // Being covered stops clicks but not the Tab key, so the box must also refuse the focus.
    EXPECT_EQ(window->txtDir->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(dialogs.asked().empty());
}

// A backslash is added only where none closes the path: "C:\setup" gains one, while "C:\" stays as
// it is.
TEST_F(Form1Test, StartedInADriveRootTheStartUpFolderKeepsOneBackslash) {
    enter("c:\\");
    auto window = start();
    EXPECT_EQ(window->lblCurDir->Caption(), "C:\\");
}

// The same buttons and labels serve both pages, so going on shows in their captions and in the
// panel being hidden.
TEST_F(Form1Test, NextShowsTheInstallFolderPage) {
    enter("c:\\setup");
    auto window = start();
    click(window->Command1);
    EXPECT_FALSE(window->Picture2->isVisible());
    EXPECT_EQ(window->Command1->Caption(), "Install");
    EXPECT_TRUE(window->Command1->isEnabled());
    EXPECT_EQ(window->Command2->Caption(), "Exit");
    EXPECT_EQ(window->Label1->Caption(), setup::InstallText);
    EXPECT_EQ(window->Label2->Caption(), "Destination directory");
    EXPECT_EQ(window->txtDir->Text(), "c:\\Kiv");
    EXPECT_TRUE(window->txtDir->isEnabled());
    // With the panel gone, a click at the centre of the box reaches the box itself.
    EXPECT_EQ(topmostAt(*window, window->txtDir), window->txtDir);
    EXPECT_EQ(topmostAt(*window, window->Label1), window->Label1);
    // The whole text shows, above the folder's label.
    const QRect needed = window->Label1->fontMetrics().boundingRect(
        QRect(0, 0, window->Label1->width(), 1000), Qt::TextWordWrap, window->Label1->text());
    // The text is measured wrapped at the label's width with 1000 pixels of height to spare, so a
    // text too long for the label shows up as a greater height.
    EXPECT_LE(needed.height(), window->Label1->height());
    EXPECT_LE(window->Label1->geometry().bottom(), window->Label2->geometry().top());

    // The folder can be typed now.
    window->txtDir->clear();
    // Real key presses, unlike setText, would show a box that still takes no typing.
    QTest::keyClicks(window->txtDir, "d:\\Tools\\Kiv");
    EXPECT_EQ(window->txtDir->Text(), "d:\\Tools\\Kiv");
    EXPECT_TRUE(dialogs.asked().empty());
}

// On this page the folder offered is the start-up folder instead of the install default.
TEST_F(Form1Test, UninstallAndNextShowsTheUninstallPageWithTheCurrentDirectory) {
    enter("c:\\setup");
    auto window = start();
    choose(window->Option2);
    ASSERT_TRUE(window->Option2->Value());
    EXPECT_FALSE(window->Option1->Value());
    click(window->Command1);
    EXPECT_FALSE(window->Picture2->isVisible());
    EXPECT_EQ(window->Command1->Caption(), "Uninstall");
    EXPECT_EQ(window->Label1->Caption(), setup::UninstallText);
    EXPECT_EQ(window->Label2->Caption(), "Location");
    // The start-up folder already ends in a backslash, and it is taken over unchanged.
    EXPECT_EQ(window->txtDir->Text(), "C:\\setup\\");
    EXPECT_EQ(window->Command2->Caption(), "Exit");
    EXPECT_EQ(topmostAt(*window, window->txtDir), window->txtDir);

    // At a drive root the backslash is not doubled.
    enter("c:\\");
    // A second window is needed, as the first took its folder before the directory changed.
    auto atRoot = start();
    choose(atRoot->Option2);
    click(atRoot->Command1);
    EXPECT_EQ(atRoot->txtDir->Text(), "C:\\");
}

// The package lies outside the drive, so the copy has to come from the current directory on the
// host.
TEST_F(Form1Test, InstallCreatesTheFolderCopiesTheFilesAndFinishes) {
    const auto package = outside("package");
    ship(package);
    enterHost(package);
    auto window = start();
    click(window->Command1);
    click(window->Command1);

    // The action closes the typed path with a backslash and leaves the result on show, locked
    // against further typing.
    EXPECT_EQ(window->txtDir->Text(), "c:\\Kiv\\");
    EXPECT_FALSE(window->txtDir->isEnabled());
    EXPECT_FALSE(window->Command1->isEnabled());
    EXPECT_EQ(window->Command1->Caption(), "Install");
    EXPECT_EQ(window->Command2->Caption(), "Finish");
    EXPECT_EQ(read(c() / "Kiv" / "Kiv.exe"), setup::testing::ProgramBytes);
    EXPECT_EQ(read(c() / "Kiv" / "ReadMe.txt"), setup::testing::ReadMeBytes);
    // The runtime library goes to the Windows system directory, not to the chosen folder.
    EXPECT_EQ(read(c() / "windows" / "system" / "msvbvm50.dll"), setup::testing::LibraryBytes);
    EXPECT_TRUE(dialogs.asked().empty());

    // The action ran once: a further click on the disabled button does nothing.
    stdfs::remove(c() / "Kiv" / "Kiv.exe");
    // With the program file removed by hand, a second run of the action would show by bringing it
    // back.
    click(window->Command1);
    EXPECT_FALSE(stdfs::exists(c() / "Kiv" / "Kiv.exe"));

    // Finish ends Setup without a question.
    click(window->Command2);
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(dialogs.asked().empty());
}

// Covers a nested path whose folders are all missing, a relative path, a drive root and an empty
// box.
TEST_F(Form1Test, InstallIntoTypedTargets) {
    ship(c() / "setup");
    const struct {
        const char* typed;
        const char* shown; // txtDir after the action
        stdfs::path folder;
    } cases[] = {
        {"c:\\a\\b\\c", "c:\\a\\b\\c\\", c() / "a" / "b" / "c"},
        {"Kiv", "Kiv\\", c() / "setup" / "Kiv"},
        {"c:\\", "c:\\", c()},
        {"", "\\", c()}, // the root of the current drive
    };
    // The folder is used as typed plus a closing backslash. "Kiv" becomes "Kiv\" and is resolved
    // from c:\setup, giving c:\setup\Kiv; the empty text becomes "\", which is the root of drive
    // C.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.typed);
        enter("c:\\setup");
        auto window = start();
        click(window->Command1);
        window->txtDir->setText(tc.typed);
        click(window->Command1);
        EXPECT_EQ(window->txtDir->Text(), tc.shown);
        EXPECT_EQ(read(tc.folder / "Kiv.exe"), setup::testing::ProgramBytes);
        EXPECT_EQ(read(tc.folder / "ReadMe.txt"), setup::testing::ReadMeBytes);
        EXPECT_EQ(window->Command2->Caption(), "Finish");
        // The last two cases both install into the root of C, so files left by the one would let
        // the other pass without copying anything.
        stdfs::remove(tc.folder / "Kiv.exe");
        stdfs::remove(tc.folder / "ReadMe.txt");
    }
    EXPECT_TRUE(dialogs.asked().empty());
}

// None of the shipped files is in the start-up folder. The target folder is still made, the copies
// are passed over without a message, and the window finishes as after a full install.
TEST_F(Form1Test, InstallWithoutTheShippedFilesStillFinishesSilently) {
    enter("c:\\windows");
    auto window = start();
    click(window->Command1);
    click(window->Command1);
    EXPECT_TRUE(stdfs::is_directory(c() / "Kiv"));
    EXPECT_TRUE(stdfs::is_empty(c() / "Kiv"));
    EXPECT_FALSE(stdfs::exists(c() / "windows" / "system" / "msvbvm50.dll"));
    EXPECT_EQ(window->Command2->Caption(), "Finish");
    EXPECT_FALSE(window->Command1->isEnabled());
    EXPECT_TRUE(dialogs.asked().empty());
}

// Answers the runtime-library question and notes what was still on disk when it was asked.
class AnsweringDialogs : public forms::DialogSeam {
public:
    AnsweringDialogs(int answer, std::function<void()> whenAsked)
        : answer_(answer), whenAsked_(std::move(whenAsked)) {
        // Registers itself for as long as it lives, so it must outlast each click that may ask
        // something.
        forms::setDialogSeamForTesting(this);
    }
    // Clears the seam and does not bring back one that was set earlier.
    ~AnsweringDialogs() override { forms::setDialogSeamForTesting(nullptr); }
    int messageBox(const std::string& text, int flags, const std::string& title) override {
        texts.push_back(text);
        titles.push_back(title);
        buttons.push_back(flags);
        // Runs before the answer is returned, while the uninstall is still waiting, so it sees the
        // disk just as it was when the question came up.
        whenAsked_();
        return answer_;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> texts, titles;
    std::vector<int> buttons;

private:
    int answer_;
    std::function<void()> whenAsked_;
};

TEST_F(Form1Test, UninstallAsksAboutTheRuntimeLibraryAfterTheRemovalsBothAnswers) {
    // The files are written anew in each round because the round before has deleted them.
    for (const int answer : {forms::vbYes, forms::vbNo}) {
        SCOPED_TRACE(answer);
        write(c() / "kiv-folders.dat");
        write(c() / "Kiv" / "Kiv.exe");
        write(c() / "Kiv" / "ReadMe.txt");
        write(c() / "windows" / "kiv" / "game install");
        write(c() / "windows" / "system" / "msvbvm50.dll");
        enter("c:\\setup");
        auto window = start();
        choose(window->Option2);
        click(window->Command1);
        // Replaces the start-up folder c:\setup\, which the page offers, with the folder to be
        // removed.
        window->txtDir->setText("c:\\Kiv");

        bool removedFirst = false;
        // All three must be gone by the time of the question; looking after the click could not
        // tell which came first.
        AnsweringDialogs answers(answer, [&] {
            removedFirst = !stdfs::exists(c() / "kiv-folders.dat") && !stdfs::exists(c() / "Kiv") &&
                           !stdfs::exists(c() / "windows" / "kiv");
        });
        click(window->Command1);

        // Asserted rather than expected, because the lines below read the first entry.
        ASSERT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(answers.texts[0],
                  "Do you really want to delete the file MSVBVM50.DLL, cause they might be needed "
                  "by other applications?");
        EXPECT_EQ(answers.titles[0], "Delete files");
        EXPECT_EQ(answers.buttons[0], forms::vbYesNo + forms::vbCritical);
        EXPECT_TRUE(removedFirst);
        // Only the library depends on the answer: Yes deletes it, No keeps it, and the other
        // removals have happened either way.
        EXPECT_EQ(stdfs::exists(c() / "windows" / "system" / "msvbvm50.dll"),
                  answer == forms::vbNo);
        EXPECT_EQ(window->txtDir->Text(), "c:\\Kiv\\");
        EXPECT_FALSE(window->txtDir->isEnabled());
        EXPECT_FALSE(window->Command1->isEnabled());
        EXPECT_EQ(window->Command2->Caption(), "Finish");
        click(window->Command2);
        EXPECT_EQ(answers.texts.size(), 1u); // Finish asks nothing
    }
    // Finish ended the program once in each of the two rounds.
    EXPECT_EQ(programEnds, 2);
}

// Uninstalling with the offered folder unchanged aims at the very folder Setup was started from.
// That folder is kept whole, while the removals on drive C still take place.
TEST_F(Form1Test, UninstallFromThePackageFolderDeletesNothingThereButFinishes) {
    const auto package = outside("package");
    ship(package);
    write(package / "Setup");
    write(c() / "kiv-folders.dat");
    write(c() / "windows" / "kiv" / "tools");
    write(c() / "windows" / "system" / "msvbvm50.dll");
    enterHost(package);
    // Taken before the window starts, so any later change in the package shows in the comparison.
    const auto kept = tree(package);
    auto window = start();
    choose(window->Option2);
    click(window->Command1);
    // A host folder outside the drives gets a path of this form, which the page offers like any
    // other.
    EXPECT_TRUE(window->txtDir->Text().starts_with("\\\\?\\unix\\"));
    // The answer has to be ready before the click, since the question is asked and answered within
    // it.
    dialogs.answerMessage(forms::vbYes);
    click(window->Command1);

    EXPECT_EQ(tree(package), kept);
    EXPECT_FALSE(stdfs::exists(c() / "kiv-folders.dat"));
    EXPECT_FALSE(stdfs::exists(c() / "windows" / "kiv"));
    EXPECT_FALSE(stdfs::exists(c() / "windows" / "system" / "msvbvm50.dll"));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "Delete files");
    EXPECT_EQ(window->Command2->Caption(), "Finish");
}

// Both a win98 and a windows folder exist, and only the one the system call reports may be
// emptied. The untouched c:\windows\kiv\tools shows that the path is not a fixed one.
TEST_F(Form1Test, UninstallTakesTheWindowsDirectoryFromTheSystemCall) {
    platform::winapi::setDirectoryAnswersForTesting("C:\\WIN98", "C:\\WIN98\\SYSTEM");
    write(c() / "win98" / "kiv" / "old list");
    write(c() / "win98" / "system" / "msvbvm50.dll");
    write(c() / "windows" / "kiv" / "tools");
    enter("c:\\setup");
    auto window = start();
    choose(window->Option2);
    click(window->Command1);
    dialogs.answerMessage(forms::vbYes);
    click(window->Command1);
    EXPECT_FALSE(stdfs::exists(c() / "win98" / "kiv"));
    EXPECT_FALSE(stdfs::exists(c() / "win98" / "system" / "msvbvm50.dll"));
    EXPECT_TRUE(stdfs::exists(c() / "windows" / "kiv" / "tools"));
}

// No must leave the page exactly as it was, and Yes must end the program from that same page.
TEST_F(Form1Test, ExitAsksToAbortOnEveryPageOnlyYesEnds) {
    enter("c:\\setup");
    // Pages reached by that many clicks of Command1, with or without Uninstall chosen.
    const struct {
        bool uninstall;
        int clicks;
        const char* command1;
    } pages[] = {{false, 0, "Next >"}, {false, 1, "Install"}, {true, 1, "Uninstall"}};
    // Each page gets a window of its own, because an action or a choice cannot be taken back by a
    // click.
    for (const auto& page : pages) {
        SCOPED_TRACE(page.command1);
        auto window = start();
        if (page.uninstall) choose(window->Option2);
        for (int i = 0; i < page.clicks; ++i)
            click(window->Command1);
        // The folder and the panel are noted before the question, to be compared after the answer
        // No.
        const std::string target = window->txtDir->Text();
        const bool panel = window->Picture2->isVisible();

        // The recorder serves all three rounds, so its log is emptied for the counts below to
        // start at zero.
        dialogs.clearLog();
        dialogs.answerMessage(forms::vbNo);
        click(window->Command2);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].text, "Do you really want to abort the installation?");
        EXPECT_EQ(dialogs.asked()[0].title, "Quorvash Installation");
        EXPECT_EQ(dialogs.asked()[0].flags, forms::vbYesNo + forms::vbQuestion);
        EXPECT_EQ(programEnds, 0);
        EXPECT_EQ(window->Command1->Caption(), page.command1);
        EXPECT_TRUE(window->Command1->isEnabled());
        EXPECT_EQ(window->Command2->Caption(), "Exit");
        EXPECT_EQ(window->txtDir->Text(), target);
        EXPECT_EQ(window->Picture2->isVisible(), panel);

        dialogs.answerMessage(forms::vbYes);
        click(window->Command2);
        // Two, as the question answered with No is still in the log.
        EXPECT_EQ(dialogs.asked().size(), 2u);
        EXPECT_EQ(programEnds, 1);
        programEnds = 0;
    }
    // No round went past the folder page, so nothing may have been installed.
    EXPECT_FALSE(stdfs::exists(c() / "Kiv"));
}

// Unlike the Exit button, closing the window asks nothing, on the choice page and on the folder
// page alike.
TEST_F(Form1Test, TheCloseBoxEndsAtOnceWithoutAQuestion) {
    enter("c:\\setup");
    for (int clicks : {0, 1}) {
        auto window = start();
        for (int i = 0; i < clicks; ++i)
            click(window->Command1);
        window->close();
        EXPECT_EQ(programEnds, 1);
        EXPECT_TRUE(dialogs.asked().empty());
        // Set back so that the next round again expects exactly one end.
        programEnds = 0;
    }
}

// The Return key on the focused button has to do what a click does, so Setup can be worked without
// a mouse.
TEST_F(Form1Test, EnterOnTheFocusedButtonGoesOn) {
    enter("c:\\setup");
    auto window = start();
    window->Command1->setFocus();
    QTest::keyClick(window->Command1, Qt::Key_Return);
    EXPECT_EQ(window->Command1->Caption(), "Install");
}

} // namespace
