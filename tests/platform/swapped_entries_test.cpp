// Every change is judged on the very entry it changes and on where its folder lies at that
// moment: names swapped for links, pipes or files of several names while a step runs, and open
// folders moved off the drives, never lead a change anywhere outside.

#include "platform/dosfs/filesystem.h"
#include "platform/dosfs/host.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;

// Uses lstat, so a link answers with its own mode and not its target's. The mask 07777 keeps the
// set-user, set-group and sticky bits beside the permissions; a name that cannot be looked at
// gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Exchanges each pair of names of folder, again and again, until told to stop or the bound is
// reached; counts the exchanges made.
class Swapper {
public:
    // Both names of a pair are looked up from one open descriptor. RENAME_EXCHANGE swaps them in a
    // single step, so neither name is ever missing in between, and a failed exchange is simply not
    // counted.
    Swapper(const fs::path& folder, std::vector<std::pair<std::string, std::string>> pairs)
        : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          thread_([this, pairs = std::move(pairs)] {
              for (int round = 0; round < 200000 && !stop_; ++round)
                  for (const auto& [a, b] : pairs)
                      if (::renameat2(folder_, a.c_str(), folder_, b.c_str(), RENAME_EXCHANGE) == 0)
                          ++swaps_;
          }) {}
    ~Swapper() { finish(); }
    // The order matters: the thread uses the descriptor until it is joined, so the folder is
    // closed only afterwards. A second call finds nothing to join and folder_ at -1, which lets a
    // test call this itself and the destructor call it again.
    int finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (folder_ >= 0) ::close(folder_);
        folder_ = -1;
        return swaps_;
    }

private:
    int folder_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    // Declared last because members are initialized in this order: the thread starts at once and
    // reads folder_, stop_ and swaps_, which must be ready by then.
    std::thread thread_;
};

// Gives each test a prefix and a path beside it that lies off the drives. outside_ is only a path
// at first: some tests fill it with canaries, others need it absent so that a folder can be
// renamed to it.
class SwappedEntries : public ::testing::Test {
protected:
    SwappedEntries() : outside_(prefix_.path().parent_path() / "outside") {}
    fs::path c() const { return prefix_.driveC(); }
    dosfs::FileSystem& files() { return prefix_.fs(); }

    TempPrefix prefix_;
    fs::path outside_;
};

TEST_F(SwappedEntries, AttributesNeverChangeWhatALinkSwappedInLeadsTo) {
    Canaries canaries(outside_);
    // The file the links lead to.
    const fs::path target = outside_ / "a.txt";
    const mode_t targetMode = modeOf(target);

    const fs::path folder = c() / "race";
    fs::create_directories(folder);
    std::vector<int> held; // the real files, to set them back between rounds
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 1; i <= 4; ++i) {
        const std::string file = "f" + std::to_string(i), link = "l" + std::to_string(i);
        TempPrefix::writeHostFile(folder / file, "file");
        // The descriptor stays with the real file whichever of the two names it bears after the
        // exchanges, so the resets between rounds never go through a link.
        held.push_back(::open((folder / file).c_str(), O_RDONLY | O_CLOEXEC));
        fs::create_symlink(target, folder / link);
        pairs.emplace_back(file, link);
    }
    // A single call may fail when it meets a link, so successes are only added up; the total shows
    // at the end that the calls did not just refuse everything.
    int done = 0;
    for (int round = 0; round < 40; ++round) {
        // Mode 04555 has no write bit, so each round starts from read-only files, and its set-user
        // bit shows later whether clearing read-only leaves the other bits alone.
        for (int fd : held) {
            ::fchmod(fd, 04555);
            ::fremovexattr(fd, "user.DOSATTRIB");
        }
        Swapper swapper(folder, pairs);
        for (int i = 1; i <= 4; ++i) {
            const std::string path = "c:\\race\\f" + std::to_string(i);
            // Clearing read-only, as an uninstall of the folder does, then storing bits.
            done += files().setAttributes(path, dosfs::attr::Normal) ? 1 : 0;
            done += files().setAttributes(path, dosfs::attr::Hidden) ? 1 : 0;
        }
        // The exchanges are stopped before the checks, so the canaries and the target's mode are
        // read when nothing is moving any more.
        swapper.finish();
        ASSERT_EQ(canaries.changes(), "") << "round " << round;
        ASSERT_EQ(modeOf(target), targetMode);
    }
    EXPECT_GT(done, 0);
    EXPECT_EQ(canaries.changes(), "");

    // Quiet again: clearing read-only adds the owner's write bit to the file itself, nothing else.
    for (int fd : held)
        ::fchmod(fd, 04555);
    // After an odd number of exchanges f1 is the link and l1 the file, so both names are tried and
    // the one that is a link is skipped.
    for (int i = 1; i <= 4; ++i) {
        for (const std::string& name : {"f" + std::to_string(i), "l" + std::to_string(i)}) {
            if (fs::is_symlink(folder / name)) continue;
            ASSERT_TRUE(files().setAttributes("c:\\race\\" + name, dosfs::attr::Normal));
            // 04555 with the owner's write bit 0200 added is 04755.
            EXPECT_EQ(modeOf(folder / name), 04755u);
        }
    }
    for (int fd : held)
        ::close(fd);
}

TEST_F(SwappedEntries, WritesAndCopiesNeverReachAFileOfSeveralNamesOrAPipeSwappedIn) {
    Canaries canaries(outside_);
    const fs::path folder = c() / "race";
    fs::create_directories(folder);
    int written = 0;
    // The exchanges of one round leave the four names on one another's entries, so each round
    // removes them and plants them afresh.
    for (int round = 0; round < 40; ++round) {
        // A file of the drive, a second name of a file outside, a pipe and a link off the drives.
        for (const char* name : {"a.dat", "h.dat", "p.dat", "l.dat"})
            fs::remove(folder / name);
        TempPrefix::writeHostFile(folder / "a.dat", "mine");
        ASSERT_EQ(::link((outside_ / "a.txt").c_str(), (folder / "h.dat").c_str()), 0);
        ASSERT_EQ(::mkfifo((folder / "p.dat").c_str(), 0644), 0);
        fs::create_symlink(outside_ / "setup.log", folder / "l.dat");
        // a.dat is in all three pairs, so the name used below may stand for the plain file, the
        // hard link, the pipe or the symbolic link at any step.
        Swapper swapper(folder, {{"a.dat", "h.dat"}, {"a.dat", "p.dat"}, {"a.dat", "l.dat"}});
        for (int step = 0; step < 10; ++step) {
            // The open may give nothing or a file for reading only, depending on what a.dat is at
            // that moment; neither is a failure of the test. Only a writable file is written to.
            if (auto file = files().openRandom("c:\\race\\a.dat"); file && file->writable())
                written += file->writeAt(0, "XX") ? 1 : 0;
            dosfs::Folder open = files().openFolder("c:\\race");
            if (auto file = open.openRandom("a.dat"); file && file->writable())
                written += file->writeAt(0, "YY") ? 1 : 0;
            files().setAttributes("c:\\race\\a.dat", dosfs::attr::Hidden);
            files().setAttributes("c:\\race\\a.dat", dosfs::attr::Normal);
            // Copied and replaced from a name that may be a pipe now: never waits for a writer.
            (void)files().copyFile("c:\\race\\a.dat", "c:\\race\\copy.dat");
            (void)files().replaceFile("c:\\race\\x.dat", "x", 0);
        }
        swapper.finish();
        ASSERT_EQ(canaries.changes(), "") << "round " << round;
    }
    // At least one write has to succeed, otherwise unchanged canaries would prove nothing about
    // writing.
    EXPECT_GT(written, 0);
    EXPECT_EQ(canaries.changes(), "");
}

TEST_F(SwappedEntries, AFileOfSeveralNamesIsNeverChangedInPlace) {
    Canaries canaries(outside_);
    const fs::path folder = c() / "linked";
    fs::create_directories(folder);
    // A hard link shares one inode with the file outside, so its contents, mode and extended
    // attributes are the same ones: a change made in place under the drive's name would show in
    // the canaries.
    ASSERT_EQ(::link((outside_ / "a.txt").c_str(), (folder / "a.txt").c_str()), 0);
    ASSERT_EQ(::link((outside_ / "ro.txt").c_str(), (folder / "ro.txt").c_str()), 0);
    ASSERT_EQ(::link((outside_ / "hidden.sys").c_str(), (folder / "hidden.sys").c_str()), 0);
    ASSERT_EQ(::link((outside_ / "setup.log").c_str(), (folder / "setup.log").c_str()), 0);
    // From here on plain fs is this object, yet fs:: still means std::filesystem, because a name
    // before :: is looked up among namespaces and types only.
    auto& fs = files();

    // Nothing to change is no change; anything else would change the file outside too.
    EXPECT_TRUE(fs.setAttributes("c:\\linked\\a.txt", dosfs::attr::Normal));
    EXPECT_FALSE(fs.setAttributes("c:\\linked\\a.txt", dosfs::attr::Hidden));
    EXPECT_EQ(dosfs::lastError(), EMLINK);
    EXPECT_FALSE(fs.setAttributes("c:\\linked\\ro.txt", dosfs::attr::Normal));
    EXPECT_FALSE(fs.setAttributes("c:\\linked\\hidden.sys", dosfs::attr::Normal));
    dosfs::Folder linked = fs.openFolder("c:\\linked");
    // Both lambdas are wrapped in std::function because the list needs a single element type. The
    // same file is opened by its whole path and through the open folder, and both must give it for
    // reading only.
    for (const auto& open : {std::function([&] { return fs.openRandom("c:\\linked\\a.txt"); }),
                             std::function([&] { return linked.openRandom("a.txt"); })}) {
        auto file = open();
        ASSERT_TRUE(file.has_value());
        EXPECT_FALSE(file->writable());
        EXPECT_FALSE(file->writeAt(0, "x"));
    }
    EXPECT_EQ(canaries.changes(), "");

    // A new file under the name, or the name gone: the file outside stays as it was.
    EXPECT_TRUE(fs.copyFile("c:\\autoexec.bat", "c:\\linked\\a.txt"));
    EXPECT_EQ(TempPrefix::readHostFile(folder / "a.txt"), "@echo off\r\n");
    EXPECT_TRUE(fs.replaceFile("c:\\linked\\setup.log", "new", dosfs::attr::Normal));
    EXPECT_EQ(TempPrefix::readHostFile(folder / "setup.log"), "new");
    // The first link to setup.log has been replaced by a new file, so a fresh one is made.
    // Deleting it takes away one name; the file outside keeps its own.
    ASSERT_EQ(::link((outside_ / "setup.log").c_str(), (folder / "again.log").c_str()), 0);
    EXPECT_TRUE(fs.deleteFile("c:\\linked\\again.log"));
    EXPECT_FALSE(fs::exists(folder / "again.log"));
    EXPECT_EQ(canaries.changes(), "");
}

TEST_F(SwappedEntries, ACopyNeverCarriesASetUserOrSetGroupBit) {
    const fs::path source = c() / "tool";
    TempPrefix::writeHostFile(source, "run me");
    ::chmod(source.c_str(), 06755);
    ASSERT_TRUE(files().copyFile("c:\\tool", "c:\\tool copy"));
    // 06755 less the set-user bit 04000 and the set-group bit 02000 leaves 0755.
    EXPECT_EQ(modeOf(c() / "tool copy"), 0755u);
    // A replaced file keeps the old one's permissions, not those bits either.
    ASSERT_TRUE(files().replaceFile("c:\\tool", "new", 0));
    EXPECT_EQ(modeOf(source), 0755u);
    EXPECT_EQ(TempPrefix::readHostFile(source), "new");
}

// Each change of an open folder, answering whether it claims success.
struct FolderChange {
    const char* what;
    // Works through the open folder and names relative to it, not through a drive path, so the
    // change follows the folder wherever it is renamed to.
    std::function<bool(dosfs::Folder&)> run;
    int offDrives = EROFS; // why it fails off the drives
};
// Built at the first call and shared by the tests that go through it. One of them leaves out an
// entry by comparing its what text, so that text is more than a label.
const std::vector<FolderChange>& folderChanges() {
    static const std::vector<FolderChange> all = {
        {"replace", [](dosfs::Folder& f) { return f.replaceFile("kiv.dat", "new", 0); }},
        {"replace new", [](dosfs::Folder& f) { return f.replaceFile("n.dat", "new", 0); }},
        {"overwrite",
         [](dosfs::Folder& f) {
             return f.replaceFile("kiv.dat", "new", 0,
                                  dosfs::replace::Overwrite | dosfs::replace::AsListed);
         }},
        {"delete", [](dosfs::Folder& f) { return f.deleteFile("setup.log"); }},
        {"delete as listed",
         [](dosfs::Folder& f) {
             return f.deleteFile("kiv.dat", dosfs::replace::Overwrite | dosfs::replace::AsListed);
         }},
        {"create", [](dosfs::Folder& f) { return f.createNew("empty.dat"); }},
        {"record file created",
         [](dosfs::Folder& f) {
             auto file = f.openRandom("n.dat");
             // A refused open and a refused write both count as failure, and lastError then holds
             // the reason of the step that failed.
             return file && file->writeAt(0, "x");
         }},
        {"record file written",
         [](dosfs::Folder& f) {
             auto file = f.openRandom("a.txt");
             return file && file->writeAt(0, "x");
         },
         EACCES}, // off the drives it opens for reading only
        {"stale temporaries",
         [](dosfs::Folder& f) {
             // The answer is read from the file planted by the test: if it can no longer be read,
             // it was removed. Off the drives it must still be readable, and that read must leave
             // the error from the refused removal in place for the caller's check.
             f.removeStaleTemporaries();
             return !f.readWhole(".kiv~tmp.99999999.1", 100).has_value();
         }},
    };
    return all;
}

TEST_F(SwappedEntries, AnOpenFolderMovedOffTheDrivesGetsNothingAndBackOnItWorksAgain) {
    const fs::path home = c() / "games";
    const fs::path away = outside_ / "games";
    fs::create_directories(outside_);
    // These canaries have a folder of their own below outside_, because the games folder beside
    // them is moved in and out on purpose.
    Canaries canaries(outside_ / "canaries");
    for (const FolderChange& change : folderChanges()) {
        fs::remove_all(home);
        fs::remove_all(away);
        Canaries laidOut(home); // the same files in the folder that moves
        TempPrefix::writeHostFile(home / ".kiv~tmp.99999999.1", "stale");
        dosfs::Folder folder = files().openFolder("c:\\games");
        ASSERT_TRUE(folder.onDrive());
        // Opened while writing was allowed, this file shows that leave to write is judged at each
        // write and not kept from the open.
        auto record = folder.openRandom("setup.log"); // opened while on the drive
        ASSERT_TRUE(record && record->writable()) << change.what;

        // A rename changes the folder's place but not its inode, so the open folder and the open
        // record go along with it.
        fs::rename(home, away);
        const auto before = Canaries::fingerprint(away);
        EXPECT_FALSE(folder.onDrive());
        EXPECT_FALSE(change.run(folder)) << change.what;
        // Checked before the calls below, which fail too and may set another error.
        EXPECT_EQ(dosfs::lastError(), change.offDrives) << change.what;
        EXPECT_FALSE(record->writeAt(0, "x")) << change.what;
        EXPECT_FALSE(folder.openFolder("sub").createNew("x")) << change.what;
        EXPECT_EQ(Canaries::fingerprint(away), before) << change.what;

        // The very same open folder, back on the drive: judged there again.
        fs::rename(away, home);
        EXPECT_TRUE(change.run(folder)) << change.what;
        // For the "delete" entry setup.log has just lost its name, and a write through the file
        // still open on it must succeed all the same.
        EXPECT_TRUE(record->writeAt(0, "x")) << change.what;
    }
    EXPECT_EQ(canaries.changes(), "");
}

TEST_F(SwappedEntries, AHostWithoutUnnamedFilesNamesNoTemporaryInAFolderMovedOff) {
    // The switch belongs to no FileSystem object, so it would outlast this test. The checks here
    // are EXPECT and not ASSERT, so a failed one does not skip the line that turns it off again.
    dosfs::host::useNamedTemporaries(true);
    Canaries laidOut(c() / "games");
    dosfs::Folder folder = files().openFolder("c:\\games");
    // outside_ does not exist yet, so the games folder itself becomes outside_ and does not land
    // inside it.
    fs::rename(c() / "games", outside_);
    const auto before = Canaries::fingerprint(outside_);
    EXPECT_FALSE(folder.replaceFile("kiv.dat", "new", 0));
    EXPECT_EQ(dosfs::lastError(), EROFS);
    EXPECT_FALSE(folder.replaceFile("n.dat", "new", 0, dosfs::replace::Overwrite));
    EXPECT_EQ(Canaries::fingerprint(outside_), before);
    fs::rename(outside_, c() / "games");
    EXPECT_TRUE(folder.replaceFile("kiv.dat", "new", 0));
    dosfs::host::useNamedTemporaries(false);
}

TEST_F(SwappedEntries, AFolderMovedOffWhileAChangeIsUnderWayGetsNothing) {
    // The fault hook runs after every look at the entry and before the change itself.
    const fs::path home = c() / "games";
    const fs::path away = outside_ / "games";
    fs::create_directories(outside_);
    for (const FolderChange& change : folderChanges()) {
        if (std::string(change.what) == "stale temporaries") continue; // asks no hook
        fs::remove_all(home);
        fs::remove_all(away);
        Canaries laidOut(home);
        bool moved = false;
        // The hook only moves the folder, and only once however often it is asked. It answers
        // false, which refuses nothing, so the failure expected below has to come from the
        // folder's new place.
        files().setFaultHook([&](dosfs::Operation, const fs::path&) {
            if (!moved) moved = ::rename(home.c_str(), away.c_str()) == 0;
            return false;
        });
        dosfs::Folder folder = files().openFolder("c:\\games"); // keeps the hook
        // Taken before the change because the move happens in the middle of it; the same contents
        // must then be found at away.
        const auto before = Canaries::fingerprint(home);
        EXPECT_FALSE(change.run(folder)) << change.what;
        EXPECT_TRUE(moved) << change.what;
        // The reason is EROFS for every change here, even for the one whose offDrives is EACCES:
        // the folder is still on the drive when the change begins.
        EXPECT_EQ(dosfs::lastError(), EROFS) << change.what;
        EXPECT_EQ(Canaries::fingerprint(away), before) << change.what;
        // The hook holds references to moved and the paths, so it is taken off before moved goes
        // out of scope.
        files().setFaultHook({});
    }
    // The same through whole paths: each is judged after its last look, at the change.
    struct PathChange {
        const char* what;
        std::function<bool(dosfs::FileSystem&)> run;
    };
    const PathChange pathChanges[] = {
        {"attrib", [](auto& fs) { return fs.setAttributes("c:\\games\\ro.txt", 0); }},
        {"delete", [](auto& fs) { return fs.deleteFile("c:\\games\\a.txt"); }},
        {"copy", [](auto& fs) { return fs.copyFile("c:\\autoexec.bat", "c:\\games\\a.txt"); }},
        {"replace", [](auto& fs) { return fs.replaceFile("c:\\games\\a.txt", "x", 0); }},
        {"mkdir", [](auto& fs) { return fs.makeFolder("c:\\games\\new"); }},
        {"rmdir", [](auto& fs) { return fs.removeFolder("c:\\games\\empty"); }},
    };
    for (const PathChange& change : pathChanges) {
        fs::remove_all(home);
        fs::remove_all(away);
        Canaries laidOut(home);
        const auto before = Canaries::fingerprint(home);
        bool moved = false;
        // Here the path has been looked up on the drive before the hook takes the folder away, so
        // a change that relied on that lookup would land in away.
        files().setFaultHook([&](dosfs::Operation, const fs::path&) {
            if (!moved) moved = ::rename(home.c_str(), away.c_str()) == 0;
            return false;
        });
        EXPECT_FALSE(change.run(files())) << change.what;
        EXPECT_TRUE(moved) << change.what;
        EXPECT_EQ(dosfs::lastError(), EROFS) << change.what;
        EXPECT_EQ(Canaries::fingerprint(away), before) << change.what;
        files().setFaultHook({});
    }
}

TEST_F(SwappedEntries, AFolderBeyondThePathLimitIsJudgedOnItsWayUp) {
    // Deeper than the host names any path: only the way up through ".." can tell.
    const std::string level(60, 'd');
    dosfs::Folder top = files().openFolder("c:\\");
    ASSERT_TRUE(top.isOpen());
    // With this folder and the 80 below it there are 81 levels of 61 bytes each, slash included:
    // 4941 bytes, more than the 4096 Linux takes in one path. That is why the loop makes and opens
    // each level from the descriptor of the one above.
    fs::create_directory(c() / level);
    int at = ::open((c() / level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<dosfs::Folder> chain;
    chain.push_back(top.openFolder(level));
    for (int depth = 0; depth < 80; ++depth) {
        ASSERT_EQ(::mkdirat(at, level.c_str(), 0755), 0);
        const int next = ::openat(at, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
        chain.push_back(chain.back().openFolder(level));
        ASSERT_TRUE(chain.back().isOpen());
    }
    ::close(at);
    // Taken only after the last push_back, since a growing vector moves its elements and would
    // leave the reference dangling.
    dosfs::Folder& bottom = chain.back();
    EXPECT_TRUE(bottom.createNew("here.dat"));
    auto record = bottom.openRandom("record.dat");
    ASSERT_TRUE(record && record->writable());
    EXPECT_TRUE(record->writeAt(0, "on"));
    // Only the topmost folder is renamed; the bottom one keeps its parent and its name, so nothing
    // about it shows the move except the far end of its way up.
    ASSERT_EQ(::rename((c() / level).c_str(), (outside_).c_str()), 0);
    EXPECT_FALSE(bottom.createNew("there.dat"));
    EXPECT_EQ(dosfs::lastError(), EROFS);
    EXPECT_FALSE(bottom.replaceFile("here.dat", "x", 0));
    EXPECT_FALSE(record->writeAt(0, "off"));
    EXPECT_EQ(dosfs::lastError(), EROFS);
    ASSERT_EQ(::rename(outside_.c_str(), (c() / level).c_str()), 0);
    EXPECT_TRUE(bottom.replaceFile("here.dat", "x", 0));
    EXPECT_TRUE(record->writeAt(2, "!"));
    // "on" was written at 0 and "!" at 2; had the refused write left anything, "off" would show
    // here instead.
    EXPECT_EQ(bottom.readWhole("record.dat", 100), "on!");
}

} // namespace

namespace {

TEST(DriveTable, AChangeOfTheDrivesIsSeenByTheNextChangeOfAnOpenFolder) {
    TempPrefix prefix;
    const fs::path elsewhere = prefix.path().parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    auto& files = prefix.fs();
    // The folder is opened by a path that goes through no drive link. It never moves in this test:
    // only the link e: coming and going decides whether it lies on a drive.
    dosfs::Folder folder = files.openFolder(kiv::testing::unixDosPath(elsewhere));
    ASSERT_TRUE(folder.isOpen());
    // Changed again and again within one tick of the host's clock, each change is seen at once.
    const fs::path link = prefix.path() / "dosdevices" / "e:";
    // Each round asks for both answers, a refusal without the link and success right after it is
    // made, so a drive table remembered from the step before fails one of them. The created names
    // run from on0.dat to on19.dat.
    for (int round = 0; round < 20; ++round) {
        EXPECT_FALSE(folder.createNew("off.dat")) << round;
        fs::create_directory_symlink(elsewhere, link);
        EXPECT_TRUE(folder.createNew("on" + std::to_string(round) + ".dat")) << round;
        fs::remove(link);
    }
    EXPECT_FALSE(fs::exists(elsewhere / "off.dat"));
    EXPECT_TRUE(fs::exists(elsewhere / "on19.dat"));
}

} // namespace
