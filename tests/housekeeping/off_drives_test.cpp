// The clean-ups and the one-folder save and check through folders that are links leading off the
// drives: nothing there is deleted or written.

#include "kiv/housekeeping/clean_up.h"
#include "kiv/snapshot/snapshot.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;

// Both folders are swapped for links to folders beside the prefix. The clean-ups have to report
// false and leave the files behind the links as they were.
TEST(OffTheDrives, TheCleanUpsEmptyNoFolderOffTheDrives) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    Canaries bin(prefix.path().parent_path() / "bin");
    Canaries recent(prefix.path().parent_path() / "recent");
    // The real folders go first, because a link cannot be created under a name that is still in
    // use.
    fs::remove_all(c / "recycled");
    fs::remove_all(c / "windows" / "recent");
    fs::create_directory_symlink(bin.folder(), c / "recycled");
    fs::create_directory_symlink(recent.folder(), c / "windows" / "recent");

    EXPECT_FALSE(kiv::housekeeping::clearDustBin(prefix.fs()));
    EXPECT_FALSE(kiv::housekeeping::clearRecentDocuments(prefix.fs()));
    EXPECT_EQ(bin.changes(), "");
    EXPECT_EQ(recent.changes(), "");
}

TEST(OffTheDrives, AOneFolderSaveOrCheckThroughALinkWritesNothingThere) {
    TempPrefix prefix;
    Canaries outside(prefix.path().parent_path() / "outside");
    // Without a snapshot there, a save or check that followed the link would have to create one,
    // and the fingerprint, taken only after this removal, would differ.
    fs::remove(outside.folder() / "kiv.dat");
    const auto before = Canaries::fingerprint(outside.folder());
    fs::create_directory_symlink(outside.folder(), prefix.driveC() / "out");

    EXPECT_EQ(kiv::snapshot::saveFolder(prefix.fs(), "c:\\windows\\", "c:\\out\\", {"a.txt"}),
              kiv::snapshot::SaveOutcome::Failed);
    const auto result =
        kiv::snapshot::checkFolder(prefix.fs(), "c:\\windows\\", "c:\\out\\", {"a.txt"});
    // The check still answers: with no snapshot to compare with, the given file counts as new.
    EXPECT_EQ(result.newFiles, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Canaries::fingerprint(outside.folder()), before);
}

} // namespace
