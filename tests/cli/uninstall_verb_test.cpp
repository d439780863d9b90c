// `kiv uninstall NAME`: its dry run lists what the run then does and shows what it leaves apart,
// with the reason; the run tells every step that left something and a summary, and exits 2 when
// anything listed stayed. Run in this process on a prefix of its own.

#include "kiv/cli/command_line.h"
#include "kiv/cli/uninstall_verb.h"
#include "tests/support/canary.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::records;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Lines linesOf(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class UninstallVerb : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KIV_PREFIX", prefix.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("KIV_PREFIX"); }

    Outcome kiv(const Lines& args) {
        kiv::cli::Output out, err;
        const int status = kiv::cli::run(args, {out, err, false});
        return {status, out.text(), err.text()};
    }
    void uninstallFile(const std::string& name, const Lines& texts) {
        TempPrefix::writeHostFile(c() / "windows" / "kiv" / name, records(texts, 200));
    }
    fs::path c() const { return prefix.driveC(); }

    TempPrefix prefix;
};

TEST_F(UninstallVerb, FilesLeftBehindAreToldAndExitTwo) {
    TempPrefix::writeHostFile(c() / "g" / "a.exe");
    TempPrefix::writeHostFile(c() / "g" / "ro.txt");
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\g\\ro.txt", 1));
    TempPrefix::writeHostFile(c() / "g" / "X.TXT");
    TempPrefix::writeHostFile(c() / "g" / "x.txt");
    uninstallFile("app", {"c:\\g\\", "a.exe", "ro.txt", "x.txt", "gone.txt"});

    const Outcome run = kiv({"uninstall", "app", "--delete-file"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(linesOf(run.err),
              (Lines{"kiv: left c:\\g\\ro.txt: read-only",
                     "kiv: refused c:\\g\\x.txt: one of several names that differ only in case",
                     "kiv: uninstall app: 1 removed, 1 already gone, 0 folders kept; left: 1 "
                     "read-only, 1 ambiguous, 0 refused, 0 failed",
                     "kiv: kept the uninstall file app: not all it lists went"}));
    EXPECT_FALSE(fs::exists(c() / "g" / "a.exe"));
    EXPECT_TRUE(fs::exists(c() / "windows" / "kiv" / "app")); // the list of what is left

    // Once all went: exit 0, the summary, and the uninstall file goes too.
    uninstallFile("rest", {"c:\\g\\", "a.exe"});
    const Outcome rest = kiv({"uninstall", "rest", "--delete-file"});
    EXPECT_EQ(rest.status, 0);
    EXPECT_EQ(rest.err, "kiv: uninstall rest: 0 removed, 1 already gone, 0 folders kept; left: 0 "
                        "read-only, 0 ambiguous, 0 refused, 0 failed\n");
    EXPECT_FALSE(fs::exists(c() / "windows" / "kiv" / "rest"));
}

// What the real run refuses, the dry run shows apart with the reason; its standard output is
// exactly what the run then removes.
TEST_F(UninstallVerb, TheDryRunShowsTheRefusedLinesApart) {
    Canaries outside(prefix.path().parent_path() / "outside");
    fs::create_directory_symlink(outside.folder(), c() / "out");
    TempPrefix::writeHostFile(c() / "new.txt", "new");
    TempPrefix::writeHostFile(c() / "mine.txt", "mine");
    TempPrefix::writeHostFile(c() / "app" / "sub" / "s.dat");
    uninstallFile(
        "mix", {"c:\\", "new.txt", "c:\\out\\", "a.txt", "c:\\app\\", "c:\\app\\sub\\", "s.dat"});

    const auto before = Canaries::fingerprint(c());
    const Outcome dry = kiv({"uninstall", "mix", "--folders", "--dry-run"});
    EXPECT_EQ(Canaries::fingerprint(c()), before);
    EXPECT_EQ(dry.status, 2);
    EXPECT_EQ(linesOf(dry.out),
              (Lines{"c:\\new.txt", "c:\\app\\sub\\s.dat", "c:\\app\\sub\\", "c:\\app\\"}));
    EXPECT_EQ(linesOf(dry.err),
              (Lines{"kiv: would be refused c:\\out\\: leads off every drive",
                     "kiv: would be refused c:\\out\\a.txt: leads off every drive",
                     "kiv: would be kept c:\\: a folder Kiv or the system needs",
                     "kiv: uninstall mix (dry run): 4 to remove, 0 already gone, 1 folders kept; "
                     "left: 0 read-only, 0 ambiguous, 2 refused, 0 failed"}));

    const Outcome run = kiv({"uninstall", "mix", "--folders"});
    EXPECT_EQ(run.status, 2);
    const auto after = Canaries::fingerprint(c());
    Lines gone;
    for (const auto& [name, print] : before)
        if (!after.contains(name)) gone.push_back(name);
    EXPECT_EQ(gone, (Lines{"app", "app/sub", "app/sub/s.dat", "new.txt"}));
    EXPECT_EQ(TempPrefix::readHostFile(c() / "mine.txt"), "mine");
    EXPECT_EQ(outside.changes(), "");
}

// --prune gives an install back: the files it made, then its folders left empty, deepest first
// (the snapshots a check left in them go too); a folder that held something before keeps it.
TEST_F(UninstallVerb, PruneGivesAnInstallBack) {
    TempPrefix::writeHostFile(c() / "games" / "old.txt", "old");
    TempPrefix::writeHostFile(c() / "games" / "kiv.dat", "");
    TempPrefix::writeHostFile(c() / "games" / "patch.dll", "y");
    TempPrefix::writeHostFile(c() / "Game" / "kiv.dat", "");
    TempPrefix::writeHostFile(c() / "Game" / "Data" / "kiv.dat", "");
    TempPrefix::writeHostFile(c() / "Game" / "Data" / "Maps" / "m1", "x");
    // As a track of the install writes it: every new folder, the deepest last.
    uninstallFile("game", {"c:\\game\\", "c:\\game\\data\\", "c:\\game\\data\\maps\\", "m1",
                           "c:\\games\\", "patch.dll"});

    const Outcome dry = kiv({"uninstall", "game", "--prune", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(linesOf(dry.out), (Lines{"c:\\game\\data\\maps\\m1", "c:\\games\\patch.dll",
                                       "c:\\game\\data\\maps\\", "c:\\game\\data\\kiv.dat",
                                       "c:\\game\\data\\", "c:\\game\\kiv.dat", "c:\\game\\"}));
    EXPECT_EQ(linesOf(dry.err).front(), "kiv: would be kept c:\\games\\: not empty");
    const Outcome run = kiv({"uninstall", "game", "--prune", "--delete-file"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(c() / "Game"));
    EXPECT_FALSE(fs::exists(c() / "games" / "patch.dll"));
    EXPECT_EQ(TempPrefix::readHostFile(c() / "games" / "old.txt"), "old");
    EXPECT_TRUE(fs::exists(c() / "games" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(c() / "windows" / "kiv" / "game"));
}

TEST_F(UninstallVerb, AtMostAScreenfulOfLinesThenACount) {
    Lines texts = {"c:\\g\\"};
    for (int i = 0; i < 30; ++i)
        texts.push_back("r" + std::to_string(i) + ".txt");
    for (int i = 0; i < 30; ++i) {
        TempPrefix::writeHostFile(c() / "g" / ("r" + std::to_string(i) + ".txt"));
        ASSERT_TRUE(prefix.fs().setAttributes("c:\\g\\r" + std::to_string(i) + ".txt", 1));
    }
    uninstallFile("many", texts);
    const Outcome run = kiv({"uninstall", "many"});
    EXPECT_EQ(run.status, 2);
    const Lines lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), kiv::cli::UninstallOptions().most + 2);
    EXPECT_EQ(lines[kiv::cli::UninstallOptions().most], "kiv: ... and 10 more");
    EXPECT_NE(lines.back().find("30 read-only"), std::string::npos);
}

// The program itself, short of descriptors, then killed midway and run again: every step is
// one change, so a second run finishes what the first began, and nothing outside is touched.
TEST_F(UninstallVerb, FewDescriptorsAndAKillMidwayLoseNothingAndTheRerunFinishes) {
    Canaries outside(prefix.path().parent_path() / "outside");
    fs::create_directory_symlink(outside.folder(), c() / "out");
    Lines texts;
    for (int folder = 0; folder < 300; ++folder) {
        const std::string name = "d" + std::to_string(folder);
        texts.push_back("c:\\app\\" + name + "\\");
        for (int file = 0; file < 5; ++file) {
            texts.push_back("f" + std::to_string(file));
            TempPrefix::writeHostFile(c() / "app" / name / ("f" + std::to_string(file)));
        }
    }
    texts.insert(texts.begin(), "c:\\app\\");
    texts.push_back("c:\\out\\");
    texts.push_back("a.txt");
    uninstallFile("big", texts);
    TempPrefix::writeHostFile(c() / "app" / "mine.txt", "mine");

    const std::string program = KIV_PROGRAM;
    const std::string killed = "exec 2>/dev/null; (ulimit -n 16; exec '" + program +
                               "' uninstall big --prune) >/dev/null 2>&1 & pid=$!; "
                               "sleep 0.05; kill -9 $pid; wait $pid; exit 0";
    ASSERT_EQ(std::system(killed.c_str()), 0);
    const std::string again = "(ulimit -n 16; exec '" + program +
                              "' uninstall big --prune) "
                              ">/dev/null 2>&1";
    const int status = std::system(again.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2); // the folder record off the drives is refused
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(c() / "app"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, Lines{"mine.txt"});
    EXPECT_EQ(outside.changes(), "");
}

// Names that cannot be shown as they are print quoted, as in every text output: a line feed
// would otherwise split a path over two lines of the dry run.
TEST_F(UninstallVerb, NamesThatCannotBeShownArePrintedQuoted) {
    TempPrefix::writeHostFile(c() / "g" / "two\nlines.txt");
    TempPrefix::writeHostFile(c() / "g" / "ro\tfile.txt");
    ASSERT_TRUE(prefix.fs().setAttributes("c:\\g\\ro\tfile.txt", 1));
    uninstallFile("app", {"c:\\g\\", "two\nlines.txt", "ro\tfile.txt"});

    const Outcome dry = kiv({"uninstall", "app", "--dry-run"});
    EXPECT_EQ(dry.out, "\"c:\\\\g\\\\two\\nlines.txt\"\n");
    EXPECT_NE(dry.err.find("kiv: would be left \"c:\\\\g\\\\ro\\tfile.txt\": read-only\n"),
              std::string::npos)
        << dry.err;
    EXPECT_TRUE(fs::exists(c() / "g" / "two\nlines.txt"));
}

TEST_F(UninstallVerb, FoldersAndPruneExcludeEachOther) {
    uninstallFile("app", {"c:\\g\\", "a.exe"});
    TempPrefix::writeHostFile(c() / "g" / "a.exe");
    const Outcome run = kiv({"uninstall", "app", "--folders", "--prune"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("exclude each other"), std::string::npos);
    EXPECT_TRUE(fs::exists(c() / "g" / "a.exe"));
}

} // namespace
