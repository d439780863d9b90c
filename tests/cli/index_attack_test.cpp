// The saved-folders index against the real program: `kiv save -r c:\` run as a child while a
// thread plants hard links and links to a file outside the drives at c:\kiv-folders.dat, and
// killed (SIGKILL) midway, again and again. Nothing outside the drives changes, and the index is
// always the old one or the whole new one.

#include "tests/support/canary.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;

// `kiv save -r c:\` on prefix, started with no display and its output thrown away.
pid_t startSave(const fs::path& prefix) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
            !text.starts_with("KIV_PREFIX="))
            env.emplace_back(text);
    }
    env.push_back("KIV_PREFIX=" + prefix.string());
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = KIV_PROGRAM, verb = "save", recursive = "-r", root = "c:\\";
    char* argv[] = {program.data(), verb.data(), recursive.data(), root.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, KIV_PROGRAM, &actions, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status as a shell gives it.
int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class IndexAttack : public ::testing::Test {
protected:
    void SetUp() override {
        // 1 + 12 + 144 folders of c:\ besides the prefix's own, a file in each.
        for (int a = 0; a < 12; ++a)
            for (int b = 0; b < 12; ++b)
                TempPrefix::writeHostFile(c / ("a" + std::to_string(a)) /
                                          ("b" + std::to_string(b)) / "f.txt");
        ASSERT_EQ(waitFor(startSave(prefix.path())), 0);
        whole = TempPrefix::readHostFile(index);
        ASSERT_GT(whole.size(), 157u * 128);
    }

    TempPrefix prefix;
    fs::path c = prefix.driveC();
    fs::path index = c / "kiv-folders.dat";
    Canaries outside{prefix.path().parent_path() / (prefix.path().filename().string() + "-out")};
    std::string whole; // the index a completed save of c: writes
};

TEST_F(IndexAttack, LinksPlantedAtTheIndexWhileTheProgramSavesAreNeverWrittenThrough) {
    const fs::path target = outside.folder() / "setup.log";
    const fs::path planted = c / "planted";
    long plants = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        std::atomic<bool> stop{false};
        std::thread racer([&] {
            std::error_code ec;
            for (long i = 0; i < 100000 && !stop; ++i) {
                fs::remove(planted, ec);
                const int made = i % 4 == 3 ? ::symlink(target.c_str(), planted.c_str())
                                            : ::link(target.c_str(), planted.c_str());
                if (made == 0 && ::rename(planted.c_str(), index.c_str()) == 0) ++plants;
            }
        });
        const int status = waitFor(startSave(prefix.path()));
        stop = true;
        racer.join();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(outside.changes(), "");
        // Whatever the racer planted last stays until the next save replaces it.
        ASSERT_EQ(waitFor(startSave(prefix.path())), 0);
        EXPECT_FALSE(fs::is_symlink(index));
        EXPECT_EQ(TempPrefix::readHostFile(index), whole);
        EXPECT_EQ(outside.changes(), "");
    }
    EXPECT_GT(plants, 0);
    std::error_code ec;
    fs::remove(planted, ec);
}

// Killed once the save has written the snapshot of a folder a third of the way through the
// drive (seen by inotify, not by time), or at once: the index is the old one or the whole new
// one, never cut short.
TEST_F(IndexAttack, AProgramKilledMidwayLeavesTheOldIndexWhole) {
    const std::string old = kiv::testing::records({"C:\\OLD\\", "C:\\OLD\\ER\\"}, 128);
    int keptOld = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        TempPrefix::writeHostFile(index, old);
        const fs::path watched = c / ("a" + std::to_string(3 + round % 4)) / "b5";
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, watched.c_str(), IN_MOVED_TO | IN_CREATE), 0);
        const pid_t save = startSave(prefix.path());
        if (round % 4 != 3) {
            // The snapshot goes in by rename (or, unnamed, by link and rename): any entry made.
            // Bounded, so that a save that never gets there fails the test instead of hanging it.
            pollfd ready{watch, POLLIN, 0};
            EXPECT_EQ(::poll(&ready, 1, 60000), 1) << "the save never reached " << watched;
            alignas(inotify_event) char events[4096];
            EXPECT_GT(::read(watch, events, sizeof events), 0);
        }
        ::kill(save, SIGKILL);
        ::close(watch);
        const int status = waitFor(save);
        const std::string now = TempPrefix::readHostFile(index);
        EXPECT_TRUE(now == old || now == whole) << "an index of " << now.size() << " bytes";
        RecordProperty("round_" + std::to_string(round) + "_status", status);
        if (now == old) ++keptOld;
        EXPECT_EQ(outside.changes(), "");
    }
    EXPECT_GT(keptOld, 0);
    ASSERT_EQ(waitFor(startSave(prefix.path())), 0);
    EXPECT_EQ(TempPrefix::readHostFile(index), whole);
    for (const auto& entry : fs::directory_iterator(c))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kiv~tmp.")) << entry.path();
}

} // namespace
