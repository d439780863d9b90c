#pragma once
// A Save walk of d: run in a child process that kills itself (SIGKILL) a moment after the walk
// has visited afterFolders folders, for tests of what a killed walk leaves on disk.

#include "kiv/snapshot/tree_walk.h"
#include "platform/dosfs/filesystem.h"
#include "tests/support/walks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

namespace kiv::testing {

// Whether the walk ran to its end (it was not killed: afterFolders < 1 never kills it).
// inChild runs in the child before the walk.
inline bool saveWalkInChild(const std::filesystem::path& prefix, std::string_view windowsDirectory,
                            int afterFolders, std::chrono::microseconds delay,
                            const std::function<void()>& inChild = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (inChild) inChild();
        snapshot::WalkSlot walks;
        platform::dosfs::FileSystem fs(prefix);
        int visited = 0;
        walk(fs, walks, windowsDirectory, "D:\\", snapshot::WalkMode::Save,
             Sink({}, [&](std::string_view) {
                 if (++visited == afterFolders)
                     std::thread([delay] {
                         std::this_thread::sleep_for(delay);
                         ::kill(::getpid(), SIGKILL);
                     }).detach();
                 return true;
             }));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace kiv::testing
