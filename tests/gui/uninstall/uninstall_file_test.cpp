/*
 * Checks the way from a window's lines to a file of 200-byte records and back, and then what a run
 * deletes. The first fixture answers the name prompt with recorded dialogs, and its create() hands
 * lines to the writer; the tests compare the bytes under c:\windows\kiv or read them back as
 * preview lines. The second fixture needs neither dialog nor window: it runs tabbed lines directly
 * against a small c:\games. Both work on a drive made anew for each test, and an answer must be
 * set before the create() that asks for it.
 */
#include "kiv/gui/uninstall/create_uninstall_file.h"
#include "kiv/uninstall/uninstall_file.h"
#include "platform/forms/system.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/recording_dialogs.h"
#include "tests/uninstall/run_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::testing::records;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

class UninstallFileTest : public ::testing::Test {
protected:
    // The host path of a file the program knows as c:\windows\kiv\name, for looking at its bytes
    // directly.
    fs::path uninstallFile(const std::string& name) const {
        return prefix.driveC() / "windows" / "kiv" / name;
    }
    // Passes the count and the lines from the same list, so the two agree. Inside this body the
    // parameter hides the records() helper that builds expected bytes.
    void create(const std::vector<std::string>& records) {
        kiv::uninstall::createUninstallFile(prefix.fs(), kiv::platformServices(), WinDir,
                                            static_cast<int>(records.size()),
                                            [&] { return records; });
    }
    TempPrefix prefix;
    // Lives as long as the test, so asked() counts the questions of several create() calls
    // together.
    kiv::testing::RecordingDialogs dialogs;
};

// The folder becomes the first record and the entries follow in their given order and case, as
// B.DLL shows.
TEST_F(UninstallFileTest, MainWindowWritesThePathLabelThenItsEntries) {
    dialogs.answerInput("mysetup");
    create(kiv::uninstall::recordsFromMain("c:\\games\\", {"a.exe", "B.DLL"}));
    // Stops the test here if no question was asked, since the next lines index the first one.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_TRUE(dialogs.asked()[0].input);
    EXPECT_EQ(dialogs.asked()[0].text, "Please enter name of the uninstall file (no extension).");
    EXPECT_EQ(dialogs.asked()[0].title, "Create Uninstall File");
    EXPECT_EQ(dialogs.asked()[0].defaultText, "");
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("mysetup")),
              records({"c:\\games\\", "a.exe", "B.DLL"}, 200));
    // No attribute is set on the new file. A hidden one would be missing from the uninstaller's
    // list.
    EXPECT_EQ(prefix.fs().attributes("c:\\windows\\kiv\\mysetup"), 0u);
}

TEST_F(UninstallFileTest, DriveCheckWritesItsLinesWithoutTheTabs) {
    dialogs.answerInput("mysetup.txt"); // used as typed, extension and all
    // The tabs that mark file lines in the list are not stored; the preview puts them back when it
    // reads the file.
    create(kiv::uninstall::recordsFromDriveCheck(
        {"c:\\", "\tautoexec.bak", "c:\\windows\\", "\tfoo.dll"}));
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("mysetup.txt")),
              records({"c:\\", "autoexec.bak", "c:\\windows\\", "foo.dll"}, 200));
}

// The first file has five records, 1000 bytes, and the second only two, 400 bytes. Writing over
// the old file without cutting it would leave 600 bytes of old names behind, which an uninstall
// would then delete.
TEST_F(UninstallFileTest, AnExistingFileOfThatNameIsReplacedWhole) {
    dialogs.answerInput("mysetup");
    create(kiv::uninstall::recordsFromMain("c:\\games\\", {"a.exe", "b.exe", "c.exe", "d.exe"}));
    dialogs.answerInput("mysetup");
    create(kiv::uninstall::recordsFromDriveCheck({"c:\\x\\", "\ty.txt"}));
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("mysetup")),
              records({"c:\\x\\", "y.txt"}, 200));
}

TEST_F(UninstallFileTest, TextsLongerThanARecordGoOnInTheNextAndReadBackWhole) {
    // The two sides of the limit: a text of 196 bytes fits in one 200-byte record, one of 197 goes
    // on in the next.
    const std::string fits(196, 'f');
    const std::string tooLong(197, 'l');
    // A name the 8-bit code page cannot hold takes the byte 0x81 besides its own bytes: 197 here.
    std::string ownTooLong = "x";
    // 1 + 65 * 3 = 196 bytes, which would just fit if it were not for the leading 0x81.
    for (int i = 0; i < 65; ++i)
        ownTooLong += "\xe5\x90\x8d";
    // 3 + 300 + 14 = 317 bytes. A folder line can go on over records too, and in.js after it must
    // still be read as a file of that folder.
    const std::string deep = "c:\\" + std::string(300, 'n') + "\\node_modules\\";
    dialogs.answerInput("long");
    // A 197-byte name in both windows' records.
    create(kiv::uninstall::recordsFromDriveCheck({"c:\\a\\", "\t" + tooLong, "\t" + fits,
                                                  "\t\xe5\x90\x8d.txt", "\t" + ownTooLong,
                                                  "\tlast.txt", deep, "\tin.js"}));
    // Long and short texts alternate, so a reader that lost its place after a continued text would
    // get the next line wrong. The 0x81 belongs to the record only; the preview below shows the
    // names without it.
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("long")),
              records({"c:\\a\\"}, 200) + kiv::testing::longRecords(tooLong, 200) +
                  records({fits}, 200) + kiv::testing::ownRecord("\xe5\x90\x8d.txt", 200) +
                  kiv::testing::longRecords("\x81" + ownTooLong, 200) + records({"last.txt"}, 200) +
                  kiv::testing::longRecords(deep, 200) + records({"in.js"}, 200));
    // The preview shows every line whole.
    EXPECT_EQ(kiv::uninstall::previewLines(prefix.fs(), "c:\\windows\\kiv\\long"),
              (Lines{"c:\\a\\", "\t" + tooLong, "\t" + fits, "\t\xe5\x90\x8d.txt",
                     "\t" + ownTooLong, "\tlast.txt", deep, "\tin.js"}));

    dialogs.answerInput("main");
    // The accented letter is in the code page, so this name takes an ordinary record without the
    // 0x81.
    create(kiv::uninstall::recordsFromMain("c:\\a\\", {tooLong, "caf\xc3\xa9.txt"}));
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("main")),
              records({"c:\\a\\"}, 200) + kiv::testing::longRecords(tooLong, 200) +
                  records({"caf\xc3\xa9.txt"}, 200));
}

// A folder and files the code page cannot hold are kept as their own bytes, and the preview shows
// the lines they were written from.
TEST_F(UninstallFileTest, NamesTheCodePageCannotHoldAreKeptForThePreview) {
    // Besides the Cyrillic and Chinese names there are two awkward ones. The lone byte E9 is not
    // valid UTF-8 and must come back as that same byte. The name beginning with U+0081 must not be
    // confused with the 0x81 that marks a name kept as its own bytes.
    const Lines lines = {"c:\\\xD0\xB4\xD0\xBE\xD0\xBC\\",
                         "\t\xE6\x97\xA5.txt",
                         "\tcaf\xE9.txt",
                         "\t\xC2\x81lead",
                         "c:\\a\\",
                         "\tb.txt"};
    ASSERT_TRUE(kiv::uninstall::writeUninstallFile(prefix.fs(), WinDir, "intl",
                                                   kiv::uninstall::recordsFromDriveCheck(lines)));
    // Only the first record is compared byte by byte; the others are checked by reading the whole
    // file back.
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("intl")).substr(0, 200),
              kiv::testing::ownRecord("c:\\\xD0\xB4\xD0\xBE\xD0\xBC\\", 200));
    EXPECT_EQ(kiv::uninstall::previewLines(prefix.fs(), "c:\\windows\\kiv\\intl"), lines);
}

// Three ways to write nothing: no lines, the prompt cancelled (nullopt), and the prompt confirmed
// with an empty text.
TEST_F(UninstallFileTest, NothingHappensForAnEmptyListACancelOrAnEmptyName) {
    create({});
    EXPECT_TRUE(dialogs.asked().empty()); // not even the prompt
    dialogs.answerInput(std::nullopt);
    create({"c:\\games\\", "a.exe"});
    dialogs.answerInput("");
    create({"c:\\games\\", "a.exe"});
    // One question for each of the two calls that had lines.
    EXPECT_EQ(dialogs.asked().size(), 2u);
    // Even the folder is not created until there is a file to write.
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv"));
}

TEST_F(UninstallFileTest, TheHourglassShowsWhileWritingOnly) {
    std::vector<forms::Pointer> seen;
    // The hook is called during the disk operations themselves, so it sees the pointer in the
    // middle of the writing. Returning false lets the operation go ahead.
    prefix.fs().setFaultHook([&](platform::dosfs::Operation, const fs::path&) {
        seen.push_back(forms::mousePointer());
        return false;
    });
    dialogs.answerInput("mysetup");
    create({"c:\\games\\", "a.exe"});
    // The hook refers to the local list, and prefix outlives this body, so the hook is taken out
    // before the list goes.
    prefix.fs().setFaultHook({});
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(seen.empty());
    for (const auto pointer : seen)
        EXPECT_EQ(pointer, forms::Pointer::Hourglass);
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
    EXPECT_TRUE(fs::exists(uninstallFile("mysetup")));
}

TEST_F(UninstallFileTest, ANameTheFileSystemCannotTakeWritesNothing) {
    dialogs.answerInput("no such folder\\mysetup");
    create({"c:\\games\\", "a.exe"});
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv" / "no such folder"));
    // The pointer is put back after a refused name as well as after a finished write.
    EXPECT_EQ(forms::mousePointer(), forms::Pointer::Default);
}

// --- The run, as plain logic

class UninstallRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each file holds its own name as its content.
        for (const char* name : {"a.exe", "readme.txt", "other.dat"})
            TempPrefix::writeHostFile(games / name, name);
    }
    // Takes lines in the preview's form, with a tab before each file name, not in the stored form.
    void run(const Lines& lines, kiv::uninstall::Mode mode) {
        kiv::testing::uninstallLines(prefix.fs(), lines, mode);
    }
    TempPrefix prefix;
    // Built from prefix, so it has to stay declared after it.
    fs::path games = prefix.driveC() / "games";
};

// The two files that stay do so for different reasons: readme.txt is named but read-only, and
// other.dat is not named at all.
TEST_F(UninstallRunTest, FilesOnlyDeletesTheNamedFilesAndLeavesTheRest) {
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\games\\readme.txt", 1)); // read-only stays
    run({"c:\\games\\", "\ta.exe", "\treadme.txt"}, kiv::uninstall::Mode::FilesOnly);
    EXPECT_FALSE(fs::exists(games / "a.exe"));
    EXPECT_TRUE(fs::exists(games / "readme.txt"));
    EXPECT_TRUE(fs::exists(games / "other.dat"));
}

TEST_F(UninstallRunTest, FoldersAndFilesEmptiesEachNamedFolderThenRemovesIt) {
    TempPrefix::writeHostFile(games / "hidden.sys", "h");
    // Read-only, hidden and system together. In this mode none of them protects a file, and
    // neither does being absent from the lines: hidden.sys and other.dat are not named, yet the
    // folder must be empty before it can be removed.
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\games\\hidden.sys", 2 | 4 | 1));
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\games\\other.dat", 1));
    const fs::path keeps = prefix.driveC() / "keeps";
    TempPrefix::writeHostFile(keeps / "k.txt");
    TempPrefix::writeHostFile(keeps / "sub" / "deep.txt");
    run({"c:\\games\\", "\ta.exe", "c:\\keeps\\", "c:\\missing\\", "\tx.txt"},
        kiv::uninstall::Mode::FoldersAndFiles);
    EXPECT_FALSE(fs::exists(games));
    // A folder that still holds a subfolder stays, emptied of its files only.
    EXPECT_FALSE(fs::exists(keeps / "k.txt"));
    // The run does not go down into a subfolder that no line names.
    EXPECT_TRUE(fs::exists(keeps / "sub" / "deep.txt"));
}

TEST_F(UninstallRunTest, AFileLineAheadOfEveryFolderLineIsSkipped) {
    // Joined to no folder it would name a file in the working directory.
    TempPrefix::writeHostFile(prefix.driveC() / "work" / "a.exe", "keep");
    // Kept so that it can be put back right after the run; otherwise later tests would start
    // inside this test's drive.
    const fs::path before = fs::current_path();
    ASSERT_TRUE(prefix.fs().setCurrentDirectory("c:\\work"));
    // The first line has no folder yet, and it is not given to the folder that follows either, so
    // a.exe survives in both work and games.
    run({"\ta.exe", "c:\\games\\", "\treadme.txt"}, kiv::uninstall::Mode::FilesOnly);
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(prefix.driveC() / "work" / "a.exe"));
    EXPECT_TRUE(fs::exists(games / "a.exe"));
    EXPECT_FALSE(fs::exists(games / "readme.txt"));
}

TEST_F(UninstallRunTest, ThePreviewMarksFileRecordsWithATab) {
    // A record of zeros stands between readme.txt and hidden.txt. The preview ends there, so
    // whatever lies behind it is neither shown nor run.
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv" / "games",
                              records({"c:\\games\\", "a.exe", "readme.txt"}, 200) +
                                  std::string(200, '\0') + records({"hidden.txt"}, 200));
    EXPECT_EQ(kiv::uninstall::previewLines(prefix.fs(), "c:\\windows\\kiv\\games"),
              (Lines{"c:\\games\\", "\ta.exe", "\treadme.txt"}));
}

} // namespace
