// A whole-drive Save walk killed (SIGKILL) at random moments, again and again, in a real child
// process: no folder ever holds a partial snapshot or anything but its files and a whole
// snapshot (whatever a kill leaves under a temporary name is a whole new snapshot too), and the
// next walk that completes leaves no temporary anywhere.

#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/killed_walk.h"
#include "tests/snapshot/snapshot_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;

constexpr int Branching = 5;
constexpr int Depth = 3;           // 1 + 5 + 25 + 125 = 156 folders
constexpr int FilesPerFolder = 30; // 4,680 files
constexpr int Kills = 16;

class TreeWalkKillTest : public ::testing::Test {
protected:
    struct Folder {
        fs::path host;
        Names files;      // in listing order
        std::string old;  // the old snapshot's bytes
        std::string now;  // the bytes a Save walk writes
        std::string mode; // the old snapshot's stored attributes
    };

    void SetUp() override { build(d, 0); }

    void build(const fs::path& folder, int depth) {
        Folder f{folder, {}, {}, {}, folders.size() % 7 == 3 ? "0x7" : "0x6"};
        for (int i = 0; i < FilesPerFolder; ++i) {
            f.files.push_back("file" + std::to_string(100 + i) + ".txt");
            TempPrefix::writeHostFile(folder / f.files.back(), "");
        }
        f.old = records({"gone-" + std::to_string(folders.size()), "old"}, 100);
        f.now = records(f.files, 100);
        folders.push_back(f);
        if (depth == Depth) return;
        for (int c = 0; c < Branching; ++c) {
            fs::create_directory(folder / ("sub" + std::to_string(c)));
            build(folder / ("sub" + std::to_string(c)), depth + 1);
        }
    }

    // Every folder back to its old snapshot; temporaries a kill left stay where they are.
    void restoreOldSnapshots() {
        for (const Folder& f : folders) {
            const fs::path snapshot = f.host / "kiv.dat";
            std::error_code ec;
            fs::permissions(snapshot, fs::perms::owner_all, ec);
            fs::remove(snapshot, ec);
            TempPrefix::writeHostFile(snapshot, f.old);
            storeAttributes(snapshot, f.mode);
        }
    }

    // A Save walk of d: in a child process, which kills itself (SIGKILL) delay after the walk
    // has visited afterFolders folders, unless the walk ends first (also with no kill at all).
    // The moment is taken inside the walk, so a busy machine cannot make it miss the walk, and
    // while the snapshots of the folders visited last are still being written. Answers whether
    // the walk ran to its end.
    bool walkInChild(int afterFolders = -1, std::chrono::microseconds delay = {}) {
        return saveWalkInChild(prefix.path(), "c:\\windows\\", afterFolders, delay);
    }

    // What each folder holds: its files, kiv.dat old or new and whole, and (only after a kill)
    // temporaries that each hold the whole new snapshot. Answers the number of temporaries.
    int expectNothingPartial(bool temporariesAllowed) {
        int temporaries = 0;
        for (const Folder& f : folders) {
            SCOPED_TRACE(f.host.string());
            Names expected = f.files;
            expected.push_back("kiv.dat");
            std::sort(expected.begin(), expected.end());
            Names found;
            for (const auto& entry : fs::directory_iterator(f.host)) {
                const std::string name = entry.path().filename().string();
                if (!name.starts_with(".kiv~tmp.")) {
                    if (!entry.is_directory()) found.push_back(name);
                    continue;
                }
                ++temporaries;
                EXPECT_TRUE(temporariesAllowed) << name;
                EXPECT_EQ(hostFile(entry.path()), f.now) << name << " is not a whole snapshot";
                EXPECT_EQ(storedAttributes(entry.path()), "0x6") << name;
            }
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected);
            const auto snapshot = hostFile(f.host / "kiv.dat");
            const bool old = snapshot == f.old && storedAttributes(f.host / "kiv.dat") == f.mode;
            const bool now = snapshot == f.now && storedAttributes(f.host / "kiv.dat") == "0x6";
            EXPECT_TRUE(old || now) << "a partial snapshot";
        }
        return temporaries;
    }

    TempPrefix prefix;
    fs::path d = prefix.addDrive('d');
    std::vector<Folder> folders;
};

TEST_F(TreeWalkKillTest, KilledAtRandomMomentsLeavesOnlyWholeSnapshotsAndNoLitter) {
    restoreOldSnapshots();
    ASSERT_TRUE(walkInChild());
    expectNothingPartial(false);
    for (const Folder& f : folders)
        ASSERT_EQ(hostFile(f.host / "kiv.dat"), f.now);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> folder(1, static_cast<int>(folders.size()) - 1);
    std::uniform_int_distribution<long> delay(0, 300);
    int killedMidWalk = 0;
    int temporaries = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE(::testing::Message() << "kill " << kill);
        restoreOldSnapshots();
        if (!walkInChild(folder(random), std::chrono::microseconds(delay(random)))) ++killedMidWalk;
        temporaries += expectNothingPartial(true);
    }
    EXPECT_GT(killedMidWalk, Kills / 2) << "the kills should land inside the walk";

    // The next walk that completes removes whatever the killed ones left.
    ASSERT_TRUE(walkInChild());
    expectNothingPartial(false);
    for (const Folder& f : folders)
        EXPECT_EQ(hostFile(f.host / "kiv.dat"), f.now) << f.host;
    RecordProperty("temporaries_left_by_kills", temporaries);
}

} // namespace
