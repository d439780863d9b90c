// The typed uninstall run: what it keeps on purpose (the folders Kiv and the system need, folders
// still holding something), the order it removes folders in, what it tells of every step, and a
// dry run that answers exactly what the run then does.

#include "kiv/uninstall/uninstall_run.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"
#include "tests/uninstall/run_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using kiv::testing::uninstallLines;
using kiv::uninstall::Mode;
using kiv::uninstall::Outcome;
using kiv::uninstall::Step;
using Lines = std::vector<std::string>;

// Each step's path and outcome, a line each.
std::string stepLines(const std::vector<Step>& steps) {
    // The outcome is written as its enum number. Joined into one text, two runs can be compared at
    // once and a mismatch prints both lists whole.
    std::string lines;
    for (const Step& step : steps)
        lines += step.path + " " + std::to_string(static_cast<int>(step.outcome)) + "\n";
    return lines;
}

const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::FilesOnly:
        return "files only";
    case Mode::FoldersAndFiles:
        return "folders and files";
    case Mode::Prune:
        return "prune";
    }
    // Reached only by a value outside the enumerators; with no default in the switch, a compiler
    // can still warn when a new mode is not handled.
    return "?";
}

// Gives the first step with exactly this spelling of the path, or null. The pointer leads into
// result.steps, so result must outlive it, and callers assert that it is not null before they read
// it.
const Step* stepOf(const kiv::uninstall::RunResult& result, const std::string& path) {
    for (const Step& step : result.steps)
        if (step.path == path) return &step;
    return nullptr;
}

// "Uninstall folders and files" in a folder Kiv or the system needs deletes only the file the
// uninstall file lists, whatever path reaches that folder; no mode removes such a folder.
TEST(UninstallRun, ProtectedFoldersKeepEverythingTheyDoNotList) {
    struct Case {
        const char* what;
        const char* line;   // the folder record
        const char* folder; // the folder on the host, below drive c: ("" for its root)
    };
    // Several rows reach one host folder by different spellings, so protection that compared only
    // the text of the path would fail here. The last row climbs out of drive_c to its sibling
    // drive_d.
    const Case cases[] = {
        {"the drive's root", "c:\\", ""},
        {"the Windows directory", "c:\\windows\\", "windows"},
        {"the Windows directory in other case", "c:\\WINDOWS\\", "windows"},
        {"the Windows directory through a link", "c:\\winlink\\", "windows"},
        {"the system directory", "c:\\windows\\system\\", "windows/system"},
        {"the dust bin", "c:\\recycled\\", "recycled"},
        {"the recent documents", "c:\\windows\\recent\\", "windows/recent"},
        {"the uninstall-file folder", "c:\\windows\\kiv\\", "windows/kiv"},
        {"another drive's root", "d:\\", "../drive_d"},
    };
    for (const Case& item : cases) {
        for (const Mode mode : {Mode::FoldersAndFiles, Mode::Prune}) {
            // Every pairing of case and mode gets a prefix of its own, because the run deletes
            // new.dll and would leave the next one a different tree.
            TempPrefix prefix;
            prefix.addDrive('d');
            const fs::path c = prefix.driveC();
            fs::create_directories(c / "windows" / "kiv");
            fs::create_directory_symlink(c / "windows", c / "winlink");
            const fs::path folder = c / item.folder;
            TempPrefix::writeHostFile(folder / "new.dll", "listed");
            TempPrefix::writeHostFile(folder / "important-user-file.ini", "mine");
            TempPrefix::writeHostFile(folder / "kiv.dat", "snapshot");
            // Taken before the run, so that whatever it changes in the folder shows, contents and
            // attributes included, and not just missing files.
            const auto before = Canaries::fingerprint(folder);

            const auto result = uninstallLines(prefix.fs(), {item.line, "\tnew.dll"}, mode);
            const std::string shown = std::string(item.what) + ", " + modeName(mode);
            EXPECT_FALSE(fs::exists(folder / "new.dll")) << shown;
            auto expected = before;
            // The one difference allowed is the listed file. The unlisted .ini and even kiv.dat,
            // which goes along with an ordinary folder in the next test, must still be there.
            expected.erase("new.dll");
            EXPECT_EQ(Canaries::fingerprint(folder), expected) << shown;
            const Step* step = stepOf(result, item.line);
            ASSERT_NE(step, nullptr) << shown;
            EXPECT_EQ(step->outcome, Outcome::Protected) << shown;
            // A folder kept for protection is a result the run intends, so it does not count as
            // something left behind.
            EXPECT_FALSE(result.anyLeft()) << shown;
        }
    }

    // Emptied by the run, a protected folder still stays.
    TempPrefix prefix;
    // The cases above always leave other files in the folder, so there it could have stayed merely
    // for not being empty. Here the only file made in it is listed and goes, which leaves
    // protection as the reason.
    const fs::path recent = prefix.driveC() / "windows" / "recent";
    TempPrefix::writeHostFile(recent / "doc.lnk");
    uninstallLines(prefix.fs(), {"c:\\windows\\recent\\", "\tdoc.lnk"}, Mode::Prune);
    EXPECT_FALSE(fs::exists(recent / "doc.lnk"));
    EXPECT_TRUE(fs::is_directory(recent));
}

// Folders go after every file, deepest first whatever their order in the file; a folder holding
// anything the run did not remove stays.
TEST(UninstallRun, FoldersGoDeepestFirstAndOnlyWhenEmpty) {
    for (const Mode mode : {Mode::FoldersAndFiles, Mode::Prune}) {
        TempPrefix prefix;
        const fs::path c = prefix.driveC();
        TempPrefix::writeHostFile(c / "app" / "bin" / "tool" / "t.exe");
        TempPrefix::writeHostFile(c / "app" / "bin" / "kiv.dat", ""); // left by a check
        TempPrefix::writeHostFile(c / "keep" / "x.txt");
        TempPrefix::writeHostFile(c / "keep" / "user.txt", "mine");
        TempPrefix::writeHostFile(c / "keep" / "sub" / "own.txt", "mine");
        const auto result = uninstallLines(prefix.fs(),
                                           {"c:\\app\\", "c:\\app\\bin\\", "c:\\keep\\", "\tx.txt",
                                            "c:\\app\\bin\\tool\\", "\tt.exe"},
                                           mode);
        const std::string shown = modeName(mode);
        EXPECT_FALSE(fs::exists(c / "app")) << shown;
        EXPECT_FALSE(fs::exists(c / "keep" / "x.txt")) << shown;
        // This is where the two modes part: FoldersAndFiles also deletes unlisted files lying
        // directly in a listed folder, while Prune deletes only the listed x.txt and leaves the
        // user's file.
        EXPECT_EQ(fs::exists(c / "keep" / "user.txt"), mode == Mode::Prune) << shown;
        EXPECT_EQ(TempPrefix::readHostFile(c / "keep" / "sub" / "own.txt"), "mine") << shown;
        ASSERT_NE(stepOf(result, "c:\\keep\\"), nullptr);
        EXPECT_EQ(stepOf(result, "c:\\keep\\")->outcome, Outcome::NotEmpty) << shown;
        // The folder steps come last, deepest first.
        std::vector<std::string> folders;
        for (const Step& step : result.steps)
            if (step.kind == Step::Kind::Folder) folders.push_back(step.path);
        // tool lies three levels down, bin two, app and keep one each; the two of equal depth come
        // in the order the uninstall file lists them.
        EXPECT_EQ(folders,
                  (Lines{"c:\\app\\bin\\tool\\", "c:\\app\\bin\\", "c:\\app\\", "c:\\keep\\"}))
            << shown;
        EXPECT_EQ(result.steps.back().path, "c:\\keep\\");
        // A folder that stays because it still holds something is NotEmpty, which does not count
        // as left.
        EXPECT_FALSE(result.anyLeft()) << shown;
    }
}

// Every step tells what became of it, with the system's reason when it failed.
TEST(UninstallRun, EveryStepSaysWhatBecameOfIt) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    Canaries outside(prefix.path().parent_path() / "outside");
    fs::create_directory_symlink(outside.folder(), c / "out");
    TempPrefix::writeHostFile(c / "g" / "ro.txt");
    // Attribute 1 is the DOS read-only bit.
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\g\\ro.txt", 1));
    // These two names differ only in case. In FilesOnly the record x.txt answers to both, so it is
    // Ambiguous although one of them is spelled exactly so; Twin and twin below do the same for a
    // folder.
    TempPrefix::writeHostFile(c / "g" / "X.TXT");
    TempPrefix::writeHostFile(c / "g" / "x.txt");
    TempPrefix::writeHostFile(c / "g" / "fails.txt");
    TempPrefix::writeHostFile(c / "g" / "goes.txt");
    fs::create_directories(c / "g" / "folder");
    TempPrefix::writeHostFile(c / "plain", "a file, not a folder");
    TempPrefix::writeHostFile(c / "Twin" / "a.txt");
    TempPrefix::writeHostFile(c / "twin" / "a.txt");
    // The hook ignores which operation is asked and fails each one on fails.txt, which the run
    // reports as EIO below.
    prefix.fs().setFaultHook([](platform::dosfs::Operation, const fs::path& host) {
        return host.filename() == "fails.txt";
    });
    // A line without a tab sets the folder for the tabbed names after it. orphan.txt comes before
    // any folder line and so has nowhere to belong.
    const auto result = uninstallLines(
        prefix.fs(),
        {"\torphan.txt", "c:\\g\\", "\tro.txt", "\tx.txt", "\tmissing.txt", "\tfails.txt",
         "\tgoes.txt", "\t..", "\tfolder", "c:\\out\\", "\ta.txt", "c:\\twin\\", "\ta.txt",
         "relative\\", "\ta.txt", "c:\\gone\\", "\ta.txt", "c:\\plain\\", "\tb.txt"},
        Mode::FilesOnly);
    struct Expected {
        std::string path;
        Outcome outcome;
        int error = 0;
    };
    const std::vector<Expected> expected = {
        {"orphan.txt", Outcome::NoFolder},
        {"c:\\g\\ro.txt", Outcome::ReadOnly},
        {"c:\\g\\x.txt", Outcome::Ambiguous},
        {"c:\\g\\missing.txt", Outcome::AlreadyGone},
        {"c:\\g\\fails.txt", Outcome::Failed, EIO},
        {"c:\\g\\goes.txt", Outcome::Removed},
        {"c:\\g\\..", Outcome::NotOneName},
        {"c:\\g\\folder", Outcome::Failed, EISDIR},
        {"c:\\out\\", Outcome::OffDrives},
        {"c:\\out\\a.txt", Outcome::OffDrives},
        {"c:\\twin\\", Outcome::Ambiguous},
        {"c:\\twin\\a.txt", Outcome::Ambiguous},
        {"relative\\", Outcome::NotDrivePath},
        {"relative\\a.txt", Outcome::NotDrivePath},
        {"c:\\gone\\a.txt", Outcome::AlreadyGone},
        {"c:\\plain\\", Outcome::Failed, ENOTDIR},
        {"c:\\plain\\b.txt", Outcome::Failed, ENOTDIR},
    };
    // The loop indexes both lists by the same i, so unequal lengths must end the test here.
    ASSERT_EQ(result.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.steps[i].path, expected[i].path) << i;
        EXPECT_EQ(result.steps[i].outcome, expected[i].outcome) << expected[i].path;
        EXPECT_EQ(result.steps[i].error, expected[i].error) << expected[i].path;
        EXPECT_TRUE(result.steps[i].listed) << expected[i].path;
    }
    EXPECT_TRUE(result.anyLeft());
    EXPECT_FALSE(fs::exists(c / "g" / "goes.txt"));
    EXPECT_TRUE(fs::exists(c / "g" / "ro.txt"));
    EXPECT_TRUE(fs::exists(c / "Twin" / "a.txt"));
    // a.txt was asked for through c:\out\, so this shows that the run did not follow the link to
    // the files behind it.
    EXPECT_EQ(outside.changes(), "");
}

// The dry run goes through the very steps of the run: same steps, same outcomes, nothing changed;
// the run after it then does exactly that.
TEST(UninstallRun, TheDryRunAnswersWhatTheRunDoes) {
    const std::vector<Lines> files = {
        {"c:\\g\\", "\ta.exe", "\tro.txt", "\tmissing.txt", "c:\\g\\sub\\", "\tdeep.txt", "c:\\h\\",
         "\tone.txt"},
        {"c:\\", "\tnew.txt", "c:\\windows\\", "\tnew.dll", "c:\\out\\", "\ta.txt", "c:\\G\\",
         "\tA.EXE", "c:\\link\\", "\tone.txt", "c:\\h\\", "\ttwo.txt"},
        {"c:\\h\\sub\\", "c:\\h\\", "\tone.txt", "\ttwo.txt", "c:\\h\\sub\\deeper\\",
         "c:\\h\\sub\\", "\tthree.txt"},
    };
    for (const Mode mode : {Mode::FilesOnly, Mode::FoldersAndFiles, Mode::Prune}) {
        for (std::size_t which = 0; which < files.size(); ++which) {
            TempPrefix prefix;
            const fs::path c = prefix.driveC();
            Canaries outside(prefix.path().parent_path() / "outside");
            fs::create_directory_symlink(outside.folder(), c / "out");
            // Unlike out, this link stays on the drive: c:\link\one.txt and c:\h\one.txt are the
            // same file.
            fs::create_directory_symlink(c / "h", c / "link");
            for (const char* name : {"new.txt", "windows/new.dll", "g/a.exe", "g/ro.txt",
                                     "g/sub/deep.txt", "g/sub/kiv.dat", "h/one.txt", "h/two.txt",
                                     "h/sub/three.txt", "h/sub/deeper/kiv.dat"})
                TempPrefix::writeHostFile(c / name, name);
            ASSERT_TRUE(prefix.fs().setAttributes("c:\\g\\ro.txt", 1));
            const auto before = Canaries::fingerprint(prefix.path());

            // The dry run has to come first and on the same prefix, since the real run uses up the
            // tree both must answer for.
            const auto dry = uninstallLines(prefix.fs(), files[which], mode, /*dryRun=*/true);
            const std::string shown =
                std::string(modeName(mode)) + ", file " + std::to_string(which);
            EXPECT_EQ(Canaries::fingerprint(prefix.path()), before) << shown;
            const auto run = uninstallLines(prefix.fs(), files[which], mode);
            // Stops the test on any difference in path, outcome or number of steps, so the loop
            // below can index both lists; the loop adds the listed flag, which the text leaves
            // out.
            ASSERT_EQ(stepLines(dry.steps), stepLines(run.steps)) << shown;
            for (std::size_t i = 0; i < run.steps.size(); ++i) {
                EXPECT_EQ(dry.steps[i].path, run.steps[i].path) << shown;
                EXPECT_EQ(dry.steps[i].outcome, run.steps[i].outcome)
                    << shown << ": " << run.steps[i].path;
                EXPECT_EQ(dry.steps[i].listed, run.steps[i].listed) << shown;
            }
            // What the steps say went is what went, and nothing else did.
            std::size_t removed = 0;
            for (const Step& step : run.steps) {
                // Resolved after the run, when a removed file no longer exists; the resolver must
                // still give a host path for it.
                const auto host = prefix.fs().resolve(step.path);
                ASSERT_TRUE(host.has_value()) << step.path;
                if (step.outcome == Outcome::Removed) {
                    ++removed;
                    // symlink_status looks at the entry itself, so a link left behind counts as
                    // still there even if its target is gone.
                    EXPECT_FALSE(fs::exists(fs::symlink_status(*host))) << shown << step.path;
                }
            }
            const auto after = Canaries::fingerprint(prefix.path());
            std::size_t gone = 0;
            for (const auto& [name, print] : before)
                gone += after.contains(name) ? 0 : 1;
            // Counts names that were there before and are missing now. An unlisted file such as
            // g\sub\kiv.dat therefore needs a Removed step of its own when it goes, or the two
            // numbers differ.
            EXPECT_EQ(gone, removed) << shown;
            EXPECT_EQ(outside.changes(), "") << shown;
        }
    }
}

// A folder swapped for a link off the drives again and again while the run works in it: the run
// changes nothing outside, whatever it meets.
TEST(UninstallRun, AFolderSwappedForALinkOffTheDrivesMidRunChangesNothingOutside) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    Canaries outside(prefix.path().parent_path() / "outside");
    fs::create_directory_symlink(outside.folder(), c / "swap-link");
    std::atomic<bool> stop = false;
    for (int round = 0; round < 30; ++round) {
        // The runs of the last round may have removed the folder and its files, so each round
        // builds them again. swap must not be the link at this point, or the files would be
        // written outside.
        fs::create_directories(c / "swap");
        for (const char* name : {"a.txt", "kiv.dat", "setup.log", "ro.txt", "hidden.sys"})
            TempPrefix::writeHostFile(c / "swap" / name, "inside");
        // Cleared before the thread starts, because the swapper reads it before its first
        // exchange.
        stop = false;
        std::thread swapper([&] {
            for (int i = 0; i < 2000 && !stop; ++i)
                ::syscall(SYS_renameat2, AT_FDCWD, (c / "swap").c_str(), AT_FDCWD,
                          (c / "swap-link").c_str(), RENAME_EXCHANGE);
        });
        // What each run manages to delete depends on timing, so its result is not looked at; only
        // the outside folder is judged.
        for (const Mode mode : {Mode::FoldersAndFiles, Mode::Prune, Mode::FilesOnly})
            uninstallLines(prefix.fs(),
                           {"c:\\swap\\", "\ta.txt", "\tkiv.dat", "\tsetup.log", "\tro.txt",
                            "\thidden.sys", "c:\\swap\\sub\\"},
                           mode);
        stop = true;
        // The thread must be finished before swap is examined, or it could trade the names again
        // between the test and the exchange below.
        swapper.join();
        // An odd number of exchanges leaves the link under the name swap and the folder under
        // swap-link.
        if (fs::is_symlink(c / "swap")) // put back the way round it started
            ::syscall(SYS_renameat2, AT_FDCWD, (c / "swap").c_str(), AT_FDCWD,
                      (c / "swap-link").c_str(), RENAME_EXCHANGE);
        // The first round that touches the outside folder ends the test, since later rounds would
        // only report the same change again.
        ASSERT_EQ(outside.changes(), "") << "round " << round;
    }
}

} // namespace

namespace {

// A tracked install's records spell names exactly as the host does: pruning takes the installer's
// README.md beside the user's readme.md, and never takes the user's namesake in place of a file
// that is already gone. The other modes still leave a name that two entries answer to.
TEST(UninstallRun, PruneTakesExactlyTheSpellingItWasGiven) {
    struct Case {
        const char* what;
        Lines lines;
        Mode mode;
        std::vector<const char*> gone; // below c:\app\, after the run
        std::vector<const char*> kept;
    };
    // NOTES.TXT matches Notes.txt only when case is ignored, so Prune must treat it as gone and
    // leave the user's file. With both twins listed, each record takes its own spelling.
    const std::vector<Case> cases = {
        {"twin beside the user's file",
         {"c:\\app\\", "\tREADME.md"},
         Mode::Prune,
         {"README.md"},
         {"readme.md", "Notes.txt"}},
        {"exact spelling already gone",
         {"c:\\app\\", "\tNOTES.TXT"},
         Mode::Prune,
         {},
         {"readme.md", "README.md", "Notes.txt"}},
        {"both twins listed",
         {"c:\\app\\", "\tREADME.md", "\treadme.md"},
         Mode::Prune,
         {"README.md", "readme.md"},
         {"Notes.txt"}},
        {"files only leaves twins",
         {"c:\\app\\", "\tREADME.md"},
         Mode::FilesOnly,
         {},
         {"readme.md", "README.md"}},
    };
    for (const Case& test : cases) {
        TempPrefix prefix;
        const fs::path app = prefix.driveC() / "app";
        // The host folder must tell case apart, or readme.md and README.md would be one file. Each
        // file holds its own name as content.
        for (const char* name : {"readme.md", "README.md", "Notes.txt"})
            TempPrefix::writeHostFile(app / name, name);
        const auto result = uninstallLines(prefix.fs(), test.lines, test.mode);
        for (const char* name : test.gone)
            EXPECT_FALSE(fs::exists(app / name)) << test.what << ": " << name;
        for (const char* name : test.kept)
            EXPECT_TRUE(fs::exists(app / name)) << test.what << ": " << name;
        // Files merely being kept would not show why, so this mode must also name the reason: the
        // record README.md answers to two entries.
        if (test.mode == Mode::FilesOnly) {
            const Step* step = stepOf(result, "c:\\app\\README.md");
            ASSERT_NE(step, nullptr) << test.what;
            EXPECT_EQ(step->outcome, Outcome::Ambiguous) << test.what;
        }
    }
}

} // namespace
