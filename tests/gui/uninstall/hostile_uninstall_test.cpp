// Crafted uninstall files and names: the run removes only what its lines name on a drive, and the
// writer never files a name under another folder.

#include "kiv/gui/uninstall/create_uninstall_file.h"
#include "kiv/uninstall/uninstall_file.h"
#include "tests/support/canary.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/recording_dialogs.h"
#include "tests/uninstall/run_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::records;
using kiv::testing::TempPrefix;
using kiv::uninstall::Mode;
using Lines = std::vector<std::string>;

// One row of the table below. The row runs once for each of its modes, each time on a new drive.
// Empty deleted and kept lists still leave a check in place: the folder outside the prefix must
// come through unchanged.
struct RunCase {
    const char* what;
    // The preview's lines; OUT stands for the folder outside the prefix in host form.
    Lines lines;
    // Shorter than EveryMode where another mode would rightly delete a kept file. With "c:\games\"
    // named, FoldersAndFiles would empty the folder, and games/a.exe would go although no file
    // line names it.
    std::vector<Mode> modes;
    Lines deleted; // files under c: the run must still delete
    Lines kept;    // files under c: it must leave
};

const std::vector<Mode> EveryMode = {Mode::FilesOnly, Mode::FoldersAndFiles, Mode::Prune};

// The lines with OUT named as the folder outside.
Lines withOutside(Lines lines, const fs::path& outside) {
    // Replaces a line only when it is exactly OUT. The lines came in by value, so the table keeps
    // its OUT for the row's next mode.
    for (auto& line : lines)
        if (line == "OUT") line = kiv::testing::unixDosPath(outside) + "\\";
    return lines;
}

// Each row plants one kind of misleading line. In the two rows about bad folder lines, a good
// group comes first, so its a.exe must go while the files after the bad line stay. That shows the
// run skips a bad group instead of filing its names under the folder before it.
TEST(HostileUninstallFile, TheRunTouchesNothingItsLinesDoNotNameOnADrive) {
    const RunCase cases[] = {
        {"a host-form folder line", {"OUT", "\ta.txt"}, EveryMode, {}, {}},
        {"a folder line through a link off the drives",
         {"c:\\out\\", "\ta.txt"},
         EveryMode,
         {},
         {}},
        {"a folder line of a drive linked off", {"c:\\out\\sub\\", "\tb.txt"}, EveryMode, {}, {}},
        {"a relative folder line", {"keep\\", "\ta.txt"}, EveryMode, {}, {"keep/a.txt"}},
        {"a folder line with dots",
         {"c:\\games\\..\\keep\\", "\ta.txt"},
         EveryMode,
         {},
         {"keep/a.txt", "games/a.exe"}},
        {"a folder line on no drive", {"q:\\keep\\", "\ta.txt"}, EveryMode, {}, {"keep/a.txt"}},
        {"file lines that climb",
         {"c:\\games\\", "\t..\\keep\\a.txt", "\t..\\x", "\t.", "\t..", "\tsub/b.txt"},
         {Mode::FilesOnly},
         {},
         {"keep/a.txt", "x", "games/a.exe"}},
        {"a bad folder line takes its file lines with it",
         {"c:\\games\\", "\ta.exe", "OUT", "\treadme.txt", "c:\\\\", "\tother.dat"},
         {Mode::FilesOnly},
         {"games/a.exe"},
         {"games/readme.txt", "games/other.dat"}},
        {"a folder record that begins with a TAB takes its file lines with it",
         {"c:\\games\\", "\ta.exe", "\tc:\\keep\\", "\treadme.txt"},
         {Mode::FilesOnly, Mode::Prune},
         {"games/a.exe"},
         {"games/readme.txt", "keep/a.txt"}},
        {"case twins are not guessed at",
         {"c:\\data\\", "\tx.txt"},
         EveryMode,
         {},
         {"Data/x.txt", "data/x.txt"}},
        {"case twins of a file are not guessed at",
         {"c:\\twins\\", "\tx.txt"},
         {Mode::FilesOnly},
         {},
         {"twins/X.TXT", "twins/x.txt"}},
        {"a listed name holding a backslash",
         {"c:\\trap\\"},
         {Mode::FoldersAndFiles},
         {"trap/plain.txt"},
         {"x", "trap/..\\x"}},
    };
    for (const RunCase& item : cases) {
        for (const Mode mode : item.modes) {
            // Made anew inside the loop, because a run deletes files that the next mode needs to
            // find again.
            TempPrefix prefix;
            const fs::path c = prefix.driveC();
            // The folder lies beside the prefix, on none of its drives. It can be reached by its
            // host-form name or through the link c:\out made below.
            Canaries outside(prefix.path().parent_path() / "outside");
            fs::create_directory_symlink(outside.folder(), c / "out");
            // Every file holds its own relative name, so the kept check can compare content as
            // well as presence. Data and data are two folders on the host but one name to a DOS
            // path. The file "..\x" in trap is a single host name; joined as a DOS path,
            // c:\trap\..\x would mean c:\x, which is why a file x stands there too.
            for (const char* name : {"games/a.exe", "games/readme.txt", "games/other.dat",
                                     "keep/a.txt", "x", "Data/x.txt", "data/x.txt", "twins/X.TXT",
                                     "twins/x.txt", "trap/plain.txt", "trap/..\\x"})
                TempPrefix::writeHostFile(c / name, name);
            // Standing in the drive's root gives the relative line "keep\" a real target: if the
            // run resolved it against the working directory, keep/a.txt would be lost and the row
            // would fail.
            ASSERT_EQ(::chdir(c.c_str()), 0);

            kiv::testing::uninstallLines(prefix.fs(), withOutside(item.lines, outside.folder()),
                                         mode);
            // Leaves the drive before the prefix goes at the end of this pass.
            ASSERT_EQ(::chdir("/"), 0);

            const char* shown = mode == Mode::FilesOnly         ? "files only"
                                : mode == Mode::FoldersAndFiles ? "folders and files"
                                                                : "prune";
            EXPECT_EQ(outside.changes(), "") << item.what << ", " << shown;
            for (const auto& name : item.deleted)
                EXPECT_FALSE(fs::exists(c / name)) << item.what << ", " << shown << ": " << name;
            // Reading the content back catches a file that was emptied or replaced as well as one
            // that is gone.
            for (const auto& name : item.kept)
                EXPECT_EQ(TempPrefix::readHostFile(c / name), name)
                    << item.what << ", " << shown << ": " << name;
        }
    }
}

// Both makers of records drop names that hold a separator or are only dots, and keep the rest in
// order. A folder line stays even when its last name is dropped: "c:\b\" is still there after
// "\t.." has gone.
TEST(HostileUninstallFile, NamesThatAreNotOneNameAreLeftOutOfTheRecords) {
    EXPECT_EQ(kiv::uninstall::recordsFromMain(
                  "c:\\a\\", {"..\\x", "ok.txt", ".", "..", "a/b", "\\\\?\\unix\\tmp\\x\\"}),
              (Lines{"c:\\a\\", "ok.txt"}));
    EXPECT_EQ(kiv::uninstall::recordsFromDriveCheck(
                  {"c:\\a\\", "\t..\\x", "\tok.txt", "\t\\\\?\\unix\\tmp\\x\\", "c:\\b\\", "\t.."}),
              (Lines{"c:\\a\\", "ok.txt", "c:\\b\\"}));
}

class UninstallWriterTest : public ::testing::Test {
protected:
    // Host form of c:\windows\kiv, the folder under the given Windows folder where the writer puts
    // its files.
    fs::path kivFolder() const { return prefix.driveC() / "windows" / "kiv"; }
    TempPrefix prefix;
};

// A group is a folder line with the names up to the next folder line. Dropping only the folder
// line would file 2.txt and 3.txt under c:\a\, and an uninstall would then delete the wrong files.
// The explicit length 7 keeps the NUL and the last backslash in the string, which would otherwise
// end at the NUL.
TEST_F(UninstallWriterTest, AFolderLineThatCannotBeStoredTakesItsWholeGroupWithIt) {
    // Past the code page and holding a NUL, no record can hold it.
    const std::string unstorable("c:\\\xD0\xB4\0\\", 7);
    // 3 + 200 + 1 = 204 bytes, more than one 200-byte record can take.
    const std::string deep = "c:\\" + std::string(200, 'd') + "\\";
    // Losing a group is no failure as long as others remain, so the call still returns true.
    ASSERT_TRUE(kiv::uninstall::writeUninstallFile(
        prefix.fs(), "c:\\windows\\", "setup",
        {"c:\\a\\", "1.txt", unstorable, "2.txt", "3.txt", deep, "4.txt", "c:\\b\\", "5.txt"}));
    // A folder longer than a record goes on in the next; its group stays.
    EXPECT_EQ(TempPrefix::readHostFile(kivFolder() / "setup"),
              records({"c:\\a\\", "1.txt"}, 200) + kiv::testing::longRecords(deep, 200) +
                  records({"4.txt", "c:\\b\\", "5.txt"}, 200));

    // The main window's folder cannot be stored: no file at all, an older one left as it was.
    TempPrefix::writeHostFile(kivFolder() / "old", "older");
    // Here the only group is the one that cannot be stored, so nothing is left to write and the
    // call returns false.
    EXPECT_FALSE(kiv::uninstall::writeUninstallFile(
        prefix.fs(), "c:\\windows\\", "old",
        kiv::uninstall::recordsFromMain(unstorable, {"new.txt"})));
    EXPECT_EQ(TempPrefix::readHostFile(kivFolder() / "old"), "older");
}

TEST_F(UninstallWriterTest, ANameTheOriginalMachineCouldNotCreateWritesNothing) {
    // Taken over the whole of drive C, so a name that climbs out of the kiv folder would show up
    // as well.
    const auto before = Canaries::fingerprint(prefix.driveC());
    // Kiv's own files' names too, in any case: a Save walk would take an uninstall file named
    // kiv.dat for the folder's snapshot and replace it.
    for (const char* name : {"bad:name?", "..\\..\\evil", "..", ".", "a/b", "x*", "a|b", "<in",
                             "out>", "\"quoted\"", "tab\there", "kiv.dat", "KIV.DAT",
                             "kiv-folders.dat", "Kiv-Untouchable.Dat", ".kiv~tmp.12.3"}) {
        // New for each name, so that the count below belongs to this name alone.
        kiv::testing::RecordingDialogs dialogs;
        dialogs.answerInput(name);
        // The 2 is the number of lines the callback returns; the count is handed over apart from
        // the lines.
        kiv::uninstall::createUninstallFile(prefix.fs(), kiv::platformServices(), "c:\\windows\\",
                                            2, [] {
                                                return Lines{"c:\\games\\", "a.exe"};
                                            });
        // The prompt came up once and was not repeated after the name was refused.
        EXPECT_EQ(dialogs.asked().size(), 1u) << name;
    }
    EXPECT_EQ(Canaries::fingerprint(prefix.driveC()), before);

    // The same call with an acceptable name, space and dot included, does write its file, so the
    // refusals above are due to the names and not to the setup.
    kiv::testing::RecordingDialogs dialogs;
    dialogs.answerInput("my setup.txt");
    kiv::uninstall::createUninstallFile(prefix.fs(), kiv::platformServices(), "c:\\windows\\", 2,
                                        [] {
                                            return Lines{"c:\\games\\", "a.exe"};
                                        });
    EXPECT_EQ(TempPrefix::readHostFile(kivFolder() / "my setup.txt"),
              records({"c:\\games\\", "a.exe"}, 200));
}

} // namespace
