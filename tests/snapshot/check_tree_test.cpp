#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kiv::snapshot::WalkClaim;
using kiv::snapshot::WalkSlot;
using kiv::testing::records;
using kiv::testing::storeAttributes;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;
using FolderResult = kiv::snapshot::FolderReport;

constexpr const char* WinDir = "c:\\windows\\";

class CheckTreeTest : public ::testing::Test {
protected:
    TempPrefix prefix;
    fs::path d = prefix.addDrive('d');
    WalkSlot walks;
    Names visited;  // the folders onFolder was given
    Names sequence; // "folder" for each onFolder, "yield" for each yield

    void untouchable(const Names& paths) {
        TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                                  records(paths, 128));
    }
    kiv::snapshot::WalkOutcome check(std::function<bool()> inYield = {},
                                     std::function<bool(const FolderResult&)> inFolder = {}) {
        return kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\",
                                  kiv::snapshot::WalkMode::Check,
                                  kiv::testing::Sink(
                                      [&](FolderResult& r) {
                                          visited.push_back(r.folder);
                                          sequence.push_back("folder");
                                          return inFolder ? inFolder(r) : true;
                                      },
                                      [&](std::string_view) {
                                          sequence.push_back("yield");
                                          return inYield ? inYield() : true;
                                      }));
    }
};

TEST_F(CheckTreeTest, VisitsDepthFirstGivingEveryCheckedFolderAndYieldingAfterEachOneSkipped) {
    for (const char* f : {"a/c/", "a/b/e/", "k/", "u/below/", "z/"})
        fs::create_directories(d / f);
    untouchable({"d:\\u\\"});
    EXPECT_EQ(check(), kiv::snapshot::WalkEnd::Done);
    // The walk's own spelling: the root as given, the names as listed.
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\a\\", "D:\\a\\b\\", "D:\\a\\b\\e\\", "D:\\a\\c\\",
                              "D:\\k\\", "D:\\z\\"}));
    // One yield after every folder, the untouchable one too (between k and z).
    EXPECT_EQ(sequence.size(), 15u);
    EXPECT_EQ(sequence[12], "yield");
    EXPECT_EQ(sequence[13], "folder");
    EXPECT_FALSE(walks.busy());
}

TEST_F(CheckTreeTest, TheUntouchableFileIsReadAfreshForEveryFolder) {
    for (const char* f : {"a/", "b/", "c/"})
        fs::create_directories(d / f);
    // While the walk yields after a\, b\ becomes untouchable.
    check([&] {
        if (visited.back() == "D:\\a\\") untouchable({"d:\\b\\"});
        return true;
    });
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\a\\", "D:\\c\\"}));
}

TEST_F(CheckTreeTest, EitherCallbackEndsTheWalkAtOnce) {
    for (const char* f : {"a/", "b/", "c/"})
        TempPrefix::writeHostFile(d / f / "x.txt");
    // Ended by the yield after a\: b\ is never checked, so it gets no kiv.dat.
    EXPECT_EQ(check([&] { return visited.back() != "D:\\a\\"; }), kiv::snapshot::WalkEnd::Stopped);
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\a\\"}));
    EXPECT_TRUE(fs::exists(d / "a" / "kiv.dat"));
    EXPECT_FALSE(fs::exists(d / "b" / "kiv.dat"));
    EXPECT_FALSE(walks.busy());

    // Ended by onFolder: no yield follows.
    visited.clear();
    sequence.clear();
    EXPECT_EQ(check({}, [](const FolderResult& r) { return r.folder != "D:\\a\\"; }),
              kiv::snapshot::WalkEnd::Stopped);
    EXPECT_EQ(sequence, (Names{"folder", "yield", "folder"}));
}

TEST_F(CheckTreeTest, RefusedWhileAnotherWalkHoldsTheSlotTouchingNothing) {
    TempPrefix::writeHostFile(d / "x.txt");
    const WalkClaim other(walks);
    EXPECT_EQ(check(), kiv::snapshot::WalkEnd::Refused);
    EXPECT_TRUE(visited.empty());
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "kiv-untouchable.dat"));
}

TEST_F(CheckTreeTest, ComparesLowerCasedNamesWithTheSnapshotAsStored) {
    for (const char* f : {"Big.TXT", "a.txt", "A.TXT", "KIV.DAT", "Kiv.Dat"})
        TempPrefix::writeHostFile(d / f, "");
    // Two current names equal under the comparison answer two records, not one.
    TempPrefix::writeHostFile(d / "kiv.dat",
                              records({"a.txt", "BIG.txt", "Gone", "kiv.dat", "KIV.DAT"}, 100));
    FolderResult root;
    check({}, [&](const FolderResult& r) {
        root = r;
        return true;
    });
    EXPECT_EQ(root.newFiles, Names{"a.txt"});
    // Only the exact spelling kiv.dat is never reported as deleted.
    EXPECT_EQ(root.deletedFiles, (Names{"Gone", "KIV.DAT"}));
}

// How the snapshot is found and read, as a path lookup of folder + "kiv.dat" would: a case
// variant is the snapshot, a link is never followed, and what is no file reads as empty.
TEST_F(CheckTreeTest, SnapshotsAreFoundAsByTheirPathAndLinksAreNeverFollowed) {
    const fs::path elsewhere = prefix.path() / "elsewhere";
    fs::create_directories(elsewhere);
    TempPrefix::writeHostFile(elsewhere / "real.dat", records({"a.txt", "b.txt"}, 100));
    const std::string realBytes = TempPrefix::readHostFile(elsewhere / "real.dat");
    const struct {
        const char* folder;
        std::function<void(const fs::path&)> make; // the folder's kiv.dat
        Names newFiles, deletedFiles;
    } cases[] = {
        {"upper",
         [](const fs::path& f) {
             TempPrefix::writeHostFile(f / "KIV.DAT", records({"a.txt", "gone"}, 100));
         },
         {},
         {"gone"}},
        {"dangling",
         [&](const fs::path& f) { fs::create_symlink(elsewhere / "made.dat", f / "kiv.dat"); },
         {"a.txt"},
         {}},
        {"linked",
         [&](const fs::path& f) { fs::create_symlink(elsewhere / "real.dat", f / "kiv.dat"); },
         {"a.txt"},
         {}},
        {"readonly",
         [](const fs::path& f) {
             TempPrefix::writeHostFile(f / "kiv.dat", records({"a.txt", "old"}, 100));
             storeAttributes(f / "kiv.dat", "0x7");
             fs::permissions(f / "kiv.dat", fs::perms::owner_read | fs::perms::group_read);
         },
         {},
         {"old"}},
        {"pipe",
         [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "kiv.dat").c_str(), 0644), 0); },
         {"a.txt"},
         {}},
        {"shelf", [](const fs::path& f) { fs::create_directory(f / "kiv.dat"); }, {"a.txt"}, {}},
    };
    for (const auto& c : cases) {
        fs::create_directories(d / c.folder);
        TempPrefix::writeHostFile(d / c.folder / "a.txt");
        c.make(d / c.folder);
    }
    std::map<std::string, FolderResult> results;
    EXPECT_EQ(check({},
                    [&](const FolderResult& r) {
                        results[r.folder] = r;
                        return true;
                    }),
              kiv::snapshot::WalkEnd::Done);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const FolderResult& r = results[std::string("D:\\") + c.folder + "\\"];
        EXPECT_EQ(r.newFiles, c.newFiles);
        EXPECT_EQ(r.deletedFiles, c.deletedFiles);
    }
    EXPECT_FALSE(fs::exists(elsewhere / "made.dat"));
    EXPECT_TRUE(fs::is_symlink(d / "dangling" / "kiv.dat"));
    EXPECT_EQ(TempPrefix::readHostFile(elsewhere / "real.dat"), realBytes);
    EXPECT_FALSE(fs::exists(d / "upper" / "kiv.dat")) << "the case variant is the snapshot";
    EXPECT_TRUE(fs::is_fifo(d / "pipe" / "kiv.dat"));
    // A folder named kiv.dat is a plain folder like any other: checked, and given its own.
    EXPECT_TRUE(results.count("D:\\shelf\\kiv.dat\\"));
    EXPECT_TRUE(fs::is_regular_file(d / "shelf" / "kiv.dat" / "kiv.dat"));
}

// Saved by the whole-drive save and checked at once, names and folders the code page cannot hold
// give no finding; a case variant in the code page's letters neither. A name one byte too long for
// its record stays new, lower-cased like every new name; an untouchable folder of such a name is
// left alone.
TEST_F(CheckTreeTest, NamesTheCodePageCannotHoldAreSavedAndFoundAgainOnTheWholeDrive) {
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    // Ä, 93 bytes and X: with the mark 97 bytes, one more than a snapshot record holds.
    const auto tooLong = [&](const std::string& first, const std::string& last) {
        std::string name = first;
        for (int i = 0; i < 15; ++i)
            name += cjk;
        return name + "\xE6\x97\xA5" + last;
    };
    const std::string oneOver = tooLong("\xC3\x84", "X");
    const std::string cyrillic = "\xD0\x94\xD0\xBE\xD0\xBC";
    const std::string greek = "\xCE\xB5\xCE\xBB";
    const Names files = {"\xF0\x9F\x98\x80.txt",     "\xC2\x81lead",
                         "\xC3\x84" + cjk + ".TXT",  oneOver,
                         cyrillic + "/\xCE\xA9.txt", cyrillic + "/caf\xE9.txt",
                         "caf\xE9/" + cjk + ".TXT",  greek + "/x.txt"};
    for (const auto& file : files)
        TempPrefix::writeHostFile(d / file, "");
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                              kiv::testing::ownRecord("d:\\" + greek + "\\", 128));
    ASSERT_EQ(kiv::testing::walk(prefix.fs(), walks, WinDir, "D:\\", kiv::snapshot::WalkMode::Save),
              kiv::snapshot::WalkEnd::Done);
    fs::rename(d / ("\xC3\x84" + cjk + ".TXT"), d / ("\xC3\xA4" + cjk + ".txt"));

    std::map<std::string, FolderResult> results;
    check({}, [&](const FolderResult& r) {
        results[r.folder] = r;
        return true;
    });
    EXPECT_EQ(visited, (Names{"D:\\", "D:\\caf\xE9\\", "D:\\" + cyrillic + "\\"}));
    for (const auto& [folder, result] : results) {
        SCOPED_TRACE(folder);
        // The name one byte over its record went on in the next, and is found again.
        EXPECT_TRUE(result.newFiles.empty());
        EXPECT_TRUE(result.deletedFiles.empty());
    }
    EXPECT_FALSE(fs::exists(d / greek / "kiv.dat"));
    // Gone, it is deleted, named in full.
    fs::remove(d / oneOver);
    results.clear();
    check({}, [&](const FolderResult& r) {
        results[r.folder] = r;
        return true;
    });
    EXPECT_EQ(results["D:\\"].deletedFiles, Names{oneOver});
}

// Deeper than the walk keeps folders open: the levels far up are closed and their later
// subfolders reached by path, in the same order.
TEST_F(CheckTreeTest, ATreeDeeperThanTheOpenLevelsIsCheckedWholeInOrder) {
    constexpr int Depth = 210;
    Names expected{"D:\\"};
    fs::path host = d;
    std::string path = "D:\\";
    std::string sideFolder;
    for (int level = 1; level <= Depth; ++level) {
        host /= "n";
        path += "n\\";
        expected.push_back(path);
        if (level == 3) sideFolder = path + "y\\";
    }
    fs::create_directories(host);
    fs::create_directories(d / "n" / "n" / "n" / "y");
    fs::create_directories(d / "z");
    expected.push_back(sideFolder);
    expected.push_back("D:\\z\\");
    Names withFile;
    for (fs::path at = host;; at = at.parent_path()) {
        TempPrefix::writeHostFile(at / "f.txt");
        if (at == d) break;
    }
    EXPECT_EQ(check({},
                    [&](const FolderResult& r) {
                        if (r.newFiles == Names{"f.txt"}) withFile.push_back(r.folder);
                        return true;
                    }),
              kiv::snapshot::WalkEnd::Done);
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(withFile, Names(expected.begin(), expected.begin() + Depth + 1));
    EXPECT_TRUE(fs::exists(host / "kiv.dat"));
    EXPECT_TRUE(fs::exists(d / "z" / "kiv.dat"));
}

} // namespace
