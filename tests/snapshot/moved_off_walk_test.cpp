// A folder that leaves the drives while a walk is under way gets nothing from the walk: no
// snapshot written, none removed, no empty one made, wherever it was moved.

#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/canary.h"
#include "tests/support/read_threads.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using namespace kiv::snapshot;
using namespace kiv::testing;

constexpr const char* WinDir = "c:\\windows\\";

using Prints = std::map<std::string, std::string>;
// The entries that differ between two fingerprints, one line each; empty when none does.
std::string differences(const Prints& before, const Prints& after) {
    std::string lines;
    for (const auto& [name, print] : before)
        if (const auto now = after.find(name); now == after.end() || now->second != print)
            lines +=
                name + ": " + print + " -> " + (now == after.end() ? "gone" : now->second) + "\n";
    for (const auto& [name, print] : after)
        if (!before.contains(name)) lines += name + ": new " + print + "\n";
    return lines;
}

class MovedOffWalk : public ::testing::Test {
protected:
    MovedOffWalk() : outside_(prefix_.path().parent_path() / "outside") {
        fs::create_directories(outside_);
        for (int i = 0; i < 300; ++i)
            TempPrefix::writeHostFile(big() / ("file" + std::to_string(i) + ".txt"), "");
        TempPrefix::writeHostFile(big() / "inner" / "deep.txt", "");
        TempPrefix::writeHostFile(c() / "other" / "stays.txt", "");
    }
    fs::path c() const { return prefix_.driveC(); }
    fs::path big() const { return c() / "big"; }
    fs::path away() const { return outside_ / "big"; }
    // Moves c:\big off the drives, once, from whichever thread asks first; a thread asking
    // meanwhile goes on only once it has moved (changes run on several threads).
    void moveAway() {
        const std::lock_guard lock(moving_);
        if (!moved_.exchange(true)) {
            ASSERT_EQ(std::rename(big().c_str(), away().c_str()), 0);
        }
    }
    // The fault hook that moves c:\big away at the walk's first change inside it, after the walk
    // has looked at the folder and right before it changes it.
    void moveAtFirstChangeInside() {
        prefix_.fs().setFaultHook([this](dosfs::Operation, const fs::path& host) {
            if (host.native().starts_with(big().native() + "/")) moveAway();
            return false;
        });
    }
    static void snapshotOf(const fs::path& folder) {
        TempPrefix::writeHostFile(folder / "kiv.dat", records({"old.txt"}, 100));
    }
    WalkOutcome walk(WalkMode mode, const std::function<void()>& inYield = {}) {
        return kiv::testing::walkYielding(prefix_.fs(), walks_, WinDir, "c:\\", mode, [inYield] {
            if (inYield) inYield();
        });
    }

    TempPrefix prefix_;
    fs::path outside_;
    WalkSlot walks_;
    std::mutex moving_;
    std::atomic<bool> moved_{false};
};

TEST_F(MovedOffWalk, EveryWalkChangesNothingInAFolderMovedOffAtItsChange) {
    Canaries canaries(outside_ / "canaries");
    struct Case {
        const char* walk;
        bool oldSnapshots;
        std::function<WalkOutcome()> run;
    };
    const Case cases[] = {
        {"save", false, [this] { return walk(WalkMode::Save); }},
        {"save over old snapshots", true, [this] { return walk(WalkMode::Save); }},
        {"delete", true, [this] { return walk(WalkMode::Delete); }},
        {"check, which makes empty snapshots", false,
         [this] {
             return kiv::testing::walk(prefix_.fs(), walks_, WinDir, "c:\\", WalkMode::Check);
         }},
    };
    for (const Case& one : cases) {
        moved_ = false;
        for (const fs::path& folder : {big(), big() / "inner", c() / "other"}) {
            fs::remove(folder / "kiv.dat");
            if (one.oldSnapshots) snapshotOf(folder);
        }
        const auto before = Canaries::fingerprint(big());
        moveAtFirstChangeInside();
        const WalkOutcome outcome = one.run();
        prefix_.fs().setFaultHook({});
        ASSERT_TRUE(moved_) << one.walk;
        // Refused, and said so: the walk tells the folder and why.
        EXPECT_EQ(outcome.end, WalkEnd::Done) << one.walk;
        ASSERT_FALSE(outcome.failures.empty()) << one.walk;
        EXPECT_EQ(outcome.failures.front().error, EROFS) << outcome;
        EXPECT_TRUE(outcome.failures.front().folder.starts_with("c:\\big\\")) << outcome;
        EXPECT_EQ(differences(before, Canaries::fingerprint(away())), "") << one.walk;
        // The walk went on: the folder that stayed got its change.
        EXPECT_EQ(fs::exists(c() / "other" / "kiv.dat"), std::string(one.walk) != "delete")
            << one.walk;
        EXPECT_EQ(canaries.changes(), "") << one.walk;
        fs::rename(away(), big());
    }
}

TEST_F(MovedOffWalk, AFolderMovedOffAfterTheWalkBeganGetsNoSnapshot) {
    // Folders before it in the walk's order, so that it is moved before its turn comes.
    for (int i = 0; i < 30; ++i)
        TempPrefix::writeHostFile(c() / ("a" + std::to_string(100 + i)) / "f.txt", "");
    const auto before = Canaries::fingerprint(big());
    EXPECT_EQ(walk(WalkMode::Save, [this] { moveAway(); }), WalkEnd::Done);
    ASSERT_TRUE(moved_);
    EXPECT_EQ(differences(before, Canaries::fingerprint(away())), "");
    EXPECT_TRUE(fs::exists(c() / "a129" / "kiv.dat"));
    EXPECT_TRUE(fs::exists(c() / "other" / "kiv.dat"));
}

// A folder its parent listed, swapped for a link before its own turn, is not entered through the
// link: neither a folder on another drive nor one off the drives gets anything, and the walk
// tells why it could not read the folder.
TEST_F(MovedOffWalk, AFolderSwappedForALinkBeforeItsTurnIsNotEntered) {
    const ReadThreads one(1); // its turn comes after the yield that swaps it
    Canaries canaries(outside_ / "canaries");
    const fs::path d = prefix_.addDrive('d');
    TempPrefix::writeHostFile(d / "there" / "f.txt", "");
    TempPrefix::writeHostFile(d / "there" / "kiv.dat", "");
    for (const fs::path& target : {d / "there", canaries.folder()}) {
        fs::remove_all(c() / "a");
        TempPrefix::writeHostFile(c() / "a" / "x.txt", "");
        TempPrefix::writeHostFile(c() / "a" / "sub" / "f.txt", "");
        const auto before = Canaries::fingerprint(target);
        bool swapped = false;
        const WalkOutcome outcome = walk(WalkMode::Save, [&] {
            // Right after c:\a is visited (its snapshot is on disk), before c:\a\sub is read.
            if (swapped || !fs::exists(c() / "a" / "kiv.dat")) return;
            fs::remove_all(c() / "a" / "sub");
            fs::create_directory_symlink(target, c() / "a" / "sub");
            swapped = true;
        });
        ASSERT_TRUE(swapped) << target;
        EXPECT_EQ(outcome.end, WalkEnd::Done) << outcome;
        ASSERT_EQ(outcome.failures.size(), 1u) << outcome;
        EXPECT_EQ(outcome.failures.front().folder, "c:\\a\\sub\\");
        EXPECT_EQ(outcome.failures.front().step, WalkStep::ReadFolder);
        EXPECT_TRUE(outcome.failures.front().error == ENOTDIR ||
                    outcome.failures.front().error == ELOOP)
            << outcome;
        EXPECT_EQ(differences(before, Canaries::fingerprint(target)), "") << target;
        EXPECT_TRUE(fs::exists(c() / "other" / "kiv.dat")) << "the walk went on";
    }
    EXPECT_EQ(canaries.changes(), "");
}

} // namespace
