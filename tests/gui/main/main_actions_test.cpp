// The main window's action icons: the file actions on its lists and the uninstall file, through
// real clicks.
#include "kiv/gui/main/main_window.h"
#include "platform/forms/dialogs.h"
#include "tests/support/main/main_fixture.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::main::Main;
using kiv::testing::click;
using kiv::testing::clickRow;
using kiv::testing::rowTexts;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;

// Each test starts with c:\games checked while it has no snapshot, so "New files" holds a.exe in
// row 0 and ReadMe.TXT in row 1. The tests pick entries by these row numbers. A failed assertion
// in SetUp keeps the test body from running on a window in another state.
class MainActionsTest : public kiv::testing::StartedBeforeFixture {
protected:
    void SetUp() override {
        StartedBeforeFixture::SetUp();
        TempPrefix::writeHostFile(games / "a.exe", "A");
        TempPrefix::writeHostFile(games / "ReadMe.TXT", "R");
        window = startMain();
        ASSERT_TRUE(window->Dir1->setPath("c:\\games"));
        ASSERT_EQ(window->lblPath->Caption(), "c:\\games\\");
        click(window->Image1); // an empty snapshot: both files are new
        ASSERT_EQ(rowTexts(*window->lstNew), (Names{"a.exe", "ReadMe.TXT"}));
    }

    fs::path games = prefix.driveC() / "games";
    // Declared in the derived class, so it is destroyed before the base fixture's members that it
    // works with.
    std::unique_ptr<Main> window;
};

// Takes ReadMe.TXT through copy, delete and recovery in turn; each step relies on the lists as the
// step before left them.
TEST_F(MainActionsTest, TheIconsActOnTheEntryTheUserPicked) {
    // Nothing picked yet: no icon does anything.
    for (auto* icon : {window->Image11, window->Image12, window->Image13, window->Image14})
        click(icon);
    EXPECT_TRUE(dialogs.asked().empty());

    fs::create_directories(prefix.driveC() / "backup");
    clickRow(window->lstNew, 1);
    // The answer has to be set before the click, because the question is put while the click is
    // being handled.
    dialogs.answerInput("c:\\backup");
    click(window->Image11);
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "backup" / "ReadMe.TXT"), "R");

    dialogs.answerMessage(forms::vbYes);
    click(window->Image12);
    EXPECT_FALSE(fs::exists(games / "ReadMe.TXT"));
    EXPECT_EQ(rowTexts(*window->lstNew), Names{"a.exe"});
    EXPECT_EQ(rowTexts(*window->lstDel), Names{"ReadMe.TXT"});
    // The deleted entry's row is gone, and the selection must not pass to a.exe, or a second click
    // would act on a file nobody picked.
    EXPECT_EQ(window->lstNew->ListIndex(), -1);

    clickRow(window->lstDel, 0);
    click(window->Image14);
    EXPECT_EQ(TempPrefix::readHostFile(games / "ReadMe.TXT"), "R");
    EXPECT_EQ(window->lstDel->ListCount(), 0);

    // Two questions in all: the copy asked for a folder and the delete for a confirmation, while
    // the recovery asked nothing.
    ASSERT_EQ(dialogs.asked().size(), 2u);
    // The questions show the name in lower case, although the lists and the disk keep ReadMe.TXT.
    EXPECT_EQ(dialogs.asked()[0].text,
              "In which folder do you want to copy the file 'readme.txt' ?");
    EXPECT_EQ(dialogs.asked()[1].text,
              "Are you sure that you want to delete the file 'readme.txt' ?");
}

TEST_F(MainActionsTest, ACheckThatRefillsTheListsLeavesNoEntrySelected) {
    // This snapshot names only gone.txt, which is not on the disk, so the next check has to report
    // it as deleted.
    TempPrefix::writeHostFile(games / "kiv.dat", kiv::testing::record("gone.txt", 100));
    clickRow(window->lstNew, 1);
    ASSERT_EQ(window->lstNew->ListIndex(), 1);
    // The list is refilled while it has both a selected row and the keyboard focus, and must still
    // end without a selection.
    window->lstNew->setFocus();
    click(window->Image1);
    EXPECT_EQ(rowTexts(*window->lstDel), Names{"gone.txt"});
    EXPECT_EQ(window->lstNew->ListIndex(), -1);
    EXPECT_EQ(window->lstDel->ListIndex(), -1);
    // So an icon clicked now does nothing.
    click(window->Image12);
    EXPECT_TRUE(dialogs.asked().empty());
    // a.exe was the first row before the check, the likely victim if refilling had selected a row
    // by itself.
    EXPECT_TRUE(fs::exists(games / "a.exe"));
}

TEST_F(MainActionsTest, Image5WritesTheUninstallFileOfTheShownFolder) {
    dialogs.answerInput("mysetup");
    click(window->Image5);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Please enter name of the uninstall file (no extension).");
    EXPECT_EQ(dialogs.asked()[0].title, "Create Uninstall File");
    // The folder comes first, then the new files in list order, each in a 200-byte record; the
    // file's name is the typed one with no extension added.
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "windows" / "kiv" / "mysetup"),
              kiv::testing::records({"c:\\games\\", "a.exe", "ReadMe.TXT"}, 200));

    // With "New files" empty there is not even the prompt.
    window->lstNew->Clear();
    click(window->Image5);
    EXPECT_EQ(dialogs.asked().size(), 1u);
}

TEST_F(MainActionsTest, TheListsBelongToTheFolderThatWasChecked) {
    // The user moves on after the check; the lists and their actions stay with c:\games\.
    const fs::path other = prefix.driveC() / "other";
    // The same name exists in both folders with different contents, so an action that followed the
    // path label would hit the wrong file and be noticed.
    TempPrefix::writeHostFile(other / "ReadMe.TXT", "other");
    ASSERT_TRUE(window->Dir1->setPath("c:\\other"));
    ASSERT_EQ(window->lblPath->Caption(), "c:\\other\\");

    clickRow(window->lstNew, 1);
    dialogs.answerMessage(forms::vbYes);
    click(window->Image12);
    EXPECT_FALSE(fs::exists(games / "ReadMe.TXT"));
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "recycled" / "ReadMe.TXT"), "R");
    EXPECT_EQ(TempPrefix::readHostFile(other / "ReadMe.TXT"), "other");

    dialogs.answerInput("games");
    click(window->Image5);
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "windows" / "kiv" / "games"),
              kiv::testing::records({"c:\\games\\", "a.exe"}, 200));
}

// Data and data differ only in case, and the label shows both as c:\data\. The caption therefore
// cannot tell which one was checked; the file contents "upper" and "lower" do.
TEST_F(MainActionsTest, CaseTwinsActOnTheFolderThatWasCheckedAndNothingOnceItIsReplaced) {
    const fs::path upper = prefix.driveC() / "Data";
    const fs::path lower = prefix.driveC() / "data";
    TempPrefix::writeHostFile(upper / "x.txt", "upper");
    TempPrefix::writeHostFile(lower / "x.txt", "lower");
    ASSERT_TRUE(window->Dir1->setPath("c:\\Data"));
    ASSERT_EQ(window->lblPath->Caption(), "c:\\data\\");
    click(window->Image1);
    ASSERT_EQ(rowTexts(*window->lstNew), Names{"x.txt"});

    clickRow(window->lstNew, 0);
    dialogs.answerMessage(forms::vbYes);
    click(window->Image12);
    EXPECT_FALSE(fs::exists(upper / "x.txt"));
    EXPECT_EQ(TempPrefix::readHostFile(lower / "x.txt"), "lower");

    // Data replaced by another folder of that name: its path names another folder now.
    clickRow(window->lstDel, 0);
    // The checked folder lives on as Data.old while a new, empty one takes over its path. A match
    // by path alone would still succeed here, so recovery has to notice that the folder itself is
    // a different one.
    fs::rename(upper, prefix.driveC() / "Data.old");
    fs::create_directories(upper);
    click(window->Image14);
    EXPECT_FALSE(fs::exists(upper / "x.txt"));
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "recycled" / "x.txt"), "upper");
    // The refused recovery changes nothing: the file stays in the recycled folder and its entry
    // stays in the list.
    EXPECT_EQ(rowTexts(*window->lstDel), Names{"x.txt"});
}

} // namespace
