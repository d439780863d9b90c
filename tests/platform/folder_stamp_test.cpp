#include "platform/dosfs/filesystem.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace list = platform::dosfs::list;
using kiv::testing::TempPrefix;
using platform::dosfs::settledListing;

constexpr std::int64_t Second = 1'000'000'000;
constexpr unsigned EveryEntry =
    list::Folders | list::Hidden | list::System | list::FileAttributesUnread;

// The later of a host folder's two times, in nanoseconds.
std::int64_t lastChange(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return 0;
    const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * Second + t.tv_nsec; };
    return std::max(ns(st.st_mtim), ns(st.st_ctim));
}

TEST(SettledListing, OnlyAWholeStepOfTheTimesPrecisionAfterTheLastChange) {
    constexpr std::int64_t At = 1'700'000'000 * Second;
    struct Case {
        std::int64_t listedAt, modified, changed;
        bool settled;
    };
    const Case cases[] = {
        // Nanosecond times: the next tick of the clock is enough, the same one never.
        {At + 123'456'789, At + 123'456'789, At + 123'456'789, false},
        {At + 123'456'790, At + 123'456'789, At + 123'456'789, true},
        {At + 123'456'790, At + 123'456'789, At + 123'456'790,
         false}, // changed later than modified
        // Times in whole microseconds or tenths of a second: a whole step of them.
        {At + 124'999, At + 124'000, At + 124'000, false},
        {At + 125'000, At + 124'000, At + 124'000, true},
        {At + 500'000'000 + 99'999'999, At + 500'000'000, At + 500'000'000, false},
        {At + 600'000'000, At + 500'000'000, At + 500'000'000, true},
        // Whole seconds: a host that keeps seconds, or two of them, needs two.
        {At + Second, At, At, false},
        {At + 2 * Second - 1, At, At, false},
        {At + 2 * Second, At, At, true},
        // Times after the listing (another clock, a time set by hand) vouch for nothing.
        {At, At + Second / 3, At + Second / 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settledListing(c.listedAt, c.modified, c.changed), c.settled)
            << c.listedAt - At << " " << c.modified - At << " " << c.changed - At;
}

class StampedListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempPrefix::writeHostFile(folder / "a.txt");
        TempPrefix::writeHostFile(folder / "B.doc");
        fs::create_directory(folder / "sub");
    }
    // The listing made once the folder's times have settled, or as if within the tick of its
    // last change.
    platform::dosfs::StampedListing listed(bool settled, unsigned switches = EveryEntry) {
        if (settled) {
            TempPrefix::waitUntilSettled(folder);
        } else {
            const std::int64_t at = lastChange(folder);
            prefix.fs().setListingClock([at] { return at; });
        }
        auto listing = prefix.fs().listFolderStamped("c:\\work", "*.*", switches);
        prefix.fs().setListingClock(nullptr);
        return listing;
    }

    TempPrefix prefix;
    fs::path folder = prefix.driveC() / "work";
};

TEST_F(StampedListingTest, ListsAsListFolderAndStampsOnlyWhatALaterChangeMustChange) {
    const auto settled = listed(true);
    std::vector<std::string> names, expected;
    for (const auto& entry : settled.entries)
        names.push_back(entry.name);
    for (const auto& entry : prefix.fs().listFolder("c:\\work", "*.*", EveryEntry))
        expected.push_back(entry.name);
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(settled.stamp.has_value());
    EXPECT_EQ(settled.stamp, prefix.fs().folderStamp("c:\\WORK\\"));

    // Within the tick of the last change, without every entry, or with a link among them (whose
    // target may turn into a folder or out of one), the folder's times prove nothing.
    EXPECT_FALSE(listed(false).stamp.has_value());
    EXPECT_FALSE(listed(true, list::FilesOnly | list::Hidden | list::System).stamp.has_value());
    EXPECT_FALSE(listed(true, list::Folders | list::Hidden).stamp.has_value());
    fs::create_symlink("a.txt", folder / "to-a.lnk");
    EXPECT_FALSE(listed(true).stamp.has_value());
    EXPECT_FALSE(prefix.fs().listFolderStamped("c:\\missing", "*.*", EveryEntry).stamp);
    EXPECT_FALSE(prefix.fs().folderStamp("c:\\work\\a.txt").has_value());
}

TEST_F(StampedListingTest, EveryChangeOfTheEntriesChangesTheStampAWriteIntoAFileDoesNot) {
    const auto stamp = listed(true).stamp;
    ASSERT_TRUE(stamp.has_value());
    TempPrefix::writeHostFile(folder / "a.txt", "new content");
    EXPECT_EQ(prefix.fs().folderStamp("c:\\work"), stamp);

    struct Case {
        const char* what;
        void (*change)(const fs::path& folder);
    };
    const Case cases[] = {
        {"add", [](const fs::path& f) { TempPrefix::writeHostFile(f / "new.txt"); }},
        {"remove", [](const fs::path& f) { fs::remove(f / "B.doc"); }},
        {"rename", [](const fs::path& f) { fs::rename(f / "a.txt", f / "A.TXT"); }},
        {"folder", [](const fs::path& f) { fs::create_directory(f / "sub2"); }},
        // The times put back by hand: the change time still moves.
        {"times put back",
         [](const fs::path& f) {
             struct stat before {};
             ::stat(f.c_str(), &before);
             TempPrefix::writeHostFile(f / "quiet.txt");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, f.c_str(), times, 0);
         }},
    };
    for (const Case& c : cases) {
        const auto before = listed(true).stamp;
        ASSERT_TRUE(before.has_value()) << c.what;
        c.change(folder);
        EXPECT_NE(prefix.fs().folderStamp("c:\\work"), before) << c.what;
    }
    fs::rename(folder, prefix.driveC() / "old");
    fs::create_directory(folder);
    EXPECT_NE(prefix.fs().folderStamp("c:\\work"), stamp); // another folder of that name
}

} // namespace
