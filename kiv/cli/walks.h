#pragma once
// The walks as the command line runs them: each folder's report handed to the verb's output,
// the progress line moved on between two folders, and the walk stopped there on Ctrl-C.

#include "kiv/cli/progress.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/dosfs/filesystem.h"

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::cli {

using snapshot::WalkOutcome;

class VerbWalk : public snapshot::WalkSink {
public:
    // onFolder, when given, gets every visited folder's report; the walk stops at the next
    // folder once interrupted is set.
    VerbWalk(Progress& progress, const volatile std::sig_atomic_t& interrupted,
             std::function<void(snapshot::FolderReport&)> onFolder = {})
        : progress_(progress), interrupted_(interrupted), onFolder_(std::move(onFolder)) {}

    bool folder(snapshot::FolderReport& report) override;
    bool between(std::string_view lastFolder) override;

private:
    Progress& progress_;
    const volatile std::sig_atomic_t& interrupted_;
    std::function<void(snapshot::FolderReport&)> onFolder_;
};

} // namespace kiv::cli
