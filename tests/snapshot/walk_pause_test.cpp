#include "kiv/snapshot/walk_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kiv::snapshot::WalkClaim;
using kiv::snapshot::WalkPause;
using kiv::snapshot::WalkSlot;

// A walk on a thread of its own: it counts folders, passing betweenFolders() after each, until
// told to end.
class ThreadWalk {
public:
    explicit ThreadWalk(WalkSlot& slot) : slot_(slot), claim_(slot) {
        slot_.setWalkingElsewhere(true);
        thread_ = std::thread([this] {
            while (!end_.load()) {
                // One folder: its first half, then its second; a pause never falls between.
                ++halves;
                ++halves;
                slot_.betweenFolders();
            }
            slot_.setWalkingElsewhere(false);
        });
    }
    ~ThreadWalk() { stop(); }
    ThreadWalk(const ThreadWalk&) = delete;
    ThreadWalk& operator=(const ThreadWalk&) = delete;

    void stop() {
        end_.store(true);
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<long> halves = 0;

private:
    WalkSlot& slot_;
    WalkClaim claim_;
    std::atomic<bool> end_ = false;
    std::thread thread_;
};

TEST(WalkPause, HoldsAWalkOnAnotherThreadBetweenTwoFoldersUntilReleased) {
    WalkSlot slot;
    ThreadWalk walk(slot);
    ASSERT_TRUE(slot.busy());
    for (int round = 0; round < 50; ++round) {
        const WalkPause pause(slot);
        const long parkedAt = walk.halves.load();
        EXPECT_EQ(parkedAt % 2, 0);
        {
            const WalkPause nested(slot); // a command inside a command: parked already
            std::this_thread::yield();
        }
        std::this_thread::yield();
        EXPECT_EQ(walk.halves.load(), parkedAt);
    }
    // Released, the walk goes on.
    const long before = walk.halves.load();
    while (walk.halves.load() == before)
        std::this_thread::yield();
}

TEST(WalkPause, CostsNothingWithoutAWalkElsewhereAndEndsWhenTheWalkEnds) {
    WalkSlot slot;
    { const WalkPause idle(slot); } // no walk at all
    {
        const WalkClaim sameThread(slot); // a walk on this very thread never parks
        const WalkPause pause(slot);
    }
    ThreadWalk walk(slot);
    walk.stop();
    const WalkPause afterEnd(slot); // the walk's thread is gone: nothing to wait for
    EXPECT_TRUE(slot.busy());       // still claimed until the walk's owner lets go
}

TEST(WalkClaim, OneAtATimeFromAnyThread) {
    WalkSlot slot;
    std::atomic<int> held = 0;
    std::atomic<int> most = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const WalkClaim claim(slot);
                if (!claim.held()) continue;
                const int now = ++held;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --held;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(slot.busy());
}

} // namespace
