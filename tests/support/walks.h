#pragma once
// Walks as the tests run them: WalkTree under a claim of the test's slot, taken for the walk
// alone (Refused while another walk holds it), with a sink made of callbacks.

#include "kiv/snapshot/tree_walk.h"

#include <functional>
#include <string_view>
#include <utility>

namespace kiv::testing {

class Sink : public snapshot::WalkSink {
public:
    using OnFolder = std::function<bool(snapshot::FolderReport&)>;
    using OnBetween = std::function<bool(std::string_view lastFolder)>;
    // Without callbacks the walk goes on to its end; settle asks every snapshot so far to be
    // on disk when onBetween runs.
    explicit Sink(OnFolder onFolder = {}, OnBetween onBetween = {}, bool settle = false)
        : onFolder_(std::move(onFolder)), onBetween_(std::move(onBetween)), settle_(settle) {}

    bool folder(snapshot::FolderReport& report) override { return !onFolder_ || onFolder_(report); }
    bool between(std::string_view lastFolder) override {
        return !onBetween_ || onBetween_(lastFolder);
    }
    bool settleBetween() const override { return settle_; }

private:
    OnFolder onFolder_;
    OnBetween onBetween_;
    bool settle_;
};

inline snapshot::WalkRequest walkRequest(std::string_view windowsDirectory, std::string_view root,
                                         snapshot::WalkMode mode) {
    return {
        .root = std::string(root), .mode = mode, .windowsDirectory = std::string(windowsDirectory)};
}

inline snapshot::WalkOutcome walk(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                                  const snapshot::WalkRequest& request, snapshot::WalkSink& sink) {
    const snapshot::WalkClaim claim(slot);
    return snapshot::WalkTree(fs, claim, request, sink);
}

inline snapshot::WalkOutcome walk(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                                  std::string_view windowsDirectory, std::string_view root,
                                  snapshot::WalkMode mode, Sink sink = Sink()) {
    return walk(fs, slot, walkRequest(windowsDirectory, root, mode), sink);
}

// The walk of a window: after every folder, with every snapshot so far on disk, inYield runs.
inline snapshot::WalkOutcome walkYielding(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                                          std::string_view windowsDirectory, std::string_view root,
                                          snapshot::WalkMode mode, std::function<void()> inYield) {
    return walk(fs, slot, windowsDirectory, root, mode,
                Sink(
                    {},
                    [inYield = std::move(inYield)](std::string_view) {
                        if (inYield) inYield();
                        return true;
                    },
                    true));
}

} // namespace kiv::testing
