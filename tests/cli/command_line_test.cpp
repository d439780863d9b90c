// The command line, run as a script runs it: the real program as a child with its own prefix and
// no display, its exit status, its output and the files it leaves.

#include "common/kiv_files.h"
#include "kiv/gui/session/session.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/tree_walk.h"
#include "kiv/uninstall/uninstall_file.h"
#include "tests/support/canary.h"
#include "tests/support/flock_waiter.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

// What a finished child left behind. The status is its exit code, or 128 plus the signal number if
// a signal ended it; -1 stands until finish has filled it in.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The environment of a program started with no display, on prefix.
std::vector<std::string> environmentFor(const fs::path& prefix, const Lines& extra = {}) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") ||
            text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("KIV_PREFIX="))
            continue;
        env.emplace_back(text);
    }
    env.push_back("KIV_PREFIX=" + prefix.string());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

class Child {
public:
    // program, when given, runs instead of kiv with args (and kiv's path after them, as
    // "$KIV"); extra holds more environment entries.
    Child(const fs::path& prefix, const Lines& args, const fs::path& folder = {},
          const Lines& extra = {}, const std::string& program = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> words = {program.empty() ? KIV_PROGRAM : program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        auto env = environmentFor(prefix, extra);
        env.push_back(std::string("KIV=") + KIV_PROGRAM);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // Reads standard output until it holds text (or the output ends); whether it came.
    bool waitFor(std::string_view text) {
        while (result_.out.find(text) == std::string::npos)
            if (!readSome(out_, result_.out)) return false;
        return true;
    }
    void signal(int number) { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }
    // Whether it has ended (and is reaped then).
    bool ended() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = status;
        return true;
    }
    Outcome finish() {
        while (readSome(out_, result_.out)) {
        }
        while (readSome(err_, result_.err)) {
        }
        ::close(out_);
        ::close(err_);
        int status = reaped_.value_or(0);
        if (!reaped_) ::waitpid(pid_, &status, 0);
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result_;
    }

private:
    static bool readSome(int fd, std::string& into) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    pid_t pid_ = -1;
    std::optional<int> reaped_;
    int out_ = -1;
    int err_ = -1;
    Outcome result_;
};

// Each test gets a new prefix, but all the commands within one test share it, so what one command
// saves or deletes is there for the next.
class CommandLine : public ::testing::Test {
protected:
    // Runs one command to its end; the optional folder becomes its working directory.
    Outcome kiv(const Lines& args, const fs::path& folder = {}) {
        return Child(prefix.path(), args, folder).finish();
    }
    fs::path c() const { return prefix.driveC(); }
    static std::string read(const fs::path& path) { return TempPrefix::readHostFile(path); }

    TempPrefix prefix;
};

TEST_F(CommandLine, HelpAndVersionAnswerWithoutAPrefixOrADisplay) {
    for (const Lines& args : {Lines{"--help"}, Lines{"check", "--help"}, Lines{"track", "--help"},
                              Lines{"--version"}}) {
        const Outcome run = kiv(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_FALSE(run.out.empty()) << args[0];
        EXPECT_EQ(run.err, "") << args[0];
    }
    // The whole output is compared, so a new version number has to be entered here too.
    EXPECT_EQ(kiv({"--version"}).out, "kiv 1.0\n");
    EXPECT_NE(kiv({"check", "--help"}).out.find("kiv check"), std::string::npos);
}

TEST_F(CommandLine, ARelativePrefixIsRefusedAndNothingIsMadeFromTheWorkingDirectory) {
    const auto before = Canaries::fingerprint(c());
    for (const char* relative : {"kivprefix", "./p", ".", "drive_c"}) {
        for (const Lines& args : {Lines{"drives"}, Lines{"save", "c:\\"}}) {
            const Outcome run = Child(relative, args, c()).finish();
            EXPECT_EQ(run.status, 2) << relative;
            EXPECT_EQ(run.out, "") << relative;
            EXPECT_NE(run.err.find("KIV_PREFIX"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(std::string("'") + relative + "'"), std::string::npos)
                << run.err;
        }
    }
    // Not a folder made, not a snapshot written, below the working directory or anywhere on c:.
    EXPECT_EQ(Canaries::fingerprint(c()), before);
}

TEST_F(CommandLine, ACheckPrintsWhatTheWindowsListInEachForm) {
    TempPrefix::writeHostFile(c() / "games" / "old.txt");
    TempPrefix::writeHostFile(c() / "games" / "gone.txt");
    ASSERT_EQ(kiv({"save", "-r", "c:\\"}).status, 0);
    TempPrefix::writeHostFile(c() / "games" / "New.EXE");
    TempPrefix::writeHostFile(c() / "games" / "caf\xE9.txt");
    fs::remove(c() / "games" / "gone.txt");

    // The drive check lower-cases new names; the one-folder check keeps them as listed. A name
    // that is not UTF-8 is quoted, its stray byte in octal.
    const Outcome tree = kiv({"check", "-r", "C:\\"});
    EXPECT_EQ(tree.status, 1);
    EXPECT_EQ(tree.out, "c:\\games\\\n+ \"caf\\351.txt\"\n+ new.exe\n- gone.txt\n");
    const Outcome one = kiv({"check", (c() / "games").string()});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "c:\\games\\\n+ \"caf\\351.txt\"\n+ New.EXE\n- gone.txt\n");
    // The same on one thread and on many.
    EXPECT_EQ(kiv({"check", "-r", "--threads", "1", "C:\\"}).out, tree.out);
    EXPECT_EQ(kiv({"check", "-r", "--threads", "16", "C:\\"}).out, tree.out);
    // Options stand anywhere before the path or after it.
    std::string ended = "c:\\games\\|+ caf\xE9.txt|+ New.EXE|- gone.txt|";
    std::replace(ended.begin(), ended.end(), '|', '\0');
    EXPECT_EQ(kiv({"check", "--null", "c:\\games"}).out, ended);
    EXPECT_EQ(kiv({"check", "c:\\games", "--json"}).out,
              "[{\"folder\": \"c:\\\\games\\\\\", \"new\": [\"caf\xEF\xBF\xBD.txt\", \"New.EXE\"], "
              "\"deleted\": [\"gone.txt\"]}]\n");

    // Saved again, nothing changed: exit 0 and an empty JSON array.
    ASSERT_EQ(kiv({"save", "c:\\games"}).status, 0);
    const Outcome clean = kiv({"check", "--json", "c:\\games"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "[]\n");
    // A host path in a folder of the drive, relative to the working directory.
    EXPECT_EQ(kiv({"check", "."}, c() / "games").status, 0);
}

TEST_F(CommandLine, ASaveOfAFoldersTreeLeavesTheIndexAloneAndFromARootWritesIt) {
    TempPrefix::writeHostFile(c() / "games" / "sub" / "a.txt");
    ASSERT_EQ(kiv({"save", "-r", "c:\\games"}).status, 0);
    EXPECT_TRUE(fs::exists(c() / "games" / "sub" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(c() / "kiv-folders.dat"));
    // The drive without a backslash counts as its root, so this save writes the index that the
    // save of c:\games left out.
    ASSERT_EQ(kiv({"save", "-r", "c:"}).status, 0);
    EXPECT_TRUE(fs::exists(c() / "kiv-folders.dat"));

    // An untouchable folder is not saved, said on standard error, and no error.
    TempPrefix::writeHostFile(c() / "windows" / "kiv-untouchable.dat",
                              kiv::testing::records({"c:\\tools\\"}, 128));
    TempPrefix::writeHostFile(c() / "tools" / "t.exe");
    const Outcome untouchable = kiv({"save", "c:\\tools"});
    // A skipped folder still exits with 0, so a script learns of it from standard error alone.
    EXPECT_EQ(untouchable.status, 0);
    EXPECT_NE(untouchable.err.find("untouchable"), std::string::npos);
    EXPECT_FALSE(fs::exists(c() / "tools" / "kiv.dat"));
}

// Every refusal has the same shape: status 2, nothing on standard output and exactly one line on
// standard error that holds the refused argument.
TEST_F(CommandLine, ErrorsSayWhatTheyRefusedAndChangeNothing) {
    Canaries outside(prefix.path().parent_path() / "outside");
    // A link on the drive that leads off it, so c:\out looks like an ordinary folder by its DOS
    // path.
    fs::create_directory_symlink(outside.folder(), c() / "out");
    struct Case {
        Lines args;
        const char* named; // what the one line on standard error must name
    };
    // The 4x row shows that a number must be valid as a whole and is not read as 4. The command
    // true exits with 0, so a 2 from the track rows is the program's own answer and not the
    // command's.
    const Case cases[] = {
        {{"frobnicate"}, "frobnicate"},
        {{"check", "--frob", "c:\\"}, "--frob"},
        {{"check", outside.folder().string()}, outside.folder().c_str()},
        {{"check", "-r", "c:\\out"}, "c:\\out"},
        {{"save", "-r", "c:\\out"}, "c:\\out"},
        {{"save", "q:\\"}, "q:\\"},
        {{"uninstall", "missing"}, "missing"},
        {{"uninstall", "..\\..\\autoexec.bat"}, "autoexec.bat"},
        {{"track", "bad:name", "--", "true"}, "bad:name"},
        {{"drive", "add", "c:", "/tmp"}, "c:"},
        {{"drive", "add", "e:", "/no/such/folder"}, "/no/such/folder"},
        {{"check", "--json", "--null", "c:"}, "--json"},
        {{"check", "-r", "--threads", "0", "c:"}, "--threads"},
        {{"save", "-r", "--threads", "4x", "c:"}, "4x"},
        {{"track", "n", "--threads", "-1", "--", "true"}, "-1"},
    };
    const auto before = Canaries::fingerprint(c());
    for (const Case& item : cases) {
        const Outcome run = kiv(item.args);
        EXPECT_EQ(run.status, 2) << item.args[0] << ' ' << item.named;
        EXPECT_EQ(run.out, "") << item.named;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(item.named), std::string::npos) << run.err;
    }
    EXPECT_EQ(outside.changes(), "");
    EXPECT_EQ(Canaries::fingerprint(c()), before);
    // The drive links lie beside drive_c, where the fingerprint of c: does not reach, so the
    // refused e: needs its own check.
    EXPECT_FALSE(fs::exists(prefix.path() / "dosdevices" / "e:"));
}

TEST_F(CommandLine, TrackWritesTheNewFilesExactlyAsTheyAreAndExitsAsTheCommand) {
    TempPrefix::writeHostFile(c() / "games" / "old.txt");
    // Longer than a snapshot record: there before the command, so not new.
    const std::string longName(120, 'l');
    TempPrefix::writeHostFile(c() / "games" / longName);
    const std::string script = "echo installing; mkdir -p '" + (c() / "Game").string() +
                               "'; echo x > '" + (c() / "Game" / "Setup.EXE").string() +
                               "'; echo y > '" + (c() / "games" / "patch.dll").string() +
                               "'; exit 3";
    const Outcome run = kiv({"track", "mygame", "-r", "c:\\", "--", "sh", "-c", script});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "installing\nc:\\\n+ Game\\\nc:\\Game\\\n+ Setup.EXE\nc:\\games\\\n+ "
                       "patch.dll\n");
    // The names as the host spells them, the new folder's line before its files.
    EXPECT_EQ(read(c() / "windows" / "kiv" / "mygame"),
              kiv::testing::records({"c:\\Game\\", "Setup.EXE", "c:\\games\\", "patch.dll"}, 200));
    EXPECT_FALSE(fs::exists(c() / "kiv.dat")) << "a track writes no snapshot";
    EXPECT_FALSE(fs::exists(c() / "kiv-folders.dat"));

    // Taken back again: what it listed goes, nothing else.
    const Outcome dry = kiv({"uninstall", "mygame", "--dry-run"});
    EXPECT_EQ(dry.out, "c:\\Game\\Setup.EXE\nc:\\games\\patch.dll\n");
    EXPECT_TRUE(fs::exists(c() / "games" / "patch.dll"));
    EXPECT_EQ(kiv({"uninstall"}).out, "mygame\n");
    ASSERT_EQ(kiv({"uninstall", "mygame", "--delete-file"}).status, 0);
    EXPECT_FALSE(fs::exists(c() / "games" / "patch.dll"));
    EXPECT_FALSE(fs::exists(c() / "Game" / "Setup.EXE"));
    EXPECT_TRUE(fs::exists(c() / "games" / "old.txt"));
    EXPECT_TRUE(fs::exists(c() / "games" / longName));
    EXPECT_FALSE(fs::exists(c() / "windows" / "kiv" / "mygame"));

    // Nothing new: no uninstall file, said on standard error.
    const Outcome idle = kiv({"track", "idle", "--", "true"});
    EXPECT_EQ(idle.status, 0);
    EXPECT_NE(idle.err.find("no uninstall file"), std::string::npos);
    EXPECT_FALSE(fs::exists(c() / "windows" / "kiv" / "idle"));
}

// Standard output is buffered when it is no terminal; what standard error says comes after the
// output written before it all the same, in one file that takes both.
TEST_F(CommandLine, StandardErrorFollowsTheOutputWrittenBeforeItInOneFile) {
    TempPrefix::writeHostFile(c() / "games" / "old.txt");
    const std::string grow = "echo more >> '" + (c() / "games" / "old.txt").string() + "'";
    const Outcome both = Child(prefix.path(),
                               {"-c", "exec \"$KIV\" \"$@\" 2>&1", "sh", "track", "grown", "-r",
                                "c:\\games", "--", "sh", "-c", grow},
                               {}, {}, "sh")
                             .finish();
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, "c:\\games\\\n~ old.txt\nkiv: of the entries that were there before, 1 "
                        "changed and 0 went: uninstalling will not bring them back\nkiv: nothing "
                        "new: no uninstall file written\n");
}

TEST_F(CommandLine, ADryRunNamesExactlyWhatTheRunDeletes) {
    for (const char* name : {"g/a.exe", "g/ro.txt", "g/sub/deep.txt", "h/one.txt", "h/two.txt"})
        TempPrefix::writeHostFile(c() / name, name);
    fs::permissions(c() / "g" / "ro.txt", fs::perms::owner_read);
    TempPrefix::writeHostFile(c() / "windows" / "kiv" / "mix",
                              kiv::testing::records({"c:\\g\\", "a.exe", "ro.txt", "missing.txt",
                                                     "c:\\g\\sub\\", "c:\\h\\", "one.txt"},
                                                    200));
    for (const bool folders : {false, true}) {
        const Lines mode = folders ? Lines{"--folders"} : Lines{};
        Lines args = {"uninstall", "mix", "--dry-run"};
        args.insert(args.end(), mode.begin(), mode.end());
        const Outcome dry = kiv(args);
        const auto before = Canaries::fingerprint(c());
        args.erase(args.begin() + 2);
        // Files only leaves the read-only file it lists, and says so; the dry run foretold it.
        const Outcome run = kiv(args);
        EXPECT_EQ(run.status, folders ? 0 : 2);
        EXPECT_EQ(dry.status, run.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("left c:\\g\\ro.txt: read-only") != std::string::npos, !folders)
            << run.err;
        EXPECT_NE(dry.err.find("would be left c:\\g\\ro.txt") != std::string::npos, folders)
            << dry.err;
        const auto after = Canaries::fingerprint(c());
        std::string gone;
        for (const auto& [name, print] : before)
            if (!after.contains(name) && name.find("kiv.dat") == std::string::npos) {
                std::string dos = "c:\\" + name;
                std::replace(dos.begin(), dos.end(), '/', '\\');
                if (fs::path(name).extension().empty() && !fs::path(name).has_extension() &&
                    name.find('.') == std::string::npos)
                    dos += '\\';
                gone += dos + "\n";
            }
        Lines planned, removed;
        for (std::size_t at = 0, end; (end = dry.out.find('\n', at)) != std::string::npos;
             at = end + 1)
            planned.push_back(dry.out.substr(at, end - at));
        for (std::size_t at = 0, end; (end = gone.find('\n', at)) != std::string::npos;
             at = end + 1)
            removed.push_back(gone.substr(at, end - at));
        std::sort(planned.begin(), planned.end());
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(planned, removed) << (folders ? "folders and files" : "files only");
    }
}

TEST_F(CommandLine, DrivesAreListedAndAdded) {
    const fs::path home = prefix.path().parent_path() / "home";
    fs::create_directories(home);
    // Typed as D: but linked as d:, so the letter is lower-cased. The last argument is the label,
    // printed as a third column, which c: lacks.
    ASSERT_EQ(kiv({"drive", "add", "D:", home.string(), "data"}).status, 0);
    EXPECT_EQ(fs::read_symlink(prefix.path() / "dosdevices" / "d:"), home);
    EXPECT_EQ(kiv({"drives"}).out,
              "c:\t" + (prefix.path() / "dosdevices" / "../drive_c").lexically_normal().string() +
                  "\nd:\t" + home.string() + "\tdata\n");
}

TEST_F(CommandLine, OneWalkAtATimeOnAPrefixWhicheverProgramHoldsIt) {
    {
        // Held by the test's own process while the check runs in another, so the refusal has to
        // work between processes. The block's end releases it for the check that follows.
        const auto lock = prefix.fs().lockWalks();
        ASSERT_TRUE(lock.has_value());
        const Outcome run = kiv({"check", "-r", "c:"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("another walk is running"), std::string::npos);
        // The window's walks are refused too.
        kiv::Session session(prefix.fs());
        kiv::snapshot::WalkClaim claim(session.walkSlot());
        EXPECT_FALSE(claim.held());
    }
    // Status 1 and not 2: the walk ran this time, and with no snapshot saved it finds entries to
    // list.
    EXPECT_EQ(kiv({"check", "-r", "c:"}).status, 1);
}

TEST_F(CommandLine, CtrlCStopsAWalkAtTheNextFolderWithEverySnapshotWhole) {
    // Enough folders that the walk is still running when the signal comes.
    for (int folder = 0; folder < 3000; ++folder)
        TempPrefix::writeHostFile(c() / "tree" / ("f" + std::to_string(folder)) / "a.txt");
    Child child(prefix.path(), {"check", "-r", "c:\\"});
    ASSERT_TRUE(child.waitFor("c:\\tree\\f1")); // it is walking the tree
    child.signal(SIGINT);
    const Outcome run = child.finish();
    EXPECT_EQ(run.status, 130);
    // Said on standard error, with the folder it stopped after.
    EXPECT_NE(run.err.find("kiv: interrupted after c:\\tree\\f"), std::string::npos) << run.err;
    // The check left an empty, whole kiv.dat in every folder it reached, and none half made.
    int reached = 0;
    for (const auto& entry : fs::recursive_directory_iterator(c() / "tree"))
        if (entry.path().filename() == "kiv.dat") {
            ++reached;
            EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
        }
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 3000);
}

TEST_F(CommandLine, AWalkNamesTheWalkHoldingTheLockAndWaitsForItWithWait) {
    TempPrefix::writeHostFile(c() / "games" / "a.txt");
    auto lock = prefix.fs().lockWalks();
    ASSERT_TRUE(lock.has_value());
    const std::string holder = "another walk is running: cli_tests";
    const std::string self = "(process " + std::to_string(::getpid()) + ")";
    for (const Lines& args : {Lines{"check", "-r", "c:"}, Lines{"save", "-r", "c:"},
                              Lines{"forget", "-r", "c:"}, Lines{"track", "t", "--", "true"}}) {
        const Outcome run = kiv(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.err.rfind("kiv: " + holder, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(self + " ('--wait' waits for it)\n"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(c() / "games" / "kiv.dat"));
    // One folder needs no lock: saved and checked meanwhile.
    EXPECT_EQ(kiv({"save", "c:\\games"}).status, 0);
    EXPECT_EQ(kiv({"check", "c:\\games"}).status, 0);
    TempPrefix::writeHostFile(c() / "games" / "b.txt");
    EXPECT_EQ(kiv({"check", "c:\\games"}).out, "c:\\games\\\n+ b.txt\n");

    // With --wait it waits on the lock (the kernel lists it as a waiter) and walks once the
    // holder lets go.
    Child waiting(prefix.path(), {"check", "-r", "--wait", "c:\\games"});
    for (int tries = 0; tries < 1000000 && !kiv::testing::waitsOnFlock(waiting.pid()); ++tries)
        std::this_thread::yield();
    ASSERT_TRUE(kiv::testing::waitsOnFlock(waiting.pid()));
    EXPECT_FALSE(waiting.ended());
    lock.reset();
    const Outcome waited = waiting.finish();
    EXPECT_EQ(waited.status, 1);
    EXPECT_EQ(waited.out, "c:\\games\\\n+ b.txt\n");

    // Ctrl-C during the wait ends it: 130, and nothing walked.
    lock = prefix.fs().lockWalks();
    ASSERT_TRUE(lock.has_value());
    Child stopped(prefix.path(), {"save", "-r", "--wait", "c:\\games"});
    for (int tries = 0; tries < 1000000 && !kiv::testing::waitsOnFlock(stopped.pid()); ++tries)
        std::this_thread::yield();
    stopped.signal(SIGINT);
    const Outcome interrupted = stopped.finish();
    EXPECT_EQ(interrupted.status, 130);
    EXPECT_EQ(interrupted.err, "kiv: interrupted while waiting for another walk\n");
    EXPECT_EQ(kiv({"check", "c:\\games"}).out, "c:\\games\\\n+ b.txt\n");
}

TEST_F(CommandLine, OnAReadOnlyPrefixWalksTakeTheLockAndSayWhyWhenTheyCannot) {
    const fs::path d = prefix.path().parent_path() / "data";
    TempPrefix::writeHostFile(d / "docs" / "a.txt");
    ASSERT_EQ(kiv({"drive", "add", "d:", d.string()}).status, 0);
    ASSERT_EQ(kiv({"save", "-r", "d:"}).status, 0); // the lock file is made here
    TempPrefix::writeHostFile(d / "docs" / "b.txt");
    // The prefix mounted read-only in a namespace of the child's own.
    const std::string remountAndRun =
        "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" && "
        "shift && exec \"$KIV\" \"$@\"";
    const Lines readOnly = {"-rm", "sh", "-c", remountAndRun, "sh", prefix.path().string()};
    const auto inReadOnlyPrefix = [&](const Lines& args) {
        Lines words = readOnly;
        words.insert(words.end(), args.begin(), args.end());
        return Child(prefix.path(), words, {}, {}, "unshare").finish();
    };
    if (inReadOnlyPrefix({"--version"}).status != 0)
        GTEST_SKIP() << "no mount namespace here (unshare -rm)";
    const Outcome check = inReadOnlyPrefix({"check", "-r", "d:"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(check.out, "d:\\docs\\\n+ b.txt\n");
    EXPECT_EQ(check.err, "");
    // Without a lock file it cannot be had at all, and says why.
    fs::remove(prefix.path() / ".kiv-walk.lock");
    const Outcome refused = inReadOnlyPrefix({"check", "-r", "d:"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "kiv: cannot open the walk lock " +
                               (prefix.path() / ".kiv-walk.lock").string() +
                               ": Read-only file system\n");
    EXPECT_EQ(refused.out, "");
}

TEST_F(CommandLine, ForgetDeletesExactlyTheSnapshotsItsDryRunListsAndNothingElse) {
    Canaries outside(prefix.path().parent_path() / "outside");
    for (const char* name :
         {"games/a.txt", "games/sub/b.txt", "tools/t.exe", "hid/h.txt", "games/line\nfeed/c.txt"})
        TempPrefix::writeHostFile(c() / name);
    ASSERT_EQ(kiv({"save", "-r", "c:"}).status, 0);
    fs::create_directory_symlink(outside.folder(), c() / "games" / "out");
    TempPrefix::writeHostFile(outside.folder() / "kiv.dat", "theirs");
    outside = Canaries(outside.folder()); // its kiv.dat is one of the canaries now
    // A hidden folder is never entered.
    ASSERT_EQ(::setxattr((c() / "hid").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
    TempPrefix::writeHostFile(c() / "hid" / "kiv.dat", "kept");
    TempPrefix::writeHostFile(c() / "windows" / "kiv-untouchable.dat",
                              kiv::testing::records({"c:\\tools\\"}, 128));
    const std::string index = read(c() / "kiv-folders.dat");

    const Outcome dry = kiv({"forget", "-r", "--dry-run", "c:\\games"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, "c:\\games\\kiv.dat\n\"c:\\\\games\\\\line\\nfeed\\\\kiv.dat\"\n"
                       "c:\\games\\sub\\kiv.dat\n");
    std::string ended =
        "c:\\games\\kiv.dat|c:\\games\\line\nfeed\\kiv.dat|c:\\games\\sub\\kiv.dat|";
    std::replace(ended.begin(), ended.end(), '|', '\0');
    EXPECT_EQ(kiv({"forget", "-r", "--dry-run", "--null", "c:\\games"}).out, ended);
    EXPECT_TRUE(fs::exists(c() / "games" / "sub" / "kiv.dat"));

    // From the root: every snapshot the walk reaches goes, and the index; the others stay.
    const Outcome dryRoot = kiv({"forget", "-r", "--dry-run", "--null", "c:"});
    const auto before = Canaries::fingerprint(c());
    ASSERT_EQ(kiv({"forget", "-r", "c:"}).status, 0);
    const auto after = Canaries::fingerprint(c());
    Lines gone, planned;
    for (const auto& [name, print] : before)
        if (!after.contains(name)) {
            std::string dos = "c:\\" + name;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            gone.push_back(dos);
        }
    for (std::size_t at = 0, end; (end = dryRoot.out.find('\0', at)) != std::string::npos;
         at = end + 1)
        planned.push_back(dryRoot.out.substr(at, end - at));
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(planned, gone);
    EXPECT_EQ(gone.size(), 6u); // c:\, games, its two subfolders, windows, and the index
    EXPECT_TRUE(std::find(gone.begin(), gone.end(), "c:\\kiv-folders.dat") != gone.end());
    EXPECT_TRUE(fs::exists(c() / "tools" / "kiv.dat"));
    EXPECT_EQ(read(c() / "hid" / "kiv.dat"), "kept");
    EXPECT_FALSE(index.empty());
    EXPECT_EQ(outside.changes(), "");

    // One folder without -r: its kiv.dat alone, no lock needed; an untouchable one keeps it.
    ASSERT_EQ(kiv({"save", "-r", "c:\\games"}).status, 0);
    auto lock = prefix.fs().lockWalks();
    EXPECT_EQ(kiv({"forget", "--dry-run", "c:\\games"}).out, "c:\\games\\kiv.dat\n");
    ASSERT_EQ(kiv({"forget", "c:\\games"}).status, 0);
    EXPECT_FALSE(fs::exists(c() / "games" / "kiv.dat"));
    EXPECT_TRUE(fs::exists(c() / "games" / "sub" / "kiv.dat"));
    const Outcome untouchable = kiv({"forget", "c:\\tools"});
    EXPECT_EQ(untouchable.status, 0);
    EXPECT_EQ(untouchable.err, "kiv: c:\\tools\\ is untouchable: nothing forgotten\n");
    EXPECT_TRUE(fs::exists(c() / "tools" / "kiv.dat"));
}

TEST_F(CommandLine, ADriveIsRemovedAsItsLinkAloneAndAFolderIsOneDriveOnly) {
    const fs::path home = prefix.path().parent_path() / "home";
    Canaries files(home);
    ASSERT_EQ(kiv({"drive", "add", "d:", home.string()}).status, 0);
    // The same folder by another spelling or through a link is refused.
    fs::create_directory_symlink(home, prefix.path().parent_path() / "again");
    for (const std::string& spelling :
         {home.string(), home.string() + "/", (prefix.path().parent_path() / "again").string(),
          (prefix.path() / "drive_c").string()}) {
        const Outcome twice = kiv({"drive", "add", "e:", spelling});
        EXPECT_EQ(twice.status, 2) << spelling;
        EXPECT_NE(twice.err.find("already"), std::string::npos) << twice.err;
    }
    EXPECT_FALSE(fs::exists(prefix.path() / "dosdevices" / "e:"));
    // A folder below a drive's root is a drive of its own.
    fs::create_directory(c() / "sub");
    EXPECT_EQ(kiv({"drive", "add", "e:", (c() / "sub").string()}).status, 0);

    ASSERT_EQ(kiv({"drive", "remove", "D:"}).status, 0);
    EXPECT_FALSE(fs::is_symlink(prefix.path() / "dosdevices" / "d:"));
    EXPECT_EQ(files.changes(), "");
    EXPECT_EQ(kiv({"drives"}).out.find("d:"), std::string::npos);
    const struct {
        Lines args;
        std::string err;
    } refusals[] = {
        {{"drive", "remove", "d:"}, "kiv: no drive d:\n"},
        {{"drive", "remove", "c:"}, "kiv: drive c: holds the Windows folder and stays\n"},
        {{"drive", "remove", "dd"}, "kiv: 'dd' is no drive letter (say it as x:)\n"},
        {{"drive", "frob", "f:"}, "kiv: drive: unknown command 'frob' (say add or remove)\n"},
        {{"drive", "remove"},
         "kiv: drive remove: missing argument (see 'kiv drive remove --help')\n"},
    };
    for (const auto& refusal : refusals) {
        const Outcome run = kiv(refusal.args);
        EXPECT_EQ(run.status, 2) << refusal.err;
        EXPECT_EQ(run.err, refusal.err);
    }
    EXPECT_TRUE(fs::is_symlink(prefix.path() / "dosdevices" / "c:"));
    EXPECT_TRUE(fs::is_symlink(prefix.path() / "dosdevices" / "e:"));
}

TEST_F(CommandLine, PorcelainPrintsAFullPathPerChangeAndTextQuotesWhatCannotBeShown) {
    TempPrefix::writeHostFile(c() / "games" / "gone.txt");
    TempPrefix::writeHostFile(c() / "a\nb" / "x.txt");
    ASSERT_EQ(kiv({"save", "-r", "c:"}).status, 0);
    TempPrefix::writeHostFile(c() / "games" / "new.txt");
    TempPrefix::writeHostFile(c() / "games" / "two\nlines.txt");
    TempPrefix::writeHostFile(c() / "a\nb" / "y.txt");
    fs::remove(c() / "games" / "gone.txt");
    const Outcome porcelain = kiv({"check", "-r", "--porcelain", "c:"});
    EXPECT_EQ(porcelain.status, 1);
    EXPECT_EQ(porcelain.out, "+ \"c:\\\\a\\nb\\\\y.txt\"\n"
                             "+ c:\\games\\new.txt\n"
                             "+ \"c:\\\\games\\\\two\\nlines.txt\"\n"
                             "- c:\\games\\gone.txt\n");
    const Outcome text = kiv({"check", "-r", "c:"});
    EXPECT_EQ(text.out, "\"c:\\\\a\\nb\\\\\"\n+ y.txt\n"
                        "c:\\games\\\n+ new.txt\n+ \"two\\nlines.txt\"\n- gone.txt\n");
    // NUL-ended: every name's own bytes.
    std::string ended = "+ c:\\games\\new.txt|+ c:\\games\\two\nlines.txt|- c:\\games\\gone.txt|";
    std::replace(ended.begin(), ended.end(), '|', '\0');
    EXPECT_EQ(kiv({"check", "--porcelain", "--null", "c:\\games"}).out, ended);
    const Outcome both = kiv({"check", "--porcelain", "--json", "c:"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "kiv: '--json' and '--porcelain' exclude each other\n");
}

TEST_F(CommandLine, WithoutADisplayTheWindowSaysSoAndPointsAtTheCommands) {
    for (const Lines& extra : {Lines{}, Lines{"DISPLAY="}, Lines{"DISPLAY=:4242"}}) {
        const Outcome run = Child(prefix.path(), {}, {}, extra).finish();
        EXPECT_EQ(run.status, 2) << (extra.empty() ? "" : extra[0]);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("kiv --help"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
    }
    EXPECT_NE(Child(prefix.path(), {}).finish().err.find("no display found"), std::string::npos);
    // The help names --version and every command.
    const std::string help = kiv({"--help"}).out;
    for (const char* named :
         {"--version", "kiv forget", "kiv drive remove", "--porcelain", "--wait"})
        EXPECT_NE(help.find(named), std::string::npos) << named;
}

// A disk that takes no byte more: the program started with a file-size limit of 0 (writes fail
// with EFBIG, the signal that would end it ignored), so every snapshot and the index fail.
Outcome onAFullDisk(const fs::path& prefix, const Lines& args) {
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit none{0, was.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
    Child child(prefix, args);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    return child.finish();
}

// A walk whose snapshots cannot be written says so, folder by folder with the reason, at most a
// screenful and then how many, exits 2 after its output, and leaves every old snapshot whole.
TEST_F(CommandLine, AWalkWhoseStepsFailSaysWhichAndExitsTwo) {
    TempPrefix::writeHostFile(c() / "few" / "a.txt");
    TempPrefix::writeHostFile(c() / "few" / "b" / "c.txt");
    ASSERT_EQ(kiv({"save", "-r", "c:\\few"}).status, 0);
    const std::string old = read(c() / "few" / "kiv.dat");
    TempPrefix::writeHostFile(c() / "few" / "new.txt");
    TempPrefix::writeHostFile(c() / "few" / "b" / "new.txt");
    Canaries outside(prefix.path().parent_path() / (prefix.path().filename().string() + "-out"));

    const Outcome few = onAFullDisk(prefix.path(), {"save", "-r", "c:\\few"});
    EXPECT_EQ(few.status, 2);
    EXPECT_EQ(few.err, "kiv: c:\\few\\: cannot write the snapshot: File too large\n"
                       "kiv: c:\\few\\b\\: cannot write the snapshot: File too large\n");
    EXPECT_EQ(read(c() / "few" / "kiv.dat"), old);
    // The next check still finds them new.
    const Outcome check = kiv({"check", "-r", "c:\\few"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "c:\\few\\\n+ new.txt\nc:\\few\\b\\\n+ new.txt\n");

    // Many: a screenful, then the count; the index of a whole-drive save fails too.
    for (int folder = 0; folder < 40; ++folder)
        TempPrefix::writeHostFile(c() / "many" / ("f" + std::to_string(folder)) / "a.txt");
    const Outcome many = onAFullDisk(prefix.path(), {"save", "-r", "c:"});
    EXPECT_EQ(many.status, 2);
    std::vector<std::string> lines;
    std::istringstream err(many.err);
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 21u) << many.err;
    EXPECT_EQ(lines[0],
              "kiv: c:\\: cannot list the folder in the saved-folders index: File too large");
    EXPECT_EQ(lines[1], "kiv: c:\\: cannot write the snapshot: File too large");
    for (std::size_t i = 1; i < 20; ++i)
        EXPECT_TRUE(lines[i].starts_with("kiv: c:\\")) << lines[i];
    EXPECT_TRUE(lines[20].starts_with("kiv: and ")) << lines[20];
    EXPECT_TRUE(lines[20].ends_with(
        " more failed steps (" + std::to_string(std::stoul(lines[20].substr(9)) + 20) + " in all)"))
        << lines[20];
    EXPECT_GT(std::stoul(lines[20].substr(9)) + 20, 40u); // every folder of many, and more
    EXPECT_EQ(outside.changes(), "");
}

// Every line that names a folder names it lower-cased, as the windows show folders, whatever the
// host's spelling; the names in it keep theirs where the command keeps them.
TEST_F(CommandLine, FoldersAreNamedLowerCasedInEveryLineThatNamesThem) {
    TempPrefix::writeHostFile(c() / "Games" / "Big Game" / "Setup.LOG");
    ASSERT_EQ(kiv({"save", "-r", "c:\\games"}).status, 0);
    TempPrefix::writeHostFile(c() / "Games" / "Big Game" / "New.TXT");

    EXPECT_EQ(kiv({"check", "-r", "c:\\games"}).out, "c:\\games\\big game\\\n+ new.txt\n");
    EXPECT_EQ(kiv({"check", "--porcelain", "-r", "c:\\games"}).out,
              "+ c:\\games\\big game\\new.txt\n");
    EXPECT_EQ(kiv({"check", "C:\\Games\\Big Game"}).out, "c:\\games\\big game\\\n+ New.TXT\n");
    // The check left c:\games\ an empty snapshot.
    EXPECT_EQ(kiv({"forget", "-r", "--dry-run", "c:\\games"}).out,
              "c:\\games\\kiv.dat\nc:\\games\\big game\\kiv.dat\n");
    EXPECT_EQ(kiv({"forget", "--dry-run", "c:\\Games\\Big Game"}).out,
              "c:\\games\\big game\\kiv.dat\n");
    const Outcome full = onAFullDisk(prefix.path(), {"save", "-r", "c:\\games"});
    EXPECT_EQ(full.err, "kiv: c:\\games\\big game\\: cannot write the snapshot: File too large\n");
    EXPECT_EQ(onAFullDisk(prefix.path(), {"save", "c:\\Games\\Big Game"}).err,
              "kiv: cannot write the snapshot of c:\\games\\big game\\\n");

    TempPrefix::writeHostFile(c() / "windows" / "kiv-untouchable.dat",
                              kiv::testing::records({"C:\\GAMES\\BIG GAME\\"}, 128));
    EXPECT_EQ(kiv({"save", "c:\\games\\big game"}).err,
              "kiv: c:\\games\\big game\\ is untouchable: nothing saved\n");
}

// The program run with at most `files` descriptors open.
Outcome withDescriptorLimit(const fs::path& prefix, rlim_t files, const Lines& args) {
    const fs::path out = prefix.parent_path() / (prefix.filename().string() + "-limited.out");
    const fs::path err = prefix.parent_path() / (prefix.filename().string() + "-limited.err");
    auto env = environmentFor(prefix);
    std::vector<std::string> words = {KIV_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    const pid_t child = ::fork();
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(120);
        ::close(o);
        ::close(e);
        // Nothing of the test's own beyond the three.
        ::close_range(3, ~0u, 0);
        const rlimit low{files, files};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(121);
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        ::execve(KIV_PROGRAM, argv.data(), envp.data());
        ::_exit(122);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = TempPrefix::readHostFile(out);
    outcome.err = TempPrefix::readHostFile(err);
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

// Short of descriptors, a check prints what a check with room prints, or the beginning of it and
// then says on standard error where it could not go on, and exits 2: never a folder taken for
// unreadable, its snapshot's names reported deleted.
TEST_F(CommandLine, AWalkShortOfDescriptorsAnswersRightOrSaysWhereItStopped) {
    // A chain of 30 folders, each holding a file and a side folder: the walk holds the chain's
    // folders open on its way down.
    fs::path chain = c() / "deep";
    std::vector<std::string> lines(30);
    for (int level = 0; level < 30; ++level) {
        chain /= "l" + std::to_string(level);
        TempPrefix::writeHostFile(chain / "f");
        TempPrefix::writeHostFile(chain / "side" / "s");
        lines[level] = "c:\\deep\\";
        for (int up = 0; up <= level; ++up)
            lines[level] += "l" + std::to_string(up) + "\\";
    }
    ASSERT_EQ(kiv({"save", "-r", "c:\\deep"}).status, 0);
    TempPrefix::writeHostFile(chain / "new");
    fs::remove(c() / "deep" / "l0" / "l1" / "l2" / "l3" / "l4" / "l5" / "f");
    const Outcome room = kiv({"check", "-r", "c:\\deep"});
    ASSERT_EQ(room.status, 1);
    ASSERT_EQ(room.out, lines[5] + "\n- f\n" + lines[29] + "\n+ new\n");
    bool stopped = false;
    bool through = false;
    // From a limit that leaves the program (and a sanitizer's runtime) room to start.
    for (rlim_t files = 16; files <= 64; files += 2) {
        SCOPED_TRACE(files);
        const Outcome run = withDescriptorLimit(prefix.path(), files, {"check", "-r", "c:\\deep"});
        if (run.status == 1) {
            EXPECT_EQ(run.out, room.out);
            EXPECT_EQ(run.err, "");
            through = true;
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(room.out.starts_with(run.out)) << run.out;
        if (run.err.find("kiv: the walk could not go on at c:\\deep\\") == 0) {
            EXPECT_NE(run.err.find(": Too many open files"), std::string::npos) << run.err;
            stopped = true;
        }
    }
    EXPECT_TRUE(stopped) << "no limit was low enough to stop the walk";
    EXPECT_TRUE(through) << "no limit was high enough to let it through";
}

} // namespace
