/*
 * Checks how the DOS attribute bits of an entry are put together from two sources: a hex text
 * stored with the host entry, and the entry itself (its kind, its permissions, a leading dot in
 * its name). Each test builds a fresh prefix, prepares the host side directly or through
 * setAttributes, then compares what attributes and storedValue give back. A result of 0 means an
 * entry with no bits set, while an empty optional means that no entry was found.
 */
#include "platform/dosfs/filesystem.h"
#include "tests/platform/host.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;
namespace attr = platform::dosfs::attr;
using kiv::testing::TempPrefix;
using kiv::testing::host::setStoredValue;
using kiv::testing::host::storedValue;

TEST(Attributes, StoredAsLowerCaseHexText) {
    TempPrefix prefix;
    // A variable named fs does not hide the namespace alias: a name before :: is looked up among
    // namespaces and types only, so fs::path still works below.
    auto& fs = prefix.fs();
    const fs::path file = prefix.driveC() / "f.txt";
    TempPrefix::writeHostFile(file);
    struct Case {
        unsigned value;
        const char* text;
        unsigned reads;
    };
    const Case cases[] = {
        {attr::Hidden | attr::System, "0x6", 6},
        {attr::Archive, "0x20", 32},
        {attr::Stored, "0x27", 39},
        {attr::Hidden | attr::Directory | attr::Link, "0x2", 2}, // only the stored bits count
    };
    // The cases run on one file in turn, so they also show that a set replaces the old value:
    // after 0x6, setting Archive leaves 0x20 and not 0x26.
    for (const Case& c : cases) {
        ASSERT_TRUE(fs.setAttributes("C:\\F.TXT", c.value)) << c.text;
        EXPECT_EQ(storedValue(file), std::string(c.text));
        EXPECT_EQ(fs.attributes("c:\\f.txt"), c.reads) << c.text;
    }
    // With no stored bit left the value is removed, not written as 0x0.
    ASSERT_TRUE(fs.setAttributes("c:\\f.txt", attr::Normal));
    EXPECT_FALSE(storedValue(file).has_value());
    EXPECT_EQ(fs.attributes("c:\\f.txt"), 0u);
    EXPECT_TRUE(fs.setAttributes("c:\\f.txt", attr::Normal)); // nothing left to remove
    EXPECT_FALSE(fs.setAttributes("c:\\missing.txt", attr::Hidden));
    EXPECT_FALSE(fs.attributes("c:\\missing.txt").has_value());
}

TEST(Attributes, ReadsWhatOtherToolsStored) {
    TempPrefix prefix;
    const fs::path file = prefix.driveC() / "other.txt";
    TempPrefix::writeHostFile(file);
    struct Case {
        std::string value;
        unsigned reads;
    };
    // Text counts up to the first NUL, so 0x6 with a binary tail reads 6, while 0x6zz has no NUL
    // before its junk and reads 0. The binary case passes its length, 20, because a plain literal
    // would end at the NUL. Malformed text reads as no bits, not as a failure.
    const Case cases[] = {
        {"0x21", 33}, {std::string("0x6\0\x03\x00\x11\xff binary tail", 20), 6},
        {"0X4", 4},   {"0x1006", 6}, // bits outside the stored ones are not read from the store
        {"0x", 0},    {"6", 0},
        {"0x6zz", 0}, {"garbage", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setStoredValue(file, c.value));
        EXPECT_EQ(prefix.fs().attributes("c:\\other.txt"), c.reads) << c.value;
    }
}

TEST(Attributes, ReadOffTheHostEntry) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / ".profile");
    fs::create_directory(c / ".cache");
    TempPrefix::writeHostFile(c / "locked.txt");
    fs::permissions(c / "locked.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    TempPrefix::writeHostFile(c / "windows" / "target.txt");
    // Stored on the target so that the link below can show it answers for itself: c:\file link
    // reads Link, without the 6.
    ASSERT_TRUE(setStoredValue(c / "windows" / "target.txt", "0x6"));
    fs::create_directory_symlink(c / "windows", c / "linked");
    fs::create_symlink("windows/target.txt", c / "file link");
    fs::create_symlink("nowhere", c / "dangling");

    struct Case {
        const char* dos;
        unsigned reads;
    };
    const Case cases[] = {
        {"c:\\windows", attr::Directory},   {"c:\\", attr::Directory},
        {"c:\\.profile", attr::Hidden},     {"c:\\.cache", attr::Directory | attr::Hidden},
        {"c:\\locked.txt", attr::ReadOnly}, {"c:\\linked", attr::Directory | attr::Link},
        {"c:\\file link", attr::Link},      {"c:\\dangling", attr::Link},
    };
    for (const Case& item : cases)
        EXPECT_EQ(fs.attributes(item.dos), item.reads) << item.dos;
}

TEST(Attributes, StoredBitsOnFoldersAndClearingReadOnly) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    ASSERT_TRUE(fs.setAttributes("c:\\windows", attr::Hidden | attr::System));
    EXPECT_EQ(fs.attributes("c:\\windows"), attr::Directory | attr::Hidden | attr::System);

    const fs::path file = prefix.driveC() / "locked.txt";
    TempPrefix::writeHostFile(file);
    fs::permissions(file, fs::perms::owner_read);
    // Mode 0400 alone would read as ReadOnly, so a set without that bit must also give the owner
    // write permission (0200) back.
    ASSERT_TRUE(fs.setAttributes("c:\\locked.txt", attr::Hidden));
    EXPECT_EQ(fs.attributes("c:\\locked.txt"), attr::Hidden);
    EXPECT_NE(kiv::testing::host::mode(file) & 0200, 0u);
    // Setting read-only stores the bit and leaves the host permissions alone.
    ASSERT_TRUE(fs.setAttributes("c:\\locked.txt", attr::ReadOnly));
    EXPECT_EQ(fs.attributes("c:\\locked.txt"), attr::ReadOnly);
    EXPECT_EQ(storedValue(file), std::string("0x1"));
}

TEST(Attributes, FaultHookRefusesTheChange) {
    TempPrefix prefix;
    const fs::path file = prefix.driveC() / "f.txt";
    TempPrefix::writeHostFile(file);
    prefix.fs().setFaultHook([](platform::dosfs::Operation, const fs::path&) { return true; });
    EXPECT_FALSE(prefix.fs().setAttributes("c:\\f.txt", attr::Hidden));
    EXPECT_FALSE(storedValue(file).has_value());
}

} // namespace
