#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

class TreeWalkTest : public ::testing::Test {
protected:
    TempPrefix prefix;
    fs::path d = prefix.addDrive('d');
    // On drive C whichever drive is walked; a Save of D: replaces what a Save of C: wrote.
    fs::path indexFile = prefix.driveC() / "kiv-folders.dat";
    // Adds up over all walks of a test and is not reset between them.
    int yields = 0;
    WalkSlot walks;

    // Entries relative to root: a trailing "/" makes a folder, anything else an empty file.
    static void tree(const fs::path& root, const Names& entries) {
        for (const auto& e : entries) {
            if (e.back() == '/')
                fs::create_directories(root / e);
            else
                TempPrefix::writeHostFile(root / e, "");
        }
    }
    static void snapshot(const fs::path& folder, const Names& names, const std::string& attr) {
        TempPrefix::writeHostFile(folder / "kiv.dat", records(names, 100));
        storeAttributes(folder / "kiv.dat", attr);
    }
    void untouchable(const Names& paths) {
        TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                                  records(paths, 128));
    }
    WalkOutcome walk(std::string_view start, WalkMode mode,
                     const std::function<void()>& inYield = {}) {
        return walkYielding(prefix.fs(), walks, WinDir, start, mode, [&, inYield] {
            ++yields;
            if (inYield) inYield();
        });
    }
    Names index() { return decoded(TempPrefix::readHostFile(indexFile), 128); }
    static std::optional<Names> saved(const fs::path& folder) {
        const auto bytes = hostFile(folder / "kiv.dat");
        if (!bytes) return std::nullopt;
        return decoded(*bytes, 100);
    }
};

TEST_F(TreeWalkTest, SaveVisitsDepthFirstInListingOrderAndSnapshotsFoldersWithFiles) {
    tree(d, {"A/C/", "A/B/D/", "b.txt", "A/a1", "A/B/D/d1", "A/Z.txt"});
    snapshot(d / "A" / "B", {"stale"}, "0x6");
    EXPECT_EQ(walk("D:\\", WalkMode::Save), WalkEnd::Done);
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\", "D:\\A\\B\\", "D:\\A\\B\\D\\", "D:\\A\\C\\"}));
    EXPECT_EQ(yields, 5);
    EXPECT_FALSE(walks.busy());

    EXPECT_EQ(hostFile(d / "kiv.dat"), records({"b.txt"}, 100));
    EXPECT_EQ(saved(d / "A"), (Names{"a1", "Z.txt"}));
    EXPECT_EQ(saved(d / "A" / "B"), std::nullopt) << "only subfolders: no snapshot";
    EXPECT_EQ(saved(d / "A" / "B" / "D"), Names{"d1"});
    EXPECT_EQ(saved(d / "A" / "C"), std::nullopt) << "empty folder: no snapshot";
    for (const auto& f : {d, d / "A", d / "A" / "B" / "D"})
        EXPECT_EQ(storedAttributes(f / "kiv.dat"), "0x6") << f;
    EXPECT_EQ(storedAttributes(indexFile), "");
}

TEST_F(TreeWalkTest, ElevenSubfoldersAreEachFollowedByTheirOwnSubtree) {
    Names entries, expected = {"D:\\"};
    // Creates the folders from 11 down to 1. The leading zero makes the listing order equal to the
    // numeric one, so f10 does not come before f02.
    for (int i = 11; i >= 1; --i) {
        const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        entries.push_back(name + "/in/");
    }
    tree(d, entries);
    for (int i = 1; i <= 11; ++i) {
        const std::string path =
            "D:\\f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\\";
        expected.push_back(path);
        expected.push_back(path + "in\\");
    }
    walk("D:\\", WalkMode::Save);
    EXPECT_EQ(index(), expected);
    // One root, eleven subfolders and an "in" below each: 1 + 11 + 11.
    EXPECT_EQ(yields, 23);
}

TEST_F(TreeWalkTest, SnapshotHoldsHiddenSystemAndReadOnlyFilesButNoFolderNorTheOldSnapshot) {
    const fs::path x = d / "x";
    // "KIV.DAT" lies beside the "kiv.dat" written below, which needs a host file system that
    // distinguishes case.
    tree(x, {"n", ".dot", "h", "s", "r", "a", "sub/", "KIV.DAT"});
    // The bits are hidden 0x2, system 0x4, read-only 0x1 and archive 0x20. None of them keeps a
    // file out of the snapshot, unlike a folder, which is not entered when it carries one.
    storeAttributes(x / "h", "0x2");
    storeAttributes(x / "s", "0x4");
    storeAttributes(x / "r", "0x1");
    storeAttributes(x / "a", "0x20");
    snapshot(x, {"stale", "entries"}, "0x7");
    tree(d, {"only/sub/"});
    // This folder holds a snapshot but no other file, so its snapshot is removed and not renewed.
    snapshot(d / "only", {"stale"}, "0x6");

    walk("D:\\", WalkMode::Save);
    // The exact old kiv.dat is replaced; another spelling is just a file of the folder.
    EXPECT_EQ(hostFile(x / "kiv.dat"), records({".dot", "a", "h", "KIV.DAT", "n", "r", "s"}, 100));
    EXPECT_EQ(storedAttributes(x / "kiv.dat"), "0x6");
    EXPECT_FALSE(fs::exists(d / "only" / "kiv.dat"));
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\only\\", "D:\\only\\sub\\", "D:\\x\\", "D:\\x\\sub\\"}));
}

TEST_F(TreeWalkTest, FoldersThatAreNotPlainAreNotEnteredInEitherMode) {
    const Names odd = {"arc", "hid", "ro", "sys", ".dot", "link"};
    fs::create_directories(prefix.path() / "elsewhere" / "sub");
    // The link leads outside drive D. Creating "link/sub" in the loop below goes through it, so
    // its snapshots land in "elsewhere", and a walk that followed the link would change them.
    fs::create_directory_symlink(prefix.path() / "elsewhere", d / "link");
    for (const auto& name : odd) {
        fs::create_directories(d / name / "sub");
        TempPrefix::writeHostFile(d / name / "file", "");
        // "kept" is not the name of a file in the folder, so a Save that entered it would replace
        // the record and a Delete would remove it.
        snapshot(d / name, {"kept"}, "0x6");
        snapshot(d / name / "sub", {"kept too"}, "0x6");
    }
    storeAttributes(d / "arc", "0x20");
    storeAttributes(d / "hid", "0x2");
    storeAttributes(d / "ro", "0x1");
    storeAttributes(d / "sys", "0x4");
    for (WalkMode mode : {WalkMode::Save, WalkMode::Delete}) {
        walk("D:\\", mode);
        for (const auto& name : odd) {
            EXPECT_EQ(saved(d / name), Names{"kept"}) << name;
            EXPECT_EQ(saved(d / name / "sub"), Names{"kept too"}) << name;
        }
    }
    // Still the index of the Save, since the Delete that followed does not write one.
    EXPECT_EQ(index(), Names{"D:\\"});
}

// An untouchable start folder ends the walk at once, but the modes differ: Delete leaves the index
// as it was, and Save has already emptied it. Each walk yields once, which gives the two yields.
TEST_F(TreeWalkTest, UntouchableStartFolderTouchesNoSnapshot) {
    tree(d, {"f", "A/g"});
    snapshot(d / "A", {"kept"}, "0x6");
    TempPrefix::writeHostFile(indexFile, records({"C:\\OLD\\"}, 128));
    untouchable({"d:\\"});
    walk("D:\\", WalkMode::Delete);
    EXPECT_EQ(index(), Names{"C:\\OLD\\"});
    walk("D:\\", WalkMode::Save);
    EXPECT_EQ(hostFile(indexFile), "") << "index recreated without records";
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    EXPECT_EQ(saved(d / "A"), Names{"kept"});
    EXPECT_EQ(yields, 2);
}

// The walk keeps the file's list in memory up to a megabyte; a file it cannot keep is read by the
// plain test, and a missing one is created empty, as every reader of it does.
TEST_F(TreeWalkTest, UntouchableFileTooLargeToKeepOrMissingIsReadTheWayOfEveryReader) {
    const fs::path file = prefix.driveC() / "windows" / "kiv-untouchable.dat";
    tree(d, {"A/a", "B/b"});
    Names many;
    // 9,001 records of 128 bytes are 1,152,128 bytes, above the 1,048,576 of a megabyte. The
    // record that matters is the last one, so the file has to be read to its end.
    for (int i = 0; i < 9000; ++i)
        many.push_back("c:\\folder " + std::to_string(i) + "\\");
    many.push_back("d:\\a\\");
    untouchable(many);
    ASSERT_GT(fs::file_size(file), 1u << 20);
    walk("D:\\", WalkMode::Save);
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\B\\"}));
    EXPECT_FALSE(saved(d / "A").has_value());

    fs::remove(file);
    // With the list gone, folder A is no longer protected and appears in the index.
    walk("D:\\", WalkMode::Save);
    EXPECT_EQ(hostFile(file), "");
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\", "D:\\B\\"}));
}

// The walk does not descend into B, so D below it keeps its snapshot although only B is listed. C,
// a sibling, is handled as usual.
TEST_F(TreeWalkTest, UntouchableFolderDeepInTheTreeKeepsItsSubtreeInBothModes) {
    tree(d, {"A/B/D/", "A/C/", "A/B/b", "A/B/D/d", "A/C/c", "A/a"});
    for (const auto& f : {d / "A", d / "A" / "B", d / "A" / "B" / "D", d / "A" / "C"})
        snapshot(f, {"old"}, "0x6");
    untouchable({"c:\\elsewhere\\", "d:\\a\\b\\"});
    walk("D:\\", WalkMode::Save);
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\", "D:\\A\\C\\"}));
    // The root, A, B and C yield; D does not, because it is never reached.
    EXPECT_EQ(yields, 4) << "the untouchable folder still yields";
    EXPECT_EQ(saved(d / "A"), Names{"a"});
    EXPECT_EQ(saved(d / "A" / "C"), Names{"c"});
    EXPECT_EQ(saved(d / "A" / "B"), Names{"old"});
    EXPECT_EQ(saved(d / "A" / "B" / "D"), Names{"old"});

    walk("D:\\", WalkMode::Delete);
    for (const auto& f : {d, d / "A", d / "A" / "C"})
        EXPECT_FALSE(fs::exists(f / "kiv.dat")) << f;
    EXPECT_EQ(saved(d / "A" / "B"), Names{"old"});
    EXPECT_EQ(saved(d / "A" / "B" / "D"), Names{"old"});
}

// A deep chain with later subfolders on the way: each is opened from its parent once the chain
// below it is done, and every folder on the way is saved.
TEST_F(TreeWalkTest, ATreeDeeperThanTheOpenLevelsIsSavedWhole) {
    fs::path deepest = d;
    for (int level = 0; level < 210; ++level)
        deepest /= "n";
    fs::create_directories(deepest);
    tree(d, {"z/", "z/z.txt", "n/n/y/", "n/n/y/y.txt"});
    for (fs::path at = deepest; at != d; at = at.parent_path())
        TempPrefix::writeHostFile(at / "f.txt");
    EXPECT_EQ(walk("D:\\", WalkMode::Save), WalkEnd::Done);
    EXPECT_EQ(yields, 1 + 210 + 2);
    for (fs::path at = deepest; at != d; at = at.parent_path())
        ASSERT_EQ(saved(at), Names{"f.txt"}) << at;
    EXPECT_EQ(saved(d / "n" / "n" / "y"), Names{"y.txt"});
    EXPECT_EQ(saved(d / "z"), Names{"z.txt"});
}

TEST_F(TreeWalkTest, DeleteRemovesSnapshotsCreatesNoneAndLeavesTheIndex) {
    tree(d, {"f", "A/B/", "A/g", "E/e"});
    snapshot(d / "A", {"old"}, "0x7");
    snapshot(d / "A" / "B", {"old"}, "0x6");
    TempPrefix::writeHostFile(indexFile, records({"C:\\OLD\\"}, 128));
    // The second round finds no snapshot left, and must neither create one nor touch the index.
    for (int round = 0; round < 2; ++round) {
        walk("D:\\", WalkMode::Delete);
        for (const auto& e : fs::recursive_directory_iterator(d))
            EXPECT_NE(e.path().filename(), "kiv.dat") << e.path();
        EXPECT_EQ(index(), Names{"C:\\OLD\\"});
    }
}

// Each visited folder's report tells what the walk did there, in walk order, whatever the number
// of threads the request names: the names a Save writes, the snapshot a Delete removes, or with a
// dry run would remove, leaving it in place.
TEST_F(TreeWalkTest, ReportsTellEachFolderWhatTheWalkDidThere) {
    tree(d, {"f", "A/B/", "A/g", "E/e", "U/u"});
    snapshot(d / "A", {"old"}, "0x7");
    untouchable({"d:\\u\\"});
    struct Case {
        WalkMode mode;
        bool dryRun;
        Names reports; // "folder: what", one per visited folder
    };
    const Case cases[] = {
        {WalkMode::Save, false, {"D:\\: f", "D:\\A\\: g", "D:\\A\\B\\:", "D:\\E\\: e"}},
        {WalkMode::Delete,
         true,
         {"D:\\: kiv.dat", "D:\\A\\: kiv.dat", "D:\\A\\B\\:", "D:\\E\\: kiv.dat"}},
        {WalkMode::Delete,
         false,
         {"D:\\: kiv.dat", "D:\\A\\: kiv.dat", "D:\\A\\B\\:", "D:\\E\\: kiv.dat"}},
        {WalkMode::Delete, false, {"D:\\:", "D:\\A\\:", "D:\\A\\B\\:", "D:\\E\\:"}},
    };
    for (const unsigned threads : {1u, 8u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(threads) + (c.dryRun ? " dry run" : ""));
            Names reports;
            Sink sink([&](FolderReport& report) {
                std::string line = report.folder + ":";
                for (const auto& name : report.saved)
                    line += " " + name;
                if (!report.removedSnapshot.empty()) line += " " + report.removedSnapshot;
                EXPECT_TRUE(report.failures.empty());
                reports.push_back(line);
                return true;
            });
            auto request = walkRequest(WinDir, "D:\\", c.mode);
            request.dryRun = c.dryRun;
            request.threads = threads;
            ASSERT_TRUE(kiv::testing::walk(prefix.fs(), walks, request, sink).clean());
            EXPECT_EQ(reports, c.reports);
            // A dry run leaves every snapshot the Save wrote.
            EXPECT_EQ(fs::exists(d / "A" / "kiv.dat"), c.mode == WalkMode::Save || c.dryRun);
        }
    }
}

TEST_F(TreeWalkTest, SaveOfAnotherDriveReplacesTheIndexOnDriveC) {
    walk("C:\\", WalkMode::Save);
    const Names first = index();
    // An assertion rather than an expectation, since first[0] is read next.
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[0], "C:\\");
    EXPECT_NE(std::find(first.begin(), first.end(), "C:\\windows\\system\\"), first.end());
    // The index exists before the root is listed, so the root's snapshot names it.
    EXPECT_EQ(saved(prefix.driveC()), (Names{"autoexec.bat", "config.sys", "kiv-folders.dat"}));

    tree(d, {"A/"});
    walk("D:\\", WalkMode::Save);
    // Equality with the whole list shows that no record of the C: walk remains behind the two new
    // ones.
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\"}));
}

TEST_F(TreeWalkTest, EntriesLongerThanTheirRecordsGoOnInTheNextRecords) {
    const std::string fits(120, 'k');    // "D:\" + 120 + "\" = 124 bytes
    const std::string tooLong(121, 'm'); // 125 bytes
    // Paths the code page cannot hold are stored as the byte 0x81 and their own bytes, which
    // fill the record exactly for ownFits and by one byte too many for ownTooLong.
    const auto own = [](const std::string& path) { return "\x81" + path; };
    const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
    std::string ownFits;
    for (int i = 0; i < 39; ++i)
        ownFits += "\xD0\xB4";
    ownFits += std::string(41, 'o'); // 1 + "D:\" + 78 + 41 + "\" = 124 bytes
    const std::string ownTooLong = ownFits + "p";
    tree(d, {"a", std::string(97, 'l'), "z", japan + ".txt", fits + "/", tooLong + "/in/g", "n/",
             japan + "/f", ownFits + "/", ownTooLong + "/"});
    walk("D:\\", WalkMode::Save);
    // Every folder is in the index, in the walk's order; one that fits takes one record as ever.
    EXPECT_EQ(hostFile(indexFile), records({"D:\\", "D:\\" + fits + "\\"}, 128) +
                                       longRecords("D:\\" + tooLong + "\\", 128) +
                                       longRecords("D:\\" + tooLong + "\\in\\", 128) +
                                       records({"D:\\n\\"}, 128) +
                                       rawRecord(own("D:\\" + ownFits + "\\"), 128) +
                                       longRecords(own("D:\\" + ownTooLong + "\\"), 128) +
                                       rawRecord(own("D:\\" + japan + "\\"), 128));
    EXPECT_EQ(hostFile(d / "kiv.dat"), records({"a"}, 100) +
                                           longRecords(std::string(97, 'l'), 100) +
                                           records({"z"}, 100) + ownRecord(japan + ".txt", 100));
    EXPECT_EQ(saved(d / tooLong / "in"), Names{"g"});
    EXPECT_EQ(saved(d / japan), Names{"f"});
}

TEST_F(TreeWalkTest, SecondWalkStartedWhileOneYieldsIsRefusedAndChangesNothing) {
    tree(d, {"A/B/", "A/a", "f"});
    snapshot(d / "A" / "B", {"old"}, "0x6");
    std::vector<WalkEnd> inner;
    walk("D:\\", WalkMode::Save, [&] {
        EXPECT_TRUE(walks.busy());
        inner.push_back(kiv::testing::walk(prefix.fs(), walks, WinDir, "C:\\", WalkMode::Save).end);
        inner.push_back(
            kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\", WalkMode::Delete).end);
    });
    EXPECT_EQ(inner, std::vector<WalkEnd>(6, WalkEnd::Refused));
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\", "D:\\A\\B\\"}));
    EXPECT_EQ(saved(d), Names{"f"});
    EXPECT_EQ(saved(d / "A"), Names{"a"});
    EXPECT_FALSE(fs::exists(d / "A" / "B" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "kiv.dat"));
    EXPECT_FALSE(walks.busy());
    EXPECT_EQ(walk("D:\\", WalkMode::Delete), WalkEnd::Done);
}

TEST_F(TreeWalkTest, ChangeToTheUntouchableFileDuringAYieldIsSeenAtTheNextFolder) {
    tree(d, {"A/B/", "A/C/"});
    untouchable({"d:\\a\\c\\"});
    bool changed = false;
    // The change is made at the first yield only, before the walk reaches B. B is then skipped and
    // C, protected when the walk began, is entered.
    walk("D:\\", WalkMode::Save, [&] {
        if (changed) return;
        changed = true;
        // Both lists are one record of 128 bytes, so a changed size cannot reveal the new content.
        untouchable({"d:\\a\\b\\"}); // same size, same folder, new content
    });
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\", "D:\\A\\C\\"}));
}

// The untouchable-folders window deletes the file before it writes it again: the walk reads the
// new file at the next folder.
TEST_F(TreeWalkTest, UntouchableFileReplacedDuringAYieldIsSeenAtTheNextFolder) {
    tree(d, {"A/B/", "A/C/"});
    untouchable({"d:\\a\\c\\"});
    bool changed = false;
    walk("D:\\", WalkMode::Save, [&] {
        if (changed) return;
        changed = true;
        fs::remove(prefix.driveC() / "windows" / "kiv-untouchable.dat");
        // Two records instead of one, so here the size differs as well as the file itself.
        untouchable({"d:\\a\\b\\", "d:\\elsewhere\\"});
    });
    EXPECT_EQ(index(), (Names{"D:\\", "D:\\A\\", "D:\\A\\C\\"}));
}

// A temporary that a killed program left goes when the walk visits its folder, in either mode;
// one that a running program may still be writing stays.
TEST_F(TreeWalkTest, StaleTemporariesGoWhenTheWalkVisitsTheirFolder) {
    // The child ends at once and is waited for, which leaves the id of a process that no longer
    // runs. It leaves through _exit so that it does not run the exit handlers or flush the
    // buffered output copied from the test program.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The number after "tmp." is the id of the process that wrote the file; by it the walk decides
    // whether the writer may still be at work.
    const std::string stale = ".kiv~tmp." + std::to_string(child) + ".4";
    const std::string running = ".kiv~tmp.1.4"; // the init process always runs
    tree(d, {"A/a", "B/", "U/u"});
    // U is left out of both walks, so even a stale temporary stays there.
    untouchable({"d:\\u\\"});
    for (const auto& folder : {d / "A", d / "B", d / "U"})
        for (const auto& name : {stale, running})
            TempPrefix::writeHostFile(folder / name, "whole");
    walk("D:\\", WalkMode::Save);
    EXPECT_FALSE(fs::exists(d / "A" / stale));
    EXPECT_TRUE(fs::exists(d / "A" / running));
    EXPECT_TRUE(fs::exists(d / "U" / stale)) << "an untouchable folder is not visited";
    walk("D:\\", WalkMode::Delete);
    EXPECT_FALSE(fs::exists(d / "B" / stale));
    EXPECT_TRUE(fs::exists(d / "B" / running));
}

// What a folder tree holds on disk: each folder's kiv.dat (absent or its bytes) and its listing.
struct DiskState {
    // Keyed by DOS folder path. An absent snapshot is nullopt and differs from an empty one.
    std::map<std::string, std::optional<std::string>> snapshots;
    std::map<std::string, Names> listings;
    // Raw bytes and not decoded paths, so that an incomplete last record is noticed too.
    std::string index;
};

class TreeWalkFaultTest : public ::testing::Test {
protected:
    // In the order of the walk, since the index of a complete Save is compared with this list
    // directly.
    static inline const Names Folders = {"D:\\", "D:\\A\\", "D:\\A\\B\\", "D:\\A\\B\\C\\",
                                         "D:\\E\\"};

    // A tree whose walk changes every kind of thing: replaced, removed, new and read-only
    // snapshots, and an index with older content.
    static void build(TempPrefix& prefix) {
        const fs::path d = prefix.addDrive('d');
        for (const auto& f : {"f1", "f2", "A/a1", "A/B/C/c1", "E/e1"})
            TempPrefix::writeHostFile(d / f, "");
        auto old = [](const fs::path& folder, const Names& names, const std::string& attr) {
            TempPrefix::writeHostFile(folder / "kiv.dat", records(names, 100));
            storeAttributes(folder / "kiv.dat", attr);
        };
        // The root, A and E get their snapshots replaced, the last over a read-only file; B has
        // only a subfolder and loses its own; C has none yet and gets one.
        old(d, {"f1", "gone"}, "0x6");
        old(d / "A", {"x", "y"}, "0x6");
        old(d / "A" / "B", {"y"}, "0x6");
        old(d / "E", {"z"}, "0x7");
        // Six old records against the five a complete Save writes, so old content left behind the
        // new would make the file longer than it should be.
        TempPrefix::writeHostFile(
            prefix.driveC() / "kiv-folders.dat",
            records({"C:\\OLD\\", "C:\\OLD\\ER\\", "C:\\X\\", "C:\\Y\\", "C:\\Z\\", "C:\\W\\"},
                    128));
    }

    static DiskState state(TempPrefix& prefix) {
        DiskState s;
        for (const auto& folder : Folders) {
            const auto host = prefix.fs().resolve(folder + "kiv.dat");
            s.snapshots[folder] = hostFile(*host);
            Names names;
            // Lists through the file system under test with folders, hidden and system entries
            // included, so a temporary counts only if that listing shows it.
            for (const auto& e : prefix.fs().listFolder(folder, "*.*",
                                                        platform::dosfs::list::Folders |
                                                            platform::dosfs::list::Hidden |
                                                            platform::dosfs::list::System))
                names.push_back(e.name);
            s.listings[folder] = names;
        }
        s.index = TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat");
        return s;
    }

    // Runs the walk with the hook failing operation `at` (and every later one when crash).
    static DiskState walkWithFault(WalkMode mode, int at, bool crash, int* operations = nullptr) {
        TempPrefix prefix;
        build(prefix);
        // The walk writes on several threads: each operation takes its own number.
        std::atomic<int> count = 0;
        prefix.fs().setFaultHook([&](platform::dosfs::Operation, const fs::path&) {
            const int number = ++count;
            return crash ? number >= at : number == at;
        });
        WalkSlot walks;
        EXPECT_EQ(kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\", mode), WalkEnd::Done);
        prefix.fs().setFaultHook(nullptr);
        if (operations != nullptr) *operations = count;
        return state(prefix);
    }

    // Every folder holds its old or its new snapshot, whole, and nothing else new is listed.
    static void expectOldOrNew(const DiskState& old, const DiskState& now, const DiskState& done) {
        for (const auto& folder : Folders) {
            SCOPED_TRACE(folder);
            const auto& snap = now.snapshots.at(folder);
            EXPECT_TRUE(snap == old.snapshots.at(folder) || snap == done.snapshots.at(folder));
            Names allowed = old.listings.at(folder);
            for (const auto& n : done.listings.at(folder))
                allowed.push_back(n);
            for (const auto& n : now.listings.at(folder))
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end()) << n;
        }
    }
};

TEST_F(TreeWalkFaultTest, AnyFailingOrLastOperationLeavesEveryListWhole) {
    for (WalkMode mode : {WalkMode::Save, WalkMode::Delete}) {
        SCOPED_TRACE(mode == WalkMode::Save ? "Save" : "Delete");
        DiskState old;
        {
            TempPrefix prefix;
            build(prefix);
            old = state(prefix);
        }
        int operations = 0;
        // The run without a failure; its operation count sets how many positions the loop below
        // tries.
        const DiskState done = walkWithFault(mode, 0, false, &operations);
        // At least one change per old snapshot (the four are removed or replaced), and in Save
        // one index record per folder besides.
        ASSERT_GE(operations, mode == WalkMode::Save ? 9 : 4);
        const Names doneIndex = decoded(done.index, 128);
        if (mode == WalkMode::Save) {
            ASSERT_EQ(doneIndex, Folders);
        }
        // Each position is tried twice, once failing alone and once with everything after it
        // failing too.
        for (int at = 1; at <= operations; ++at) {
            for (bool crash : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "operation " << at << (crash ? " on" : ""));
                const DiskState now = walkWithFault(mode, at, crash);
                expectOldOrNew(old, now, done);
                // The index is the old one whole, or folders of this walk in order without a gap.
                if (now.index == old.index) continue;
                // Only a Save may change the index, so any difference in Delete mode is an error.
                ASSERT_EQ(mode, WalkMode::Save);
                const Names listed = decoded(now.index, 128);
                // Records are 128 bytes, so this fails if the file ends in a partial record or
                // holds anything behind an empty one.
                EXPECT_EQ(now.index.size(), listed.size() * 128);
                // Checks for a subsequence: paths may be left out but not reordered. "D:\"
                // followed by "D:\A\B\" passes, while "D:\A\" followed by "D:\" fails, because the
                // search goes on from the last match.
                auto from = doneIndex.begin();
                for (const auto& path : listed) {
                    from = std::find(from, doneIndex.end(), path);
                    ASSERT_NE(from, doneIndex.end()) << path;
                    // Steps past the match, so the same path listed twice is not accepted.
                    ++from;
                }
            }
        }
    }
}

} // namespace
