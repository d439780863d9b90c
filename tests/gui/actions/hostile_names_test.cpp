// The file actions under names and links made to mislead them: a name holding a separator or
// dots, a dust bin that is the file itself by another path, a dust bin or target off the drives.

#include "kiv/gui/actions/action_clicks.h"
#include "platform/forms/dialogs.h"
#include "tests/support/canary.h"
#include "tests/support/line_list.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/recording_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::actions::Action;
using kiv::testing::Canaries;
using kiv::testing::LineList;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

// Six names times four actions gives 24 rounds, each run through the main window and the drive
// check on the same tree. A refusal has to leave three things untouched: the dialogs, the lists
// and the files.
TEST(HostileNames, AnEntryThatIsNotOneNameIsRefusedByEveryActionInBothWindows) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    // What the names would reach: c:\x, c:\a\x, the dust bin's copies, c:\a itself.
    Canaries insideDrive(c / "a");
    TempPrefix::writeHostFile(c / "x", "c:\\x");
    TempPrefix::writeHostFile(c / "recycled" / "x", "bin x");
    // On the host a backslash is an ordinary character in a file name, so this creates one file
    // inside a whose whole name is ..\x. With it present, the refusal cannot be put down to a
    // missing file.
    TempPrefix::writeHostFile(c / "a" / "..\\x", "a file named ..\\x");
    // Taken once all the files are laid out and compared only after the last round, so a change
    // made in any round shows up at the end.
    const auto before = Canaries::fingerprint(c);
    const std::string names[] = {"..\\x", "sub\\b.txt", "..", ".", "a/b", "\\\\?\\unix\\tmp\\x\\"};
    for (const std::string& name : names) {
        for (const Action action :
             {Action::Copy, Action::Delete, Action::Execute, Action::Recover}) {
            // The dialogs are not passed to the run calls, so this object has to exist, with its
            // answers loaded, before either call is made.
            kiv::testing::RecordingDialogs dialogs;
            // Both a target folder and a Yes are ready, so an action that got past the name would
            // have what it needs to go on and touch files.
            dialogs.answerInput("c:\\");
            dialogs.answerMessage(forms::vbYes);
            LineList mainNew({name}, 0), mainDel({name}, 0);
            kiv::actions::runInMain(prefix.fs(), kiv::platformServices(), action,
                                    kiv::actions::checkedFolder(prefix.fs(), "c:\\a\\", "c:\\a\\"),
                                    mainNew, mainDel);
            // Here the entry sits under its folder line with a leading tab, so the index is 1
            // where the main window's single-line lists use 0.
            LineList checkNew({"c:\\a\\", "\t" + name}, 1), checkDel({"c:\\a\\", "\t" + name}, 1);
            kiv::actions::runInDriveCheck(prefix.fs(), kiv::platformServices(), action, checkNew,
                                          checkDel);

            // No question at all may be asked: the name has to be turned down before the target
            // prompt or the confirmation.
            EXPECT_TRUE(dialogs.asked().empty()) << name;
            EXPECT_EQ(mainNew.lines, Lines{name});
            EXPECT_EQ(mainDel.lines, Lines{name});
            EXPECT_EQ(checkNew.lines, (Lines{"c:\\a\\", "\t" + name}));
            EXPECT_EQ(checkDel.lines, (Lines{"c:\\a\\", "\t" + name}));
        }
    }
    EXPECT_EQ(Canaries::fingerprint(c), before);
}

// If the dust bin's copy and the file are one and the same, removing the file after the copy would
// leave nothing. Each case reaches that state through a different link.
TEST(HostileNames, DeleteNeverLosesTheOnlyCopyToADustBinThatIsTheFileItself) {
    struct Case {
        const char* what;
        // Ends in a backslash because the file name is appended to it directly.
        const char* folder;                             // the checked folder
        std::function<void(const fs::path& c)> arrange; // the links
    };
    const Case cases[] = {
        {"the folder a link to the dust bin", "c:\\trash\\",
         [](const fs::path& c) { fs::create_directory_symlink(c / "recycled", c / "trash"); }},
        {"the dust bin a link to the folder", "c:\\data\\",
         [](const fs::path& c) {
             fs::create_directories(c / "data");
             // The existing dust bin has to move aside first, since a link cannot be created under
             // a name already taken.
             fs::rename(c / "recycled", c / "recycled.old");
             fs::create_directory_symlink(c / "data", c / "recycled");
         }},
        {"the dust bin's file a link to the file", "c:\\data\\",
         [](const fs::path& c) {
             fs::create_directories(c / "data");
             // The link dangles at this point; only.txt is written after arrange returns, and from
             // then on both paths lead to the same file.
             fs::create_symlink(c / "data" / "only.txt", c / "recycled" / "only.txt");
         }},
    };
    for (const Case& item : cases) {
        TempPrefix prefix;
        const fs::path c = prefix.driveC();
        item.arrange(c);
        const fs::path file = prefix.fs().resolve(std::string(item.folder) + "only.txt").value();
        TempPrefix::writeHostFile(file, "the only copy");
        kiv::testing::RecordingDialogs dialogs;
        // Yes is answered so that the file's survival cannot come from a declined confirmation.
        dialogs.answerMessage(forms::vbYes);
        LineList lstNew({"only.txt"}, 0), lstDel;
        kiv::actions::runInMain(prefix.fs(), kiv::platformServices(), Action::Delete,
                                kiv::actions::checkedFolder(prefix.fs(), item.folder, item.folder),
                                lstNew, lstDel);
        EXPECT_EQ(TempPrefix::readHostFile(file), "the only copy") << item.what;
        EXPECT_EQ(lstNew.lines, Lines{"only.txt"}) << item.what; // the file did not go
    }
}

TEST(HostileNames, NothingIsCopiedOrDeletedOffTheDrives) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    // Placed beside the prefix folder rather than under it, so it lies outside the emulated drive.
    Canaries outside(prefix.path().parent_path() / "outside");
    TempPrefix::writeHostFile(c / "data" / "a.txt", "on the drive");

    // Copy File to a typed host-form folder.
    {
        kiv::testing::RecordingDialogs dialogs;
        dialogs.answerInput(kiv::testing::unixDosPath(outside.folder()));
        LineList lstNew({"a.txt"}, 0), lstDel;
        kiv::actions::runInMain(
            prefix.fs(), kiv::platformServices(), Action::Copy,
            kiv::actions::checkedFolder(prefix.fs(), "c:\\data\\", "c:\\data\\"), lstNew, lstDel);
    }
    // Delete File and Recover with the dust bin a link off the drives: Delete keeps the file
    // (no copy could be kept), Recover may read from there but deletes nothing there.
    fs::remove_all(c / "recycled");
    fs::create_directory_symlink(outside.folder(), c / "recycled");
    // Delete goes first and must leave a.txt in place, so Recover starts with the file still on
    // the drive.
    for (const Action action : {Action::Delete, Action::Recover}) {
        kiv::testing::RecordingDialogs dialogs;
        dialogs.answerMessage(forms::vbYes);
        LineList lstNew({"a.txt"}, 0), lstDel({"a.txt"}, 0);
        kiv::actions::runInMain(
            prefix.fs(), kiv::platformServices(), action,
            kiv::actions::checkedFolder(prefix.fs(), "c:\\data\\", "c:\\data\\"), lstNew, lstDel);
        // Only Delete has a fixed result here. Recover may bring a file back through the link, so
        // the drive's copy is not checked after it.
        if (action == Action::Delete) {
            EXPECT_EQ(TempPrefix::readHostFile(c / "data" / "a.txt"), "on the drive");
            EXPECT_EQ(lstNew.lines, Lines{"a.txt"});
        }
    }
    // One check after Copy, Delete and Recover, so a stray write or removal by any of the three is
    // caught here.
    EXPECT_EQ(outside.changes(), "");
}

} // namespace
