/*
 * Runs Copy, Delete, Recover and Execute as the main window and the drive-check window start them,
 * on a temporary prefix, with dialogs that are recorded and answered from a queue. A table gives
 * the host files, the two lists and the answers before an action, and the dialogs, files and lists
 * expected after it; one parameterized test plays each row. The single tests after it cover what
 * one row cannot: several actions in sequence over the same dust bin, the origin noted for a file
 * there, an injected fault, and the helpers that pick the selected file and recognise a program's
 * name. Answers have to be queued before the action, which asks and goes on within one call.
 */
#include "kiv/gui/actions/action_clicks.h"
#include "platform/forms/dialogs.h"
#include "tests/support/line_list.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/recording_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace forms = platform::forms;
namespace fs = std::filesystem;
using kiv::actions::Action;
using kiv::testing::LineList;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

// Chooses the entry point of a row and with it the form of its lists. The main window lists bare
// names and gets its folder from outside; the drive check mixes folder lines with file lines that
// begin with a tab.
enum class Window { Main, DriveCheck };

// What a dialog asked: text, title, buttons and icon (0 for an input box).
struct Dialog {
    std::string text;
    std::string title;
    int flags = 0;
    // Lets whole vectors of dialogs be compared in one EXPECT_EQ, where text, title and flags must
    // all agree.
    bool operator==(const Dialog&) const = default;
};

// GoogleTest prints a value through its stream operator, so a failed comparison shows the dialog's
// text, title and flags in readable form.
std::ostream& operator<<(std::ostream& out, const Dialog& d) {
    return out << '"' << d.text << "\" / \"" << d.title << "\" / " << d.flags;
}

// The same dialog is expected for each failed recover in the table: no copy in the dust bin, a
// missing target folder, a copy that cannot be removed, or a copy that came from another path.
const Dialog sorry{"File could not be found in the dust bin.", "Sorry...",
                   forms::vbOKOnly | forms::vbCritical};
// Takes the name as the prompt shows it, which is lower-cased: ReadMe.TXT in the list is asked
// about as readme.txt, while the file copied keeps its listed spelling.
Dialog copyPrompt(const std::string& shown) {
    return {"In which folder do you want to copy the file '" + shown + "' ?", "Copy File", 0};
}
// Like the copy prompt, this one shows the lower-cased name: Setup.LOG is asked about as
// setup.log.
Dialog deleteQuestion(const std::string& shown) {
    return {"Are you sure that you want to delete the file '" + shown + "' ?", "Delete File",
            forms::vbYesNo | forms::vbQuestion};
}

// One row of the table. The rows are filled in by position, so the order of the fields is part of
// their meaning: a new field belongs at the end, or each row has to be changed with it.
struct Case {
    // Also the source of the test's name, for which the letters and digits are taken out of it.
    const char* what;
    Window window;
    Action action;
    // The second argument of a LineList is the selected line, counted from 0; a list built without
    // it has no selection.
    LineList lstNew;
    LineList lstDel;
    // Host files under drive c: (name -> content) before the action; folders with a trailing "/".
    std::vector<std::pair<std::string, std::string>> before;
    // Runs once the files of the row are on the disk, because attributes and origins are set on
    // files that must exist by then. One row uses it to remove the dust bin itself.
    std::function<void(TempPrefix&)> prepare; // anything more (attributes)
    // With nullopt nothing is queued. The row for a cancelled copy relies on this: its prompt does
    // appear, and the missing answer counts as Cancel.
    std::optional<std::string> input;         // the answer of an input box
    int answer = 0;                           // the answer of a message box (0: none queued)
    // The full list in the order asked. An empty one demands that no dialog came up, even where
    // the row has an answer queued.
    std::vector<Dialog> asked;
    // Host files under drive c: after the action (name -> content; nullopt: must not exist).
    std::vector<std::pair<std::string, std::optional<std::string>>> after;
    // Both the lines and the selection are compared. After a delete or recover that worked,
    // nothing is selected any more; after one that failed or was declined, the selection stays
    // where it was.
    LineList newAfter;
    LineList delAfter;
};

// GoogleTest calls this to print a row, so a failure names the case rather than dumping the bytes
// of the structure.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

// The main window's folder is the path label; the drive check's comes from its lines.
constexpr const char* PathLabel = "c:\\games\\";

// Builds the rows, first those of the main window, then those of the drive check. The names in
// before and after are host paths, where case counts: the row that expects recycled/DUP.TXT to
// hold "mine" shows that the new content went into the file already there, although the list says
// dup.txt.
std::vector<Case> cases() {
    // A path that must be gone, or must not have been made. With a trailing slash it does the same
    // for a folder, as nowhere/ does in the row for a missing target.
    const auto no = [](const char* name) {
        return std::pair<std::string, std::optional<std::string>>(name, std::nullopt);
    };
    const auto has = [](const char* name, const char* content) {
        return std::pair<std::string, std::optional<std::string>>(name, content);
    };
    // Delete copies to the dust bin first and removes the original after, so a read-only file ends
    // up in both places and keeps its entry. The lambda holds the pointer and not the text, so
    // pass string literals. A failed ASSERT_TRUE leaves just this lambda, and the row still goes
    // on.
    const auto readOnly = [](const char* dos) {
        return [dos](TempPrefix& p) { ASSERT_TRUE(p.fs().setAttributes(dos, 1)); };
    };
    // The dust bin's file as Delete File leaves it: it says which path it came from.
    const auto keptFrom = [](const char* dos, const char* origin, bool readOnly = false) {
        // Marks a dust-bin file as having come from origin, written in lower case as deleteFile
        // stores it. The origin decides the outcome: delete replaces the copy and recover takes it
        // when it matches the file at hand, and both leave it alone when it names another path.
        // The read-only variant makes a recover that can copy the file out but cannot empty the
        // bin.
        return [=](TempPrefix& p) {
            ASSERT_TRUE(p.fs().setOrigin(dos, origin));
            if (readOnly) {
                ASSERT_TRUE(p.fs().setAttributes(dos, 1));
            }
        };
    };
    const LineList check({"c:\\", "\tautoexec.bak", "c:\\data\\", "\tnotes.txt"}, 3);
    return {
        // --- Main window
        {"main: copy with no entry selected does nothing",
         Window::Main,
         Action::Copy,
         LineList({"a.exe"}),
         {},
         {{"games/a.exe", "A"}},
         {},
         "c:\\backup",
         0,
         {},
         {},
         LineList({"a.exe"}),
         {}},
        {"main: copy shows the name lower-cased and copies it as listed",
         Window::Main,
         Action::Copy,
         LineList({"a.exe", "ReadMe.TXT"}, 1),
         {},
         {{"games/ReadMe.TXT", "R"}, {"backup/", ""}},
         {},
         "c:\\backup",
         0,
         {copyPrompt("readme.txt")},
         {has("backup/ReadMe.TXT", "R"), has("games/ReadMe.TXT", "R")},
         LineList({"a.exe", "ReadMe.TXT"}, 1),
         {}},
        {"main: copy to a folder typed with its backslash, over a file there",
         Window::Main,
         Action::Copy,
         LineList({"a.exe"}, 0),
         {},
         {{"games/a.exe", "new"}, {"backup/a.exe", "old"}},
         {},
         "c:\\backup\\",
         0,
         {copyPrompt("a.exe")},
         {has("backup/a.exe", "new")},
         LineList({"a.exe"}, 0),
         {}},
        {"main: copy cancelled copies nothing",
         Window::Main,
         Action::Copy,
         LineList({"a.exe"}, 0),
         {},
         {{"games/a.exe", "A"}, {"backup/", ""}},
         {},
         std::nullopt,
         0,
         {copyPrompt("a.exe")},
         {no("backup/a.exe")},
         LineList({"a.exe"}, 0),
         {}},
        {"main: copy to a missing folder creates nothing",
         Window::Main,
         Action::Copy,
         LineList({"a.exe"}, 0),
         {},
         {{"games/a.exe", "A"}},
         {},
         "c:\\nowhere",
         0,
         {copyPrompt("a.exe")},
         {no("nowhere/"), has("games/a.exe", "A")},
         LineList({"a.exe"}, 0),
         {}},
        {"main: delete moves the file into the dust bin over its own older copy",
         Window::Main,
         Action::Delete,
         LineList({"a.exe", "Setup.LOG", "b.dll"}, 1),
         LineList({"old.txt"}),
         {{"games/Setup.LOG", "new"}, {"recycled/Setup.LOG", "old"}},
         keptFrom("c:\\recycled\\Setup.LOG", "c:\\games\\setup.log"),
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("setup.log")},
         {no("games/Setup.LOG"), has("recycled/Setup.LOG", "new")},
         LineList({"a.exe", "b.dll"}),
         LineList({"old.txt", "Setup.LOG"})},
        {"main: delete answered No changes nothing",
         Window::Main,
         Action::Delete,
         LineList({"a.exe"}, 0),
         {},
         {{"games/a.exe", "A"}},
         {},
         std::nullopt,
         forms::vbNo,
         {deleteQuestion("a.exe")},
         {has("games/a.exe", "A"), no("recycled/a.exe")},
         LineList({"a.exe"}, 0),
         {}},
        {"main: delete without a dust bin keeps file and lists",
         Window::Main,
         Action::Delete,
         LineList({"a.exe"}, 0),
         {},
         {{"games/a.exe", "A"}},
         [](TempPrefix& p) { fs::remove(p.driveC() / "recycled"); },
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("a.exe")},
         {has("games/a.exe", "A")},
         LineList({"a.exe"}, 0),
         {}},
        {"main: delete of a read-only file leaves a copy and keeps the lists",
         Window::Main,
         Action::Delete,
         LineList({"a.exe"}, 0),
         {},
         {{"games/a.exe", "A"}},
         readOnly("c:\\games\\a.exe"),
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("a.exe")},
         {has("games/a.exe", "A"), has("recycled/a.exe", "A")},
         LineList({"a.exe"}, 0),
         {}},
        {"main: delete of a file gone already moves the entry",
         Window::Main,
         Action::Delete,
         LineList({"a.exe"}, 0),
         {},
         {},
         {},
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("a.exe")},
         {no("recycled/a.exe")},
         LineList(Lines{}),
         LineList({"a.exe"})},
        {"main: recover copies back, empties the dust bin's copy, drops the entry",
         Window::Main,
         Action::Recover,
         {},
         LineList({"x.txt", "Old.TXT"}, 1),
         {{"recycled/Old.TXT", "kept"}, {"games/", ""}},
         keptFrom("c:\\recycled\\Old.TXT", "c:\\games\\old.txt"),
         std::nullopt,
         0,
         {},
         {has("games/Old.TXT", "kept"), no("recycled/Old.TXT")},
         {},
         LineList({"x.txt"})},
        {"main: recover of a file not in the dust bin says sorry",
         Window::Main,
         Action::Recover,
         {},
         LineList({"Old.TXT"}, 0),
         {{"games/", ""}},
         {},
         std::nullopt,
         0,
         {sorry},
         {no("games/Old.TXT")},
         {},
         LineList({"Old.TXT"}, 0)},
        {"main: recover into a missing folder says sorry and keeps the dust bin's copy",
         Window::Main,
         Action::Recover,
         {},
         LineList({"Old.TXT"}, 0),
         {{"recycled/Old.TXT", "k"}},
         keptFrom("c:\\recycled\\Old.TXT", "c:\\games\\old.txt"),
         std::nullopt,
         0,
         {sorry},
         {has("recycled/Old.TXT", "k")},
         {},
         LineList({"Old.TXT"}, 0)},
        {"main: recover whose dust-bin copy cannot go leaves both and the entry",
         Window::Main,
         Action::Recover,
         {},
         LineList({"Old.TXT"}, 0),
         {{"recycled/Old.TXT", "k"}, {"games/", ""}},
         keptFrom("c:\\recycled\\Old.TXT", "c:\\games\\old.txt", /*readOnly=*/true),
         std::nullopt,
         0,
         {sorry},
         {has("games/Old.TXT", "k"), has("recycled/Old.TXT", "k")},
         {},
         LineList({"Old.TXT"}, 0)},
        {"main: delete leaves the file while a namesake from elsewhere waits in the dust bin",
         Window::Main,
         Action::Delete,
         LineList({"dup.txt"}, 0),
         {},
         {{"games/dup.txt", "from games"}, {"recycled/dup.txt", "from root"}},
         keptFrom("c:\\recycled\\dup.txt", "c:\\dup.txt"),
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("dup.txt")},
         {has("games/dup.txt", "from games"), has("recycled/dup.txt", "from root")},
         LineList({"dup.txt"}, 0),
         {}},
        {"check: delete replaces a dust-bin file that says nothing of its origin, as ever",
         Window::DriveCheck,
         Action::Delete,
         LineList({"c:\\data\\", "\tdup.txt"}, 1),
         {},
         {{"data/dup.txt", "mine"}, {"recycled/DUP.TXT", "someone's"}},
         {},
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("dup.txt")},
         {no("data/dup.txt"), has("recycled/DUP.TXT", "mine")},
         LineList({"c:\\data\\"}),
         {}},
        {"main: recover takes a dust-bin file that says nothing of its origin, as ever",
         Window::Main,
         Action::Recover,
         {},
         LineList({"Old.TXT"}, 0),
         {{"recycled/Old.TXT", "put by hand"}, {"games/", ""}},
         {},
         std::nullopt,
         0,
         {},
         {has("games/Old.TXT", "put by hand"), no("recycled/Old.TXT")},
         {},
         {}},
        {"main: recover of a namesake's dust-bin copy says sorry and changes nothing",
         Window::Main,
         Action::Recover,
         {},
         LineList({"Old.TXT"}, 0),
         {{"recycled/Old.TXT", "other"}, {"games/Old.TXT", "stays"}},
         keptFrom("c:\\recycled\\Old.TXT", "c:\\apps\\old.txt"),
         std::nullopt,
         0,
         {sorry},
         {has("games/Old.TXT", "stays"), has("recycled/Old.TXT", "other")},
         {},
         LineList({"Old.TXT"}, 0)},
        {"main: execute of a file that is no program does nothing",
         Window::Main,
         Action::Execute,
         LineList({"readme.txt"}, 0),
         {},
         {{"games/readme.txt", "R"}},
         {},
         std::nullopt,
         0,
         {},
         {has("games/readme.txt", "R")},
         LineList({"readme.txt"}, 0),
         {}},

        // --- Drive-check window
        {"check: a folder line selected does nothing",
         Window::DriveCheck,
         Action::Copy,
         LineList({"c:\\data\\", "\tnotes.txt"}, 0),
         {},
         {{"data/notes.txt", "N"}},
         {},
         "c:\\backup",
         0,
         {},
         {},
         LineList({"c:\\data\\", "\tnotes.txt"}, 0),
         {}},
        {"check: delete with a folder line selected does nothing",
         Window::DriveCheck,
         Action::Delete,
         LineList({"c:\\data\\", "\tnotes.txt"}, 0),
         {},
         {{"data/notes.txt", "N"}},
         {},
         std::nullopt,
         forms::vbYes,
         {},
         {has("data/notes.txt", "N")},
         LineList({"c:\\data\\", "\tnotes.txt"}, 0),
         {}},
        {"check: recover with a folder line selected does nothing",
         Window::DriveCheck,
         Action::Recover,
         {},
         LineList({"c:\\data\\", "\tOld.TXT"}, 0),
         {{"recycled/Old.TXT", "k"}},
         {},
         std::nullopt,
         0,
         {},
         {has("recycled/Old.TXT", "k")},
         {},
         LineList({"c:\\data\\", "\tOld.TXT"}, 0)},
        {"check: a file line without a folder line above does nothing",
         Window::DriveCheck,
         Action::Delete,
         LineList({"\tnotes.txt"}, 0),
         {},
         {{"notes.txt", "N"}},
         {},
         std::nullopt,
         forms::vbYes,
         {},
         {has("notes.txt", "N")},
         LineList({"\tnotes.txt"}, 0),
         {}},
        {"check: copy takes the folder of the nearest folder line above",
         Window::DriveCheck,
         Action::Copy,
         check,
         {},
         {{"data/notes.txt", "N"}, {"autoexec.bak", "B"}, {"backup/", ""}},
         {},
         "c:\\backup",
         0,
         {copyPrompt("notes.txt")},
         {has("backup/notes.txt", "N")},
         check,
         {}},
        {"check: delete removes the line only; the folder line stays, lstDel unchanged",
         Window::DriveCheck,
         Action::Delete,
         check,
         LineList({"c:\\x\\", "\ty.txt"}),
         {{"data/notes.txt", "N"}},
         {},
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("notes.txt")},
         {no("data/notes.txt"), has("recycled/notes.txt", "N")},
         LineList({"c:\\", "\tautoexec.bak", "c:\\data\\"}),
         LineList({"c:\\x\\", "\ty.txt"})},
        {"check: delete of a read-only file keeps the line",
         Window::DriveCheck,
         Action::Delete,
         check,
         {},
         {{"data/notes.txt", "N"}},
         readOnly("c:\\data\\notes.txt"),
         std::nullopt,
         forms::vbYes,
         {deleteQuestion("notes.txt")},
         {has("data/notes.txt", "N")},
         check,
         {}},
        {"check: recover puts the stored spelling back into its folder",
         Window::DriveCheck,
         Action::Recover,
         {},
         LineList({"c:\\data\\", "\tOld.TXT", "c:\\x\\", "\ty.txt"}, 1),
         {{"recycled/Old.TXT", "k"}, {"data/", ""}},
         keptFrom("c:\\recycled\\Old.TXT", "c:\\data\\old.txt"),
         std::nullopt,
         0,
         {},
         {has("data/Old.TXT", "k"), no("recycled/Old.TXT")},
         {},
         LineList({"c:\\data\\", "c:\\x\\", "\ty.txt"})},
        {"check: recover of a file never deleted says sorry",
         Window::DriveCheck,
         Action::Recover,
         {},
         LineList({"c:\\data\\", "\tOld.TXT"}, 1),
         {{"data/", ""}},
         {},
         std::nullopt,
         0,
         {sorry},
         {no("data/Old.TXT")},
         {},
         LineList({"c:\\data\\", "\tOld.TXT"}, 1)},
    };
}

// Holds no state of its own; each row builds its prefix and dialogs inside the test, so no row
// sees the files or answers of another.
class FileActionCase : public ::testing::TestWithParam<Case> {};

// Sets up the disk, then the attributes, then the answers, runs the one action, and compares
// dialogs, files and lists in turn. The checks are EXPECTs, so one run of a row reports all that
// differs.
TEST_P(FileActionCase, DoesWhatItsWindowDoes) {
    const Case& c = GetParam();
    TempPrefix prefix;
    kiv::testing::RecordingDialogs dialogs;
    for (const auto& [name, content] : c.before) {
        // A name ending in a slash stands for an empty folder, for which the content of the pair
        // is ignored. Rows use it where a target folder must exist with nothing in it.
        if (name.back() == '/')
            fs::create_directories(prefix.driveC() / name);
        else
            TempPrefix::writeHostFile(prefix.driveC() / name, content);
    }
    if (c.prepare) c.prepare(prefix);
    // Some rows queue an answer for a dialog that must not appear. If it did appear, the action
    // would be told to go ahead, and the fault would show in the files as well as in the list of
    // dialogs.
    if (c.input) dialogs.answerInput(c.input);
    if (c.answer != 0) dialogs.answerMessage(c.answer);

    // The row is const and the action edits the lists it is given, so it works on copies.
    LineList lstNew = c.lstNew;
    LineList lstDel = c.lstDel;
    // Only the main window is given a folder; the drive check has to find it in the lines of its
    // list.
    if (c.window == Window::Main)
        kiv::actions::runInMain(prefix.fs(), kiv::platformServices(), c.action,
                                kiv::actions::checkedFolder(prefix.fs(), PathLabel, PathLabel),
                                lstNew, lstDel);
    else
        kiv::actions::runInDriveCheck(prefix.fs(), kiv::platformServices(), c.action, lstNew,
                                      lstDel);

    std::vector<Dialog> asked;
    // An input box has neither buttons nor icon to compare, so its flags are set to 0, as
    // copyPrompt expects them.
    for (const auto& a : dialogs.asked())
        asked.push_back({a.text, a.title, a.input ? 0 : a.flags});
    EXPECT_EQ(asked, c.asked);
    for (const auto& [name, content] : c.after) {
        const fs::path host = prefix.driveC() / name;
        if (!content) {
            EXPECT_FALSE(fs::exists(host)) << name;
        } else {
            EXPECT_TRUE(fs::exists(host)) << name;
            // Folders are checked for existence alone. The test also keeps a missing file from
            // being read after the EXPECT above has reported it, since a path that does not exist
            // is no regular file.
            if (fs::is_regular_file(host)) {
                EXPECT_EQ(TempPrefix::readHostFile(host), *content) << name;
            }
        }
    }
    // The selection is compared beside the lines, since a wrong one would make the user's next
    // click on a button act on another file.
    EXPECT_EQ(lstNew.lines, c.newAfter.lines);
    EXPECT_EQ(lstNew.selected, c.newAfter.selected);
    EXPECT_EQ(lstDel.lines, c.delAfter.lines);
    EXPECT_EQ(lstDel.selected, c.delAfter.selected);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, FileActionCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts just letters, digits and underscores in these
                             // names and wants them unique. The index makes them unique even where
                             // the first 60 characters agree: row 0 becomes
                             // 0_maincopywithnoentryselecteddoesnothing. A row put in the middle
                             // renumbers those after it.
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             // The cut to 60 characters comes after the filtering, so blanks and
                             // punctuation do not use up any of them.
                             return std::to_string(info.index) + "_" + name.substr(0, 60);
                         });

TEST(FileActions, NoSelectionMeansNoActionInEitherWindow) {
    TempPrefix prefix;
    // No answer is queued, as no dialog may come up for any of the four actions in either window.
    kiv::testing::RecordingDialogs dialogs;
    TempPrefix::writeHostFile(prefix.driveC() / "games" / "a.exe", "A");
    TempPrefix::writeHostFile(prefix.driveC() / "recycled" / "b.txt", "B");
    for (const auto action : {Action::Copy, Action::Delete, Action::Execute, Action::Recover}) {
        // Fresh lists for each action, with lines in them but no selection. The prefix is shared
        // by all four rounds, so the files checked after the loop must have survived each of them.
        LineList main({"a.exe"}), mainDel({"b.txt"});
        kiv::actions::runInMain(prefix.fs(), kiv::platformServices(), action,
                                kiv::actions::checkedFolder(prefix.fs(), PathLabel, PathLabel),
                                main, mainDel);
        LineList check({"c:\\games\\", "\ta.exe"}), checkDel({"c:\\games\\", "\tb.txt"});
        kiv::actions::runInDriveCheck(prefix.fs(), kiv::platformServices(), action, check,
                                      checkDel);
        // One line in each list of the main window makes 2, and a folder line with a file line in
        // each list of the drive check makes 4.
        EXPECT_EQ(main.ListCount() + mainDel.ListCount(), 2);
        EXPECT_EQ(check.ListCount() + checkDel.ListCount(), 4);
    }
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(fs::exists(prefix.driveC() / "games" / "a.exe"));
    EXPECT_TRUE(fs::exists(prefix.driveC() / "recycled" / "b.txt"));
}

TEST(FileActions, DeleteThenRecoverInTheMainWindowBringsTheFileBack) {
    TempPrefix prefix;
    kiv::testing::RecordingDialogs dialogs;
    const fs::path file = prefix.driveC() / "games" / "ReadMe.TXT";
    TempPrefix::writeHostFile(file, "text");
    // The list has the spelling of the disk while the path label is lower-cased; the file must
    // come back as ReadMe.TXT all the same.
    LineList lstNew({"ReadMe.TXT"}, 0), lstDel;

    dialogs.answerMessage(forms::vbYes);
    kiv::actions::runInMain(prefix.fs(), kiv::platformServices(), Action::Delete,
                            kiv::actions::checkedFolder(prefix.fs(), PathLabel, PathLabel), lstNew,
                            lstDel);
    // An ASSERT, because a recover would prove nothing if the file were still in its folder.
    ASSERT_FALSE(fs::exists(file));
    ASSERT_EQ(lstDel.lines, Lines{"ReadMe.TXT"});
    // The deleted entry took the selection with it, so a second click on Delete would find no file
    // to act on.
    EXPECT_EQ(lstNew.selected, -1);

    // Delete appends the entry without selecting it, and Recover acts on the selected line alone.
    // Without this step the recover below would do nothing.
    lstDel.selected = lstDel.ListCount() - 1; // the user clicks the new last entry
    kiv::actions::runInMain(prefix.fs(), kiv::platformServices(), Action::Recover,
                            kiv::actions::checkedFolder(prefix.fs(), PathLabel, PathLabel), lstNew,
                            lstDel);
    EXPECT_EQ(TempPrefix::readHostFile(file), "text");
    EXPECT_FALSE(fs::exists(prefix.driveC() / "recycled" / "ReadMe.TXT"));
    // Recover drops the entry from the deleted files but does not put it back among the new ones,
    // so both lists end empty.
    EXPECT_TRUE(lstNew.lines.empty());
    EXPECT_TRUE(lstDel.lines.empty());
    EXPECT_EQ(dialogs.asked().size(), 1u); // the question only
}

TEST(FileActions, AFileListedInTheDustBinItselfIsNeitherDeletedNorLostByRecover) {
    // Copied onto itself, the copy would "succeed" and the deletion after it lose the file.
    TempPrefix prefix;
    kiv::testing::RecordingDialogs dialogs;
    const fs::path kept = prefix.driveC() / "recycled" / "a.txt";
    TempPrefix::writeHostFile(kept, "A");
    LineList lstNew({"a.txt"}, 0), lstDel({"a.txt"}, 0);

    // The user says Yes, so what keeps the file is the action's own refusal and not the answer.
    dialogs.answerMessage(forms::vbYes);
    kiv::actions::runInMain(
        prefix.fs(), kiv::platformServices(), Action::Delete,
        kiv::actions::checkedFolder(prefix.fs(), "c:\\recycled\\", "c:\\recycled\\"), lstNew,
        lstDel);
    // The refused delete leaves file and lists as they were. The selection in lstDel is needed
    // next, for the recover.
    EXPECT_EQ(TempPrefix::readHostFile(kept), "A");
    EXPECT_EQ(lstNew.lines, Lines{"a.txt"});
    EXPECT_EQ(lstDel.lines, Lines{"a.txt"});

    kiv::actions::runInMain(
        prefix.fs(), kiv::platformServices(), Action::Recover,
        kiv::actions::checkedFolder(prefix.fs(), "c:\\recycled\\", "c:\\recycled\\"), lstNew,
        lstDel);
    EXPECT_EQ(TempPrefix::readHostFile(kept), "A");
    // The first dialog is the delete question, the second the message of the refused recover. The
    // size is asserted because the second one is read by its index.
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[1].title, "Sorry...");
    EXPECT_EQ(lstDel.lines, Lines{"a.txt"});
}

// Two namesakes deleted one after the other from the drive-check window: the first stays in the
// dust bin and comes back as itself; the second can follow once the first is out.
TEST(FileActions, ASecondDeleteOfANamesakeNeverLosesTheFirst) {
    TempPrefix prefix;
    kiv::testing::RecordingDialogs dialogs;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "dup.txt", "from root");
    TempPrefix::writeHostFile(c / "apps" / "dup.txt", "from apps");
    // Read and write for the owner and read for the group (0640) is a mode chosen to be recognised
    // later: it has to survive the way into the dust bin and back.
    fs::permissions(c / "dup.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Queues a Yes for a delete only, since a recover asks no question. So each delete here is one
    // the user agreed to, and a file that stays was kept by the action.
    const auto run = [&](Action action, LineList& lstNew, LineList& lstDel) {
        if (action == Action::Delete) dialogs.answerMessage(forms::vbYes);
        kiv::actions::runInDriveCheck(prefix.fs(), kiv::platformServices(), action, lstNew, lstDel);
    };
    // The drive check does not enter a deleted file in the other list, so the empty list none can
    // serve as the unused one in each call.
    LineList root({"c:\\", "\tdup.txt"}, 1), apps({"c:\\apps\\", "\tdup.txt"}, 1), none;

    run(Action::Delete, root, none);
    EXPECT_FALSE(fs::exists(c / "dup.txt"));
    // The dust bin's dup.txt has c:\dup.txt as its origin, which is not c:\apps\dup.txt. Replacing
    // it would lose the first file, so the second stays in its folder.
    run(Action::Delete, apps, none);
    EXPECT_EQ(TempPrefix::readHostFile(c / "recycled" / "dup.txt"), "from root");
    EXPECT_EQ(TempPrefix::readHostFile(c / "apps" / "dup.txt"), "from apps");
    // The line is still there and still selected, and the later delete uses this same list again.
    EXPECT_EQ(apps.lines, (Lines{"c:\\apps\\", "\tdup.txt"})); // it did not go

    // Recovering the one that waits elsewhere takes nothing of the first.
    LineList appsGone({"c:\\apps\\", "\tdup.txt"}, 1);
    // Taken away by hand so that a recover which wrongly used the other file's copy would show up
    // as a new file in c:\apps\.
    fs::remove(c / "apps" / "dup.txt");
    run(Action::Recover, none, appsGone);
    EXPECT_FALSE(fs::exists(c / "apps" / "dup.txt"));
    EXPECT_EQ(TempPrefix::readHostFile(c / "recycled" / "dup.txt"), "from root");

    LineList rootDeleted({"c:\\", "\tdup.txt"}, 1);
    // Here the origin and the selected path agree, so the copy goes back to the root and leaves
    // the bin free for the namesake.
    run(Action::Recover, none, rootDeleted);
    EXPECT_EQ(TempPrefix::readHostFile(c / "dup.txt"), "from root");
    EXPECT_EQ(fs::status(c / "dup.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(c / "recycled" / "dup.txt"));

    // The bin is free again: the second goes in, and comes back as itself.
    TempPrefix::writeHostFile(c / "apps" / "dup.txt", "from apps");
    // The same call that was refused before now succeeds: nothing in the list has changed, only
    // the bin has been emptied.
    run(Action::Delete, apps, none);
    EXPECT_FALSE(fs::exists(c / "apps" / "dup.txt"));
    EXPECT_EQ(TempPrefix::readHostFile(c / "recycled" / "dup.txt"), "from apps");
    LineList appsDeleted({"c:\\apps\\", "\tdup.txt"}, 1);
    run(Action::Recover, none, appsDeleted);
    EXPECT_EQ(TempPrefix::readHostFile(c / "apps" / "dup.txt"), "from apps");
    // The root's file has to be untouched, though a file of the same name has meanwhile passed
    // through the bin.
    EXPECT_EQ(TempPrefix::readHostFile(c / "dup.txt"), "from root");
}

// Deleting the same file again, as the user does after copying it back by hand, replaces its own
// older copy in the dust bin, whatever case the two lists give its name.
TEST(FileActions, TheSameFileDeletedAgainReplacesItsOwnCopy) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "Games" / "ReadMe.TXT", "one");
    // The two name one file on the disk but differ in case in both folder and name, as the lists
    // of the two windows may.
    const kiv::actions::SelectedFile listed{"C:\\Games\\", "ReadMe.TXT"};
    const kiv::actions::SelectedFile lower{"c:\\games\\", "readme.txt"};
    ASSERT_EQ(kiv::actions::deleteFile(prefix.fs(), listed), kiv::actions::DeleteOutcome::Gone);
    // The origin is stored as the whole path in lower case, which is why C:\Games\ReadMe.TXT and
    // c:\games\readme.txt count as the same file later.
    EXPECT_EQ(prefix.fs().origin("c:\\recycled\\ReadMe.TXT"), "c:\\games\\readme.txt");
    TempPrefix::writeHostFile(c / "Games" / "ReadMe.TXT", "two");
    // Were the origins compared with their case, the bin's copy would pass for a namesake's and
    // the outcome would be StillThere. As they agree, the content "two" replaces "one", and the
    // copy keeps the spelling ReadMe.TXT.
    ASSERT_EQ(kiv::actions::deleteFile(prefix.fs(), lower), kiv::actions::DeleteOutcome::Gone);
    EXPECT_EQ(TempPrefix::readHostFile(c / "recycled" / "ReadMe.TXT"), "two");
    // Deleted last under the lower-case spelling and recovered under the listed one: the origin
    // has to match in this direction too.
    EXPECT_TRUE(kiv::actions::recoverFile(prefix.fs(), listed));
    EXPECT_EQ(TempPrefix::readHostFile(c / "Games" / "ReadMe.TXT"), "two");
}

// A copy that cannot keep its origin could never come back: the file stays where it is.
TEST(FileActions, ADustBinCopyThatCannotKeepItsOriginIsNotMade) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "a.txt", "A");
    // Makes each operation of this kind fail, whatever the path, so the copy's origin cannot be
    // stored. The delete must then report StillThere and leave no copy behind, rather than remove
    // the original.
    prefix.fs().setFaultHook([](platform::dosfs::Operation operation, const fs::path&) {
        return operation == platform::dosfs::Operation::SetAttributes;
    });
    EXPECT_EQ(kiv::actions::deleteFile(prefix.fs(), {"c:\\", "a.txt"}),
              kiv::actions::DeleteOutcome::StillThere);
    // An empty hook ends the fault, so that it cannot affect what comes after.
    prefix.fs().setFaultHook({});
    EXPECT_EQ(TempPrefix::readHostFile(c / "a.txt"), "A");
    EXPECT_FALSE(fs::exists(c / "recycled" / "a.txt"));
}

TEST(FileActions, TheSelectedFileOfEachWindow) {
    using kiv::actions::selectedInDriveCheck;
    using kiv::actions::selectedInMain;
    // The main window joins the given folder and the selected name as they are; unlike in the
    // dialogs, ReadMe.TXT is not lower-cased.
    const auto main = selectedInMain(LineList({"a.exe", "ReadMe.TXT"}, 1), "c:\\games\\");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->path(), "c:\\games\\ReadMe.TXT");

    const LineList lines({"c:\\", "\tautoexec.bak", "c:\\data\\", "\tnotes.txt", "\tOld.TXT"});
    // Besides the five lines, the picks try -1 for no selection and 5, one past the last line;
    // both must give no file instead of reading outside the list.
    const struct {
        int selected;
        const char* path; // nullptr: no file
    } picks[] = {{-1, nullptr},
                 {0, nullptr},
                 {1, "c:\\autoexec.bak"},
                 {2, nullptr},
                 {3, "c:\\data\\notes.txt"},
                 {4, "c:\\data\\Old.TXT"},
                 {5, nullptr}};
    for (const auto& pick : picks) {
        LineList list = lines;
        list.selected = pick.selected;
        const auto file = selectedInDriveCheck(list);
        if (pick.path == nullptr) {
            EXPECT_FALSE(file) << pick.selected;
        } else {
            ASSERT_TRUE(file) << pick.selected;
            EXPECT_EQ(file->path(), pick.path);
        }
    }
}

TEST(FileActions, OnlyTheFourLowerCaseProgramExtensionsCount) {
    // The last one, .exe, has nothing before its dot and still counts: the ending alone decides.
    for (const char* name : {"setup.exe", "go.bat", "edit.com", "dos.pif", ".exe"})
        EXPECT_TRUE(kiv::actions::isExecutableName(name)) << name;
    // Each name misses the rule in its own way: upper-case letters, another ending, no dot, a
    // blank after the extension, a second extension behind the first, or no text at all.
    for (const char* name : {"SETUP.EXE", "go.Bat", "readme.txt", "setup", "exe", "setup.exe ",
                             "setup.exe.txt", "setupexe", ""})
        EXPECT_FALSE(kiv::actions::isExecutableName(name)) << name;
}

} // namespace
