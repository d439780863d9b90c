#pragma once
// The walks as the benchmarks run them: WalkTree under a claim of their own, every report taken
// and dropped, and between two folders only what the benchmark measures there.

#include "kiv/snapshot/tree_walk.h"

#include <functional>
#include <string>
#include <string_view>

namespace kiv::bench {

class DroppingSink : public snapshot::WalkSink {
public:
    explicit DroppingSink(std::function<void()> between = {}) : between_(std::move(between)) {}
    bool folder(snapshot::FolderReport& /*report*/) override { return true; }
    bool between(std::string_view /*lastFolder*/) override {
        if (between_) between_();
        return true;
    }

private:
    std::function<void()> between_;
};

inline snapshot::WalkOutcome walkTree(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                                      std::string_view windowsDirectory, std::string_view root,
                                      snapshot::WalkMode mode, bool writeIndex = true,
                                      std::function<void()> between = {}) {
    const snapshot::WalkClaim claim(slot);
    DroppingSink sink(std::move(between));
    return snapshot::WalkTree(fs, claim,
                              {.root = std::string(root),
                               .mode = mode,
                               .windowsDirectory = std::string(windowsDirectory),
                               .writeIndex = writeIndex},
                              sink);
}

} // namespace kiv::bench
