// The saved-folders index is written into a file the walk has just made and put at its name when
// the walk ends: hard links and links planted at the name while the walk runs are replaced, never
// written through; a walk killed midway leaves the old index or the whole new one; a walk stopped
// midway leaves the index of the folders it went through.

#include "kiv/snapshot/tree_walk.h"
#include "platform/dosfs/host.h"
#include "tests/snapshot/killed_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/canary.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

class FolderIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 1 + 6 + 36 = 43 folders, each with a file, visited in listing order.
        order.push_back("D:\\");
        TempPrefix::writeHostFile(d / "f.txt", "");
        for (int a = 0; a < 6; ++a) {
            const std::string first = "A" + std::to_string(a);
            order.push_back("D:\\" + first + "\\");
            TempPrefix::writeHostFile(d / first / "f.txt", "");
            for (int b = 0; b < 6; ++b) {
                const std::string second = "B" + std::to_string(b);
                order.push_back("D:\\" + first + "\\" + second + "\\");
                TempPrefix::writeHostFile(d / first / second / "f.txt", "");
            }
        }
        whole = records(order, 128);
    }

    // Until stop, plants a hard link or a link to target at the index's name, made as linked and
    // renamed over it or exchanged with it (what it held then goes to spare); how many it planted.
    long plantLinks(const fs::path& target, const fs::path& linked, const fs::path& spare,
                    const std::atomic<bool>& stop) const {
        long planted = 0;
        std::error_code ec;
        for (long i = 0; i < 200000 && !stop; ++i) {
            fs::remove(linked, ec);
            if (i % 3 == 2) {
                if (::symlink(target.c_str(), linked.c_str()) != 0) continue;
            } else if (::link(target.c_str(), linked.c_str()) != 0) {
                continue;
            }
            if (i % 2 == 0) {
                if (::rename(linked.c_str(), index.c_str()) == 0) ++planted;
            } else {
                // Swapped with whatever stands there; the name then holds the link.
                if (::renameat2(AT_FDCWD, linked.c_str(), AT_FDCWD, index.c_str(),
                                RENAME_EXCHANGE) == 0) {
                    ++planted;
                    fs::rename(linked, spare, ec);
                }
            }
        }
        return planted;
    }

    static Names temporaries(const fs::path& folder) {
        Names found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".kiv~tmp."))
                found.push_back(entry.path().filename().string());
        return found;
    }

    TempPrefix prefix;
    fs::path c = prefix.driveC();
    fs::path d = prefix.addDrive('d');
    fs::path index = c / "kiv-folders.dat";
    Canaries outside{prefix.path().parent_path() / (prefix.path().filename().string() + "-out")};
    Names order;       // the folders of d: in visiting order
    std::string whole; // the index a completed walk of d: writes
};

// A racing thread plants hard links (and links) to a file outside the drives at the index's name,
// by rename and by exchange, again and again while the walk runs, and stops before the walk's
// last folder ends. The outside files stay byte for byte; the index is exactly the walk's.
TEST_F(FolderIndexTest, LinksPlantedAtTheNameWhileTheWalkRunsAreReplacedNeverWrittenThrough) {
    const fs::path target = outside.folder() / "a.txt";
    const fs::path linked = c / "planted";
    const fs::path spare = c / "spare";
    long planted = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const bool withOldIndex = round % 2 == 0;
        std::error_code ec;
        fs::remove(index, ec);
        if (withOldIndex) TempPrefix::writeHostFile(index, records({"C:\\OLD\\"}, 128));
        platform::dosfs::host::useNamedTemporaries(round >= 3);

        std::atomic<bool> stop{false};
        std::thread racer([&] { planted += plantLinks(target, linked, spare, stop); });
        WalkSlot walks;
        int visited = 0;
        const auto between = [&](std::string_view) {
            // Let the racer in between the folders; stop it before the last folder ends.
            std::this_thread::yield();
            if (++visited == static_cast<int>(order.size()) - 1) {
                stop = true;
                racer.join();
            }
            return true;
        };
        const WalkOutcome outcome = kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\",
                                                       WalkMode::Save, Sink({}, between));
        if (racer.joinable()) {
            stop = true;
            racer.join();
        }
        platform::dosfs::host::useNamedTemporaries(false);
        EXPECT_TRUE(outcome.clean()) << outcome;
        EXPECT_FALSE(fs::is_symlink(index));
        EXPECT_EQ(TempPrefix::readHostFile(index), whole);
        EXPECT_EQ(fs::hard_link_count(index), 1u);
        EXPECT_EQ(outside.changes(), "");
        EXPECT_EQ(temporaries(c), Names{});
        fs::remove(spare, ec);
        fs::remove(linked, ec);
    }
    EXPECT_GT(planted, 0) << "the racer never planted a link";
    RecordProperty("links_planted", static_cast<int>(planted));
}

// A Save walk of d: in a child process, killed (SIGKILL) a moment after it has visited some
// folders, again and again: the index is always the old one or the whole new one, never cut
// short. The first walk that completes afterwards leaves no temporary behind.
TEST_F(FolderIndexTest, AWalkKilledMidwayLeavesTheOldIndexOrTheWholeNewOne) {
    const std::string old = records({"C:\\OLD\\", "C:\\OLD\\ER\\"}, 128);
    const auto walkInChild = [&](int afterFolders, std::chrono::microseconds delay, bool named) {
        return saveWalkInChild(prefix.path(), WinDir, afterFolders, delay,
                               [named] { platform::dosfs::host::useNamedTemporaries(named); });
    };

    std::mt19937 random(20270102);
    std::uniform_int_distribution<int> folder(1, static_cast<int>(order.size()));
    std::uniform_int_distribution<long> delay(0, 400);
    int killed = 0;
    int keptOld = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const bool withOldIndex = round % 4 != 3;
        std::error_code ec;
        fs::remove(index, ec);
        if (withOldIndex) TempPrefix::writeHostFile(index, old);
        const bool completed =
            walkInChild(folder(random), std::chrono::microseconds(delay(random)), round % 2 == 1);
        if (!completed) ++killed;
        const std::string now = TempPrefix::readHostFile(index);
        // Without an old index the name was taken by an empty file at the start.
        const std::string before = withOldIndex ? old : std::string();
        EXPECT_TRUE(now == before || now == whole)
            << "an index of " << now.size() << " bytes, cut short";
        if (completed) {
            EXPECT_EQ(now, whole);
        }
        if (now == before) ++keptOld;
        EXPECT_EQ(outside.changes(), "");
    }
    EXPECT_GT(killed, 12) << "the kills should land inside the walk";
    EXPECT_GT(keptOld, 0);

    WalkSlot walks;
    const WalkOutcome outcome =
        kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\", WalkMode::Save);
    EXPECT_TRUE(outcome.clean()) << outcome;
    EXPECT_EQ(TempPrefix::readHostFile(index), whole);
    EXPECT_EQ(temporaries(c), Names{});
}

// Stopped after some folders (Ctrl-C on the command line), the walk leaves the index of the
// folders it went through, whose snapshots it wrote, in visiting order and whole.
TEST_F(FolderIndexTest, AStoppedWalkLeavesTheIndexOfTheFoldersItWentThrough) {
    TempPrefix::writeHostFile(index, records({"C:\\OLD\\"}, 128));
    for (const int stopAfter : {1, 2, 9, 42}) {
        SCOPED_TRACE(stopAfter);
        WalkSlot walks;
        int visited = 0;
        const WalkOutcome outcome =
            kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\", WalkMode::Save,
                               Sink({}, [&](std::string_view) { return ++visited < stopAfter; }));
        ASSERT_EQ(outcome.end, WalkEnd::Stopped);
        EXPECT_EQ(outcome.failures.size(), 0u);
        const Names through(order.begin(), order.begin() + stopAfter);
        EXPECT_EQ(TempPrefix::readHostFile(index), records(through, 128));
        EXPECT_EQ(temporaries(c), Names{});
    }
}

// An index that cannot be replaced (read-only, or a folder of that name) stays as it was, the
// walk saves every folder all the same, and its outcome tells why, once.
TEST_F(FolderIndexTest, AnIndexThatCannotBeReplacedStaysAndTheCallerIsTold) {
    struct Case {
        const char* what;
        std::function<void()> make;
        int error;
    };
    const std::string old = records({"C:\\OLD\\"}, 128);
    const Case cases[] = {
        {"read-only",
         [&] {
             TempPrefix::writeHostFile(index, old);
             storeAttributes(index, "0x1");
         },
         EACCES},
        {"a folder", [&] { fs::create_directory(index); }, EISDIR},
    };
    TempPrefix::writeHostFile(c / "windows" / "kiv-untouchable.dat", "");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.make();
        const auto before = Canaries::fingerprint(c);
        WalkSlot walks;
        const WalkOutcome outcome =
            kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\", WalkMode::Save);
        ASSERT_EQ(outcome.end, WalkEnd::Done);
        // Told once, for the first folder, and for no other step.
        ASSERT_EQ(outcome.failures.size(), 1u) << outcome;
        EXPECT_EQ(outcome.failures[0].folder, "D:\\");
        EXPECT_EQ(outcome.failures[0].step, WalkStep::WriteIndex);
        EXPECT_EQ(outcome.failures[0].error, k.error);
        EXPECT_EQ(Canaries::fingerprint(c), before);
        EXPECT_EQ(hostFile(d / "A5" / "B5" / "kiv.dat"), records({"f.txt"}, 100));
        std::error_code ec;
        fs::permissions(index, fs::perms::owner_all, ec);
        ::lremovexattr(index.c_str(), "user.DOSATTRIB");
        fs::remove_all(index);
    }
}

// A drive of more folders than the index gathers before it writes: the index is the same whole,
// also when the walk stops right at the edge of what was gathered; a record that cannot be written
// is told once and the records after it take its place, so the list stays unbroken.
TEST_F(FolderIndexTest, AnIndexOfManyFoldersIsWrittenWholeAndUnbroken) {
    const fs::path e = prefix.addDrive('e');
    Names many{"E:\\"};
    for (int a = 0; a < 24; ++a) {
        const std::string first = "A" + std::string(a < 10 ? "0" : "") + std::to_string(a);
        many.push_back("E:\\" + first + "\\");
        for (int b = 0; b < 24; ++b) {
            const std::string second = "B" + std::string(b < 10 ? "0" : "") + std::to_string(b);
            many.push_back("E:\\" + first + "\\" + second + "\\");
            fs::create_directories(e / first / second);
        }
    }
    for (const int stopAfter : {255, 256, 257, 512, 513, static_cast<int>(many.size())}) {
        SCOPED_TRACE(stopAfter);
        WalkSlot walks;
        int visited = 0;
        const WalkOutcome outcome =
            kiv::testing::walk(prefix.fs(), walks, WinDir, "E:\\", WalkMode::Save,
                               Sink({}, [&](std::string_view) { return ++visited < stopAfter; }));
        EXPECT_EQ(outcome.failures.size(), 0u) << outcome;
        EXPECT_EQ(TempPrefix::readHostFile(index),
                  records(Names(many.begin(), many.begin() + stopAfter), 128));
    }

    // A record refused in the second block is told at its folder and left out, and the records
    // after it follow the one before it.
    int writes = 0;
    prefix.fs().setFaultHook([&](platform::dosfs::Operation operation, const fs::path& path) {
        return operation == platform::dosfs::Operation::Write &&
               path.filename() == "kiv-folders.dat" && ++writes == 300;
    });
    WalkSlot walks;
    const WalkOutcome outcome =
        kiv::testing::walk(prefix.fs(), walks, WinDir, "E:\\", WalkMode::Save);
    prefix.fs().setFaultHook(nullptr);
    ASSERT_EQ(outcome.failures.size(), 1u) << outcome;
    EXPECT_EQ(outcome.failures[0].step, WalkStep::WriteIndex);
    EXPECT_EQ(outcome.failures[0].error, EIO);
    EXPECT_EQ(outcome.failures[0].folder, many[299]);
    Names kept = many;
    kept.erase(kept.begin() + 299);
    EXPECT_EQ(TempPrefix::readHostFile(index), records(kept, 128));
    EXPECT_EQ(temporaries(c), Names{});
}

} // namespace
