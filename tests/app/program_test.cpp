// The program's two files as a user and a script meet them: `kiv` loads no Qt library whatever it
// runs, and without arguments it hands over to the window program at ../libexec/kiv/kiv-window
// from its own file, as installed and in the build tree alike.

#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

constexpr const char* WindowFromKiv = "../libexec/kiv/kiv-window";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with argv (its first word included) in the test's environment without a display
// or a prefix, plus env; answers once it ended.
Outcome run(const fs::path& program, const Lines& argv, const Lines& env = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") ||
            text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("KIV_PREFIX=") ||
            text.starts_with("LD_"))
            continue;
        environment.emplace_back(text);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    auto pointers = [](std::vector<std::string>& words) {
        std::vector<char*> list;
        for (auto& word : words)
            list.push_back(word.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<std::string> words = argv;
    auto args = pointers(words);
    auto envp = pointers(environment);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    Outcome outcome;
    // Both pipes at once, so that neither fills while the other is read.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&outcome.out, &outcome.err};
    for (int open = 2; open > 0;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    if (spawned != 0) return outcome;
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A copy of `kiv` in a folder of its own (bin/kiv below root), with what lies beside it made by
// each test.
fs::path installKiv(const fs::path& root) {
    fs::create_directories(root / "bin");
    fs::copy_file(KIV_PROGRAM, root / "bin" / "kiv");
    return root / "bin" / "kiv";
}

TEST(Programs, TheBuildTreeHoldsTheWindowProgramWhereAnInstalledKivLooksForIt) {
    EXPECT_TRUE(fs::equivalent(fs::path(KIV_PROGRAM).parent_path() / WindowFromKiv, KIV_WINDOW));
}

TEST(Programs, KivLinksNoQtLibraryWhileTheWindowProgramDoes) {
    // The dynamic loader's list of every library a program needs, through all their needs.
    const Outcome kiv = run(KIV_PROGRAM, {"kiv"}, {"LD_TRACE_LOADED_OBJECTS=1"});
    const Outcome window = run(KIV_WINDOW, {"kiv"}, {"LD_TRACE_LOADED_OBJECTS=1"});
    ASSERT_TRUE(contains(kiv.out, "libc.so")) << kiv.out << kiv.err;
    EXPECT_FALSE(contains(kiv.out, "libQt")) << kiv.out;
    EXPECT_TRUE(contains(window.out, "libQt6Widgets")) << window.out;
}

TEST(Programs, KivCommandsLoadNoQtLibraryWhenTheyRun) {
    TempPrefix prefix;
    TempPrefix::writeHostFile(prefix.driveC() / "games" / "game.exe");
    // Every object the loader maps while the program runs, opened later ones included.
    struct Case {
        const char* program;
        Lines argv;
        bool qt;
    };
    const std::vector<Case> cases = {
        {KIV_PROGRAM, {"kiv", "--version"}, false},
        {KIV_PROGRAM, {"kiv", "save", "c:\\games"}, false},
        {KIV_PROGRAM, {"kiv", "check", "c:\\games"}, false},
        {KIV_PROGRAM, {"kiv", "check", "-r", "c:\\"}, false},
        {KIV_WINDOW, {"kiv", "--version"}, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.program) + " " + c.argv[1];
        const Outcome outcome =
            run(c.program, c.argv, {"LD_DEBUG=files", "KIV_PREFIX=" + prefix.path().string()});
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << what << "\n" << outcome.err;
        ASSERT_TRUE(contains(outcome.err, "file=libc.so")) << what << "\n" << outcome.err;
        EXPECT_EQ(contains(outcome.err, "file=libQt6Core"), c.qt) << what;
        EXPECT_EQ(contains(outcome.err, "file=libQt6Widgets"), c.qt) << what;
    }
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "games" / "game.exe"), "x");
}

TEST(Programs, KivWithoutArgumentsBecomesTheWindowProgramBesideItsOwnFile) {
    TempPrefix prefix;
    const fs::path root = prefix.path() / "install";
    const fs::path kiv = installKiv(root);
    fs::create_directories(root / "libexec" / "kiv");
    fs::copy_file(ECHO_ARGUMENTS, root / "libexec" / "kiv" / "kiv-window");
    fs::create_directories(root / "elsewhere");
    fs::create_symlink("../bin/kiv", root / "elsewhere" / "linked");
    const std::string env = "KIV_PREFIX=" + prefix.path().string();

    // The same first word (the window's class is named after it), environment and exit status.
    struct Case {
        fs::path started;
        std::string word;
    };
    for (const Case& c : {Case{kiv, "kiv"}, Case{root / "elsewhere" / "linked", "./linked"}}) {
        const Outcome outcome = run(c.started, {c.word}, {env});
        EXPECT_EQ(outcome.status, 7) << c.started;
        EXPECT_EQ(outcome.out, c.word + "\n" + env + "\n") << c.started;
        EXPECT_EQ(outcome.err, "") << c.started;
    }
    // With a command it is the command line itself.
    const Outcome version = run(kiv, {"kiv", "--version"}, {env});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kiv 1.0\n");
}

TEST(Programs, KivWithoutItsWindowProgramSaysSoAndFails) {
    TempPrefix prefix;
    const fs::path root = prefix.path() / "install";
    const fs::path kiv = installKiv(root);
    const fs::path window = root / "libexec" / "kiv" / "kiv-window";
    struct Case {
        const char* name;
        void (*make)(const fs::path& window);
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "No such file or directory"},
        {"without the run bit",
         [](const fs::path& at) {
             fs::copy_file(ECHO_ARGUMENTS, at);
             fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write);
         },
         "Permission denied"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "Permission denied"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "libexec");
        fs::create_directories(window.parent_path());
        c.make(window);
        const Outcome outcome = run(kiv, {"kiv"}, {"KIV_PREFIX=" + prefix.path().string()});
        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_EQ(outcome.err, "kiv: cannot start the window program " + window.string() + ": " +
                                   c.reason + " (the commands run without it: see 'kiv --help')\n")
            << c.name;
    }
}

TEST(Programs, KivWithoutArgumentsReachesTheRealWindow) {
    // A prefix that cannot be made: the window program says so once its toolkit is up, and ends
    // with 1, the window's own status (the command line answers 2).
    TempPrefix prefix;
    const fs::path blocker = prefix.path() / "a file";
    TempPrefix::writeHostFile(blocker);
    const fs::path unmakeable = blocker / "prefix";
    const Outcome outcome = run(KIV_PROGRAM, {"kiv"},
                                {"QT_QPA_PLATFORM=offscreen", "KIV_PREFIX=" + unmakeable.string()});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_TRUE(
        contains(outcome.err, "kiv: cannot create the drives folder " + unmakeable.string()))
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

} // namespace
