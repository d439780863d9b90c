// The real program against names swapped while it runs: an uninstall of a folder whose files are
// exchanged for links off the drives, again and again, by threads racing it, changes nothing
// outside the prefix, neither bytes nor mode nor stored attributes.

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;

// Runs the program on prefix with args and no display; its exit status.
int runKiv(const fs::path& prefix, std::vector<std::string> args) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
            !text.starts_with("KIV_PREFIX="))
            env.emplace_back(text);
    }
    env.push_back("KIV_PREFIX=" + prefix.string());
    args.insert(args.begin(), KIV_PROGRAM);
    std::vector<char*> argv, envp;
    for (auto& word : args)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, KIV_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SwappedNames, AnUninstallOfFoldersAndFilesNeverChangesWhatASwappedLinkLeadsTo) {
    TempPrefix prefix;
    const fs::path outside = prefix.path().parent_path() / "outside";
    Canaries canaries(outside);
    const fs::path target = outside / "a.txt";
    const fs::path c = prefix.driveC();
    const fs::path folder = c / "race";
    TempPrefix::writeHostFile(
        c / "windows" / "kiv" / "race",
        kiv::snapshot::encodeList({"c:\\race\\"}, common::UninstallRecordLength));
    int removed = 0;
    for (int round = 0; round < 12; ++round) {
        fs::create_directories(folder);
        for (int i = 1; i <= 4; ++i) {
            const fs::path file = folder / ("f" + std::to_string(i));
            const fs::path link = folder / ("l" + std::to_string(i));
            fs::remove(file);
            fs::remove(link);
            TempPrefix::writeHostFile(file, "mine");
            ::chmod(file.c_str(), 04555);
            fs::create_symlink(target, link);
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> swappers;
        for (int i = 1; i <= 4; ++i)
            swappers.emplace_back([&, i] {
                const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                const std::string a = "f" + std::to_string(i), b = "l" + std::to_string(i);
                for (int n = 0; n < 1000000 && !stop; ++n)
                    ::renameat2(fd, a.c_str(), fd, b.c_str(), RENAME_EXCHANGE);
                ::close(fd);
            });
        // Some steps may fail meanwhile (a name gone, a link where a file was): it runs to its end.
        EXPECT_GE(runKiv(prefix.path(), {"uninstall", "race", "--folders"}), 0);
        stop = true;
        for (auto& swapper : swappers)
            swapper.join();
        ASSERT_EQ(canaries.changes(), "") << "round " << round;
        for (int i = 1; i <= 4; ++i)
            for (const char* kind : {"f", "l"})
                removed +=
                    fs::exists(fs::symlink_status(folder / (kind + std::to_string(i)))) ? 0 : 1;
    }
    // The run did its work on the drive all the same: names went.
    EXPECT_GT(removed, 0);
    EXPECT_EQ(canaries.changes(), "");
}

} // namespace
