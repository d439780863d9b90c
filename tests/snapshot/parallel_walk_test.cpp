// The walks read folders on several threads; what they visit, in which order, and every byte they
// leave must be what a walk on one thread gives. Each case builds the same tree three times, runs
// the same walks on one thread, on two and on eight, and compares everything: the visits as the
// callbacks saw them, and every file of the drive and of drive c: with its attributes.

#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/canary.h"
#include "tests/support/read_threads.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

// A tree of many shapes: wide and narrow folders, empty ones, a folder of 3,000 files, a chain
// of 120 levels with a sibling at every level, hidden, system, read-only folders and links that
// no walk enters, kiv.dat in other spellings and as a folder, names that are no UTF-8, and an
// untouchable subtree.
void build(TempPrefix& prefix) {
    const fs::path d = prefix.addDrive('d');
    unsigned seed = 7;
    auto next = [&seed](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    std::vector<fs::path> folders{d};
    for (int i = 0; i < 300; ++i) {
        const fs::path parent = folders[next(static_cast<unsigned>(folders.size()))];
        folders.push_back(parent / ("F" + std::to_string(i)));
        fs::create_directories(folders.back());
    }
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (unsigned f = next(12); f > 0; --f)
            TempPrefix::writeHostFile(folders[i] / ("file" + std::to_string(f) + ".txt"));
    for (int f = 0; f < 3000; ++f)
        TempPrefix::writeHostFile(folders[5] / ("wide" + std::to_string(f)));
    fs::path chain = folders[9];
    for (int level = 0; level < 120; ++level) {
        TempPrefix::writeHostFile(chain / "side" / "s.txt");
        chain /= "c";
        TempPrefix::writeHostFile(chain / "c.txt");
    }
    fs::create_directories(folders[3] / ".hidden" / "in");
    TempPrefix::writeHostFile(folders[3] / ".hidden" / "in" / "h.txt");
    fs::create_directories(folders[4] / "system");
    storeAttributes(folders[4] / "system", "0x4");
    fs::create_directories(folders[6] / "readonly");
    TempPrefix::writeHostFile(folders[6] / "readonly" / "r.txt");
    ::chmod((folders[6] / "readonly").c_str(), 0555);
    fs::create_directory_symlink(folders[1], folders[7] / "link");
    TempPrefix::writeHostFile(folders[8] / "KIV.DAT", "not a snapshot");
    fs::create_directories(folders[10] / "kiv.dat");
    TempPrefix::writeHostFile(folders[11] / "caf\xE9.txt");
    fs::create_directories(folders[11] / "\xD0\x94\xD0\xBE\xD0\xBC");
    TempPrefix::writeHostFile(folders[11] / "\xD0\x94\xD0\xBE\xD0\xBC" / "x");
    std::string untouchable = "d:\\" + folders[12].lexically_relative(d).string() + "\\";
    std::replace(untouchable.begin(), untouchable.end(), '/', '\\');
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                              records({untouchable}, 128));
}

// Every file of drives c: and d:: its bytes (kiv.dat, the indexes) or only its presence, and its
// stored attributes.
std::map<std::string, std::string> disk(TempPrefix& prefix) {
    std::map<std::string, std::string> files;
    for (const auto& root : {prefix.driveC(), prefix.path() / "drive_d"}) {
        for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
            const fs::path& path = it->path();
            std::string what = it->is_symlink() ? "link" : it->is_directory() ? "folder" : "file";
            const std::string name = path.filename().string();
            if (it->is_regular_file() && !it->is_symlink() &&
                (name.ends_with(".dat") || name.ends_with(".DAT")))
                what += ":" + TempPrefix::readHostFile(path);
            if (!it->is_symlink()) what += " " + storedAttributes(path);
            files[path.lexically_relative(prefix.path()).string()] = what;
            if (it->is_symlink()) it.disable_recursion_pending();
        }
    }
    return files;
}

// What one run saw and left.
struct WalkRun {
    std::vector<std::string> seen; // every callback, in order
    std::map<std::string, std::string> disk;
};

// Builds the tree, runs the steps on that many threads, and tells what it saw and left.
WalkRun runWith(unsigned threads,
                const std::function<void(TempPrefix&, std::vector<std::string>&)>& steps) {
    const ReadThreads chosen(threads);
    TempPrefix prefix;
    build(prefix);
    WalkRun run;
    steps(prefix, run.seen);
    run.disk = disk(prefix);
    return run;
}

// The first place where two runs differ, or nothing: whole files of records would drown it.
std::string firstDifference(const WalkRun& one, const WalkRun& many) {
    for (std::size_t i = 0; i < std::max(one.seen.size(), many.seen.size()); ++i) {
        const std::string a = i < one.seen.size() ? one.seen[i] : "(none)";
        const std::string b = i < many.seen.size() ? many.seen[i] : "(none)";
        if (a != b) return "seen #" + std::to_string(i) + ": " + a + " | " + b;
    }
    for (auto a = one.disk.begin(), b = many.disk.begin();
         a != one.disk.end() || b != many.disk.end();) {
        if (a == one.disk.end() || (b != many.disk.end() && b->first < a->first))
            return "only with many threads: " + b->first;
        if (b == many.disk.end() || a->first < b->first) return "only with one thread: " + a->first;
        if (a->second != b->second) return "differs: " + a->first;
        ++a;
        ++b;
    }
    return "";
}

void expectSameRuns(const std::function<void(TempPrefix&, std::vector<std::string>&)>& steps) {
    const WalkRun one = runWith(1, steps);
    // With two readers the walk's thread reads much itself (folders a reader took and has not
    // come to yet, the next queued one while it waits); eight read far ahead of it.
    for (const unsigned threads : {2u, 8u}) {
        const WalkRun many = runWith(threads, steps);
        EXPECT_EQ(firstDifference(one, many), "") << threads << " threads";
    }
    EXPECT_GT(one.seen.size(), 300u) << "the walks reached the tree";
}

WalkOutcome save(TempPrefix& prefix, WalkSlot& slot, std::string_view root,
                 std::vector<std::string>& seen,
                 const std::function<bool(std::string_view)>& keepGoing = {}) {
    return walk(prefix.fs(), slot, WinDir, root, WalkMode::Save,
                Sink(
                    [&seen](FolderReport& report) {
                        seen.push_back("saved " + report.folder + " " +
                                       std::to_string(report.saved.size()));
                        return true;
                    },
                    keepGoing));
}

void check(TempPrefix& prefix, WalkSlot& slot, std::vector<std::string>& seen,
           const std::function<bool()>& yield = {}) {
    walk(prefix.fs(), slot, WinDir, "d:\\", WalkMode::Check,
         Sink(
             [&seen](FolderReport& report) {
                 std::string line = "checked " + report.folder;
                 for (const auto& name : report.newFiles)
                     line += " +" + name;
                 for (const auto& name : report.deletedFiles)
                     line += " -" + name;
                 seen.push_back(line);
                 return true;
             },
             [&yield](std::string_view) { return !yield || yield(); }));
}

TEST(ParallelWalk, SaveChangesCheckAndDeleteGiveWhatOneThreadGives) {
    expectSameRuns([](TempPrefix& prefix, std::vector<std::string>& seen) {
        WalkSlot slot;
        // Unsaved first: every file is new and every folder gets an empty kiv.dat.
        check(prefix, slot, seen);
        ASSERT_EQ(save(prefix, slot, "d:\\", seen), WalkEnd::Done);
        const fs::path d = prefix.path() / "drive_d";
        for (auto it = fs::recursive_directory_iterator(d); it != fs::end(it); ++it) {
            if (it->is_symlink()) it.disable_recursion_pending();
            if (it->path().filename() == "file3.txt") fs::remove(it->path());
            if (it->path().filename() == "file5.txt")
                TempPrefix::writeHostFile(it->path().parent_path() / "NEW.txt");
        }
        check(prefix, slot, seen);
        ASSERT_EQ(kiv::testing::walk(prefix.fs(), slot, WinDir, "d:\\", WalkMode::Delete),
                  WalkEnd::Done);
        check(prefix, slot, seen);
    });
}

// Whatever was read ahead, a change of the untouchable list after some folders counts from the
// next one on, and a walk ended midway has written exactly the folders it visited.
TEST(ParallelWalk, ChangesDuringTheWalkAndAStopMidwayActAtTheSameFolder) {
    expectSameRuns([](TempPrefix& prefix, std::vector<std::string>& seen) {
        WalkSlot slot;
        const fs::path untouchableFile = prefix.driveC() / "windows" / "kiv-untouchable.dat";
        int folders = 0;
        EXPECT_EQ(save(prefix, slot, "d:\\", seen,
                       [&](std::string_view) {
                           if (++folders == 20)
                               TempPrefix::writeHostFile(untouchableFile,
                                                         records({"d:\\f0\\", "d:\\f1\\"}, 128));
                           return folders < 250;
                       }),
                  WalkEnd::Stopped);
        folders = 0;
        check(prefix, slot, seen, [&] {
            if (++folders == 40) fs::remove(untouchableFile);
            return true;
        });
    });
}

// Short of descriptors, the walk reads ahead less and on fewer threads: no folder is taken for
// unreadable and no snapshot goes unwritten for want of one. In a child process, whose limit is
// set low.
TEST(ParallelWalk, FewDescriptorsGiveWhatOneThreadGives) {
    auto steps = [](TempPrefix& prefix, std::vector<std::string>& seen) {
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit low{320, 320};
            ::setrlimit(RLIMIT_NOFILE, &low);
            WalkSlot slot;
            std::vector<std::string> none;
            const bool done = save(prefix, slot, "d:\\", none) == WalkEnd::Done;
            ::_exit(done ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(status, 0);
        WalkSlot slot;
        check(prefix, slot, seen);
    };
    expectSameRuns(steps);
}

// Links leading off the drives, one of them swapped in for a folder between two walks, and every
// walk on eight threads: nothing outside the drives changes.
TEST(ParallelWalk, LinksOffTheDrivesLeaveWhatTheyLeadToAlone) {
    const ReadThreads chosen(8);
    TempPrefix prefix;
    build(prefix);
    Canaries outside(prefix.path().parent_path() / (prefix.path().filename().string() + "-out"));
    const fs::path d = prefix.path() / "drive_d";
    fs::create_directory_symlink(outside.folder(), d / "F0" / "away");
    TempPrefix::writeHostFile(d / "entered" / "sub" / "e.txt");
    WalkSlot slot;
    std::vector<std::string> seen;
    check(prefix, slot, seen);
    ASSERT_EQ(save(prefix, slot, "d:\\", seen), WalkEnd::Done);
    // A folder the walks entered is now a link off the drives.
    fs::rename(d / "entered", d / "gone");
    fs::create_directory_symlink(outside.folder(), d / "entered");
    check(prefix, slot, seen);
    ASSERT_EQ(save(prefix, slot, "d:\\", seen), WalkEnd::Done);
    ASSERT_EQ(kiv::testing::walk(prefix.fs(), slot, WinDir, "d:\\", WalkMode::Delete),
              WalkEnd::Done);
    EXPECT_EQ(outside.changes(), "");
    fs::remove_all(outside.folder());
}

// Adds a file of that name to every folder of drive d:, links not followed.
void addEverywhere(TempPrefix& prefix, const std::string& name) {
    const fs::path d = prefix.path() / "drive_d";
    std::vector<fs::path> folders{d};
    // Gathered first: a folder that changes while it is iterated may be iterated differently.
    for (auto it = fs::recursive_directory_iterator(d); it != fs::end(it); ++it) {
        if (it->is_symlink()) it.disable_recursion_pending();
        if (it->is_directory() && !it->is_symlink()) folders.push_back(it->path());
    }
    for (const auto& folder : folders)
        TempPrefix::writeHostFile(folder / name);
}

// Asked to settle, a walk on many threads has written each visited folder's snapshot by the time
// its yield runs, as a walk on one thread has.
TEST(ParallelWalk, ASettledYieldFindsTheSnapshotsOfEveryVisitedFolderWritten) {
    const ReadThreads chosen(8);
    TempPrefix prefix;
    build(prefix);
    WalkSlot slot;
    ASSERT_EQ(kiv::testing::walk(prefix.fs(), slot, WinDir, "d:\\", WalkMode::Save), WalkEnd::Done);
    // Saved again with one file more everywhere: each yield must find its folder's new snapshot.
    addEverywhere(prefix, "later.txt");
    int yields = 0;
    std::vector<std::string> unwritten;
    const auto inYield = [&](std::string_view folder) {
        ++yields;
        const auto host = prefix.fs().resolve(std::string(folder) + "kiv.dat");
        // A folder named kiv.dat is never replaced.
        if (host && fs::is_directory(*host)) return true;
        const auto bytes = host ? hostFile(*host) : std::nullopt;
        if (!bytes || bytes->find("later.txt") == std::string::npos) unwritten.emplace_back(folder);
        return true;
    };
    ASSERT_EQ(walk(prefix.fs(), slot, WinDir, "d:\\", WalkMode::Save, Sink({}, inYield, true)),
              WalkEnd::Done);
    EXPECT_GT(yields, 300);
    EXPECT_EQ(unwritten, std::vector<std::string>{});
}

// A pause taken from another thread, as a window takes one for every click, finds the walk
// between two folders with the snapshot of every folder it visited written, and the index naming
// exactly those folders.
TEST(ParallelWalk, APauseFindsEveryVisitedFoldersSnapshotWritten) {
    const ReadThreads chosen(8);
    TempPrefix prefix;
    build(prefix);
    addEverywhere(prefix, "new.txt");
    WalkSlot slot;
    const WalkClaim claim(slot);
    slot.setWalkingElsewhere(true);
    std::atomic<bool> ended = false;
    std::thread walk([&] {
        Sink sink;
        EXPECT_EQ(WalkTree(prefix.fs(), claim, walkRequest(WinDir, "d:\\", WalkMode::Save), sink),
                  WalkEnd::Done);
        slot.setWalkingElsewhere(false);
        ended = true;
    });
    int pauses = 0;
    std::vector<std::string> unwritten;
    while (!ended) {
        // Clicks come one at a time: the walk goes on in between.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const WalkPause pause(slot);
        ++pauses;
        const auto index =
            decoded(TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat"), 128);
        for (auto folder : index) {
            // A name the code page cannot hold is stored after the byte 0x81, as its own bytes.
            if (folder.starts_with('\x81')) folder.erase(0, 1);
            const auto host = prefix.fs().resolve(folder + "kiv.dat");
            if (host && fs::is_directory(*host)) continue;
            const auto bytes = host ? hostFile(*host) : std::nullopt;
            if (!bytes || bytes->find("new.txt") == std::string::npos) unwritten.push_back(folder);
        }
    }
    walk.join();
    EXPECT_GT(pauses, 1);
    EXPECT_EQ(unwritten, std::vector<std::string>{});
}

} // namespace

// The pool's readers start only when there is more than one folder to read: a walk of one folder,
// however many files it holds, runs on the walk's thread alone, and so does one of a folder that
// holds one large subfolder (the walk's next folder, which its own thread reads); one of many
// folders starts them.
TEST(ParallelWalk, ReadersStartOnlyForMoreThanOneFolder) {
    const ReadThreads chosen(8);
    const auto threadsNow = [] {
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{});
    };
    TempPrefix prefix;
    const fs::path one = prefix.addDrive('e');
    const fs::path below = prefix.addDrive('f') / "big";
    fs::create_directory(below);
    for (int f = 0; f < 2000; ++f) {
        TempPrefix::writeHostFile(one / ("file" + std::to_string(f)));
        TempPrefix::writeHostFile(below / ("file" + std::to_string(f)));
    }
    build(prefix);
    const auto before = threadsNow();
    for (const auto& [root, many] :
         {std::pair{"e:\\", false}, std::pair{"f:\\", false}, std::pair{"d:\\", true}}) {
        SCOPED_TRACE(root);
        WalkSlot slot;
        long most = 0;
        const auto inYield = [&](std::string_view) {
            most = std::max<long>(most, threadsNow());
            return true;
        };
        ASSERT_EQ(walk(prefix.fs(), slot, WinDir, root, WalkMode::Check, Sink({}, inYield)),
                  WalkEnd::Done);
        if (many)
            EXPECT_GT(most, before);
        else
            EXPECT_EQ(most, before);
    }
}

// Readers race each other for the completions handed on and for the folders queued, more so the
// more of them there are and the longer the walk: walked again and again on sixteen threads, the
// tree gives every time what one thread gives.
TEST(ParallelWalk, RepeatedWalksOnManyThreadsGiveWhatOneThreadGives) {
    const auto steps = [](TempPrefix& prefix, std::vector<std::string>& seen) {
        WalkSlot slot;
        for (int round = 0; round < 12; ++round) {
            ASSERT_EQ(save(prefix, slot, "d:\\", seen), WalkEnd::Done);
            check(prefix, slot, seen);
        }
    };
    const WalkRun one = runWith(1, steps);
    const WalkRun many = runWith(16, steps);
    EXPECT_EQ(firstDifference(one, many), "");
    EXPECT_GT(one.seen.size(), 12u * 600u) << "the walks reached the tree";
}
