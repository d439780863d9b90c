// The whole listing of a tree that install tracking compares with itself: every folder entered
// whatever its name, attributes or the untouchable list, links never, the same on any number of
// threads; and the changes between two listings.
#include "kiv/snapshot/tree_listing.h"
#include "tests/support/canary.h"
#include "tests/support/read_threads.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;

// Folder path -> its entries' names (a folder's with a backslash), as listed.
std::map<std::string, Names> shown(const TreeListing& listing) {
    std::map<std::string, Names> folders;
    for (const auto& folder : listing.folders) {
        Names& names = folders[folder.path];
        for (const auto& entry : folder.entries)
            names.push_back(entry.name + (entry.kind == HostEntry::Kind::Folder ? "\\" : ""));
    }
    return folders;
}

// Folder path -> its changes as "+ name", "- name", "~ name".
std::map<std::string, Names> changesOf(const TreeChanges& changes) {
    std::map<std::string, Names> folders;
    for (const auto& folder : changes.folders) {
        Names& lines = folders[folder.path + (folder.isNew ? " (new)" : "")];
        for (const auto& entry : folder.entries)
            lines.push_back(std::string(entry.change == Change::New    ? "+ "
                                        : entry.change == Change::Gone ? "- "
                                                                       : "~ ") +
                            entry.entry.name);
    }
    return folders;
}

class TreeListingTest : public ::testing::Test {
protected:
    TreeListingTest()
        : canaries(prefix.path().parent_path() / (prefix.path().filename().string() + ".c")) {
        d = prefix.addDrive('d');
        TempPrefix::writeHostFile(d / ".git" / "config", "c");
        TempPrefix::writeHostFile(d / "ro" / "in.txt", "r");
        fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        TempPrefix::writeHostFile(d / "sys" / "s.bin", "s");
        (void)::setxattr((d / "sys").c_str(), "user.DOSATTRIB", "0x6", 3, 0);
        TempPrefix::writeHostFile(d / "never" / "n.txt", "n");
        TempPrefix::writeHostFile(d / "README.md", "upper");
        TempPrefix::writeHostFile(d / "readme.md", "lower");
        fs::create_directory_symlink(canaries.folder(), d / "away");
        fs::create_symlink("README.md", d / "link.md");
        TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                                  kiv::testing::records({"d:\\never\\", "d:\\"}, 128));
    }
    ~TreeListingTest() override { fs::permissions(d / "ro", fs::perms::owner_all); }

    TreeListing list() { return listTree(prefix.fs(), "D:\\", {}); }

    TempPrefix prefix;
    kiv::testing::Canaries canaries;
    fs::path d;
};

TEST_F(TreeListingTest, EveryFolderIsEnteredAndNoLinkTheSameOnAnyNumberOfThreads) {
    std::map<std::string, Names> first;
    for (const unsigned threads : {1u, 2u, 8u}) {
        const kiv::testing::ReadThreads reading(threads);
        const auto listing = list();
        EXPECT_EQ(listing.end, WalkEnd::Done);
        for (const auto& folder : listing.folders)
            EXPECT_TRUE(folder.listed) << folder.path << folder.failure;
        const auto folders = shown(listing);
        if (first.empty()) first = folders;
        EXPECT_EQ(folders, first) << threads;
    }
    EXPECT_EQ(
        first,
        (std::map<std::string, Names>{
            {"D:\\",
             {".git\\", "away", "link.md", "never\\", "README.md", "readme.md", "ro\\", "sys\\"}},
            {"D:\\.git\\", {"config"}},
            {"D:\\never\\", {"n.txt"}},
            {"D:\\ro\\", {"in.txt"}},
            {"D:\\sys\\", {"s.bin"}},
        }));
    EXPECT_EQ(canaries.changes(), "");
    EXPECT_FALSE(fs::exists(d / "kiv.dat"));
}

TEST_F(TreeListingTest, TheChangesAreTheNewTheGoneAndTheReplacedByteForByte) {
    const auto before = list();
    // A file rewritten in place with a new time, one replaced by another of the same size and
    // time (a new inode), a case twin, a new folder holding a new one, a gone folder.
    const auto stamp = fs::last_write_time(d / "readme.md");
    TempPrefix::writeHostFile(d / "ro" / "in.txt.new", "R");
    fs::rename(d / "ro" / "in.txt.new", d / "ro" / "in.txt");
    fs::last_write_time(d / "ro" / "in.txt", fs::last_write_time(d / "ro" / "in.txt"));
    TempPrefix::writeHostFile(d / "readme.md", "LOWER");
    fs::last_write_time(d / "readme.md", stamp + std::chrono::seconds(5));
    TempPrefix::writeHostFile(d / "Readme.md", "twin");
    TempPrefix::writeHostFile(d / ".cache" / "sub" / "x", "x");
    fs::remove_all(d / "sys");
    fs::remove(d / "link.md");
    fs::create_directory(d / "link.md"); // another kind under the same name
    const auto after = list();
    const auto changes = compareListings(before, after);
    EXPECT_TRUE(changes.unread.empty());
    EXPECT_EQ(changesOf(changes),
              (std::map<std::string, Names>{
                  {"D:\\", {"+ .cache", "~ link.md", "+ Readme.md", "~ readme.md", "- sys"}},
                  {"D:\\.cache\\ (new)", {"+ sub"}},
                  {"D:\\.cache\\sub\\ (new)", {"+ x"}},
                  {"D:\\link.md\\ (new)", {}},
                  {"D:\\ro\\", {"~ in.txt"}},
                  {"D:\\sys\\", {"- s.bin"}},
              }));
    // Nothing changed, nothing to tell.
    EXPECT_TRUE(compareListings(after, list()).folders.empty());
}

} // namespace
