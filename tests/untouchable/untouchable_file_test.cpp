#include "kiv/snapshot/snapshot.h"
#include "kiv/untouchable/untouchable_file.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;
using namespace kiv::untouchable;

constexpr const char* WinDir = "c:\\windows\\";

// GoogleTest builds a new fixture for each test, so the list file is missing until the test
// writes, loads or saves it.
class UntouchableFileTest : public ::testing::Test {
protected:
    // The host's path to the same file that the code under test reaches through WinDir.
    fs::path file() const { return prefix.driveC() / "windows" / "kiv-untouchable.dat"; }
    std::string bytes() const { return TempPrefix::readHostFile(file()); }

    TempPrefix prefix;
};

TEST_F(UntouchableFileTest, LoadingCreatesAMissingFileEmpty) {
    ASSERT_FALSE(fs::exists(file()));
    EXPECT_TRUE(loadUntouchableFolders(prefix.fs(), WinDir).empty());
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
    EXPECT_EQ(prefix.fs().attributes("c:\\windows\\kiv-untouchable.dat"), dosfs::attr::Normal);
}

TEST_F(UntouchableFileTest, LoadingLowerCasesAndStopsAtTheFirstEmptyRecord) {
    // Written by another program: upper case, then an empty text, then a record never read.
    TempPrefix::writeHostFile(
        file(), kiv::testing::records({"C:\\PROGRAM FILES\\", "D:\\ÉTÉ\\"}, 128) +
                    kiv::testing::rawRecord("", 128) + kiv::testing::record("c:\\after\\", 128));
    EXPECT_EQ(loadUntouchableFolders(prefix.fs(), WinDir),
              (Names{"c:\\program files\\", "d:\\été\\"}));
    // The untouchable test matches such an entry too.
    EXPECT_TRUE(kiv::snapshot::IsUntouchable(prefix.fs(), WinDir, "c:\\program files\\"));
    EXPECT_FALSE(kiv::snapshot::IsUntouchable(prefix.fs(), WinDir, "c:\\after\\"));
}

TEST_F(UntouchableFileTest, SavingWritesOneRecordPerEntryInListOrder) {
    // Unsorted and with a duplicate on purpose: saving must neither sort nor merge.
    const Names entries{"c:\\windows\\", "c:\\", "c:\\windows\\", "d:\\spiele für dich\\"};
    ASSERT_TRUE(saveUntouchableFolders(prefix.fs(), WinDir, entries));
    EXPECT_EQ(bytes(), kiv::testing::records(entries, 128));
    EXPECT_EQ(loadUntouchableFolders(prefix.fs(), WinDir), entries);

    // A shorter list replaces the file whole: no old record follows it.
    ASSERT_TRUE(saveUntouchableFolders(prefix.fs(), WinDir, {"c:\\temp\\"}));
    EXPECT_EQ(bytes(), kiv::testing::record("c:\\temp\\", 128));
    ASSERT_TRUE(saveUntouchableFolders(prefix.fs(), WinDir, {}));
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
}

TEST_F(UntouchableFileTest, AnEntryLongerThanARecordGoesOnInTheNext) {
    const std::string longest = "c:\\" + std::string(120, 'a') + "\\"; // 124 bytes
    // Stored as the byte 0x81 and its own bytes, a path of 123 bytes fills the record.
    const std::string ownLongest = "c:\\д" + std::string(117, 'a') + "\\";
    const Names entries{"c:\\one\\",      longest + "b", "c:\\дом\\",
                        ownLongest + "b", ownLongest,    longest};
    ASSERT_TRUE(saveUntouchableFolders(prefix.fs(), WinDir, entries));
    EXPECT_EQ(bytes(), kiv::testing::records({"c:\\one\\"}, 128) +
                           kiv::testing::longRecords(longest + "b", 128) +
                           kiv::testing::ownRecord("c:\\дом\\", 128) +
                           kiv::testing::longRecords("\x81" + ownLongest + "b", 128) +
                           kiv::testing::ownRecord(ownLongest, 128) +
                           kiv::testing::record(longest, 128));
    EXPECT_EQ(loadUntouchableFolders(prefix.fs(), WinDir), entries);
}

TEST_F(UntouchableFileTest, AFileThatCannotBeReplacedStaysAsItWas) {
    const std::string old = kiv::testing::record("c:\\old\\", 128);
    TempPrefix::writeHostFile(file(), old);
    // Returning true makes that operation fail. Only the replacing step is hit, so the earlier
    // steps of the save run as usual.
    prefix.fs().setFaultHook([](platform::dosfs::Operation operation, const fs::path&) {
        return operation == platform::dosfs::Operation::Replace;
    });
    EXPECT_FALSE(saveUntouchableFolders(prefix.fs(), WinDir, {"c:\\new\\", "c:\\newer\\"}));
    EXPECT_EQ(bytes(), old);
    // Without the hook, the next save can fail only because of the read-only attribute.
    prefix.fs().setFaultHook({});

    ASSERT_TRUE(
        prefix.fs().setAttributes("c:\\windows\\kiv-untouchable.dat", dosfs::attr::ReadOnly));
    EXPECT_FALSE(saveUntouchableFolders(prefix.fs(), WinDir, {"c:\\new\\"}));
    EXPECT_EQ(bytes(), old);
}

TEST(DialogTexts, EntriesThatDoNotFitARecordAreNamedWithTheirReason) {
    const std::string fits = "c:\\" + std::string(120, 'x') + "\\";
    ASSERT_EQ(fits.size(), EntryCapacity);
    // In UTF-8 this is 128 bytes, as the three accented characters take 7 there. It fits because
    // the length is counted in code-page bytes.
    const std::string accented = "c:\\" + std::string(116, 'x') + "\\€éü\\"; // 124 code-page bytes
    // Stored as the byte 0x81 and its own bytes: 1 + 123.
    const std::string cyrillic = "c:\\дом\\" + std::string(112, 'x') + "\\";
    // The NUL case passes its length, 7, because a plain literal would end at the NUL and lose the
    // character under test.
    const struct {
        std::string entry;
        EntryFault fault;
        std::string message;
    } cases[] = {
        {fits, EntryFault::None, ""},
        {accented, EntryFault::None, ""},
        {cyrillic, EntryFault::None, ""},
        {"c:\\a\\😀\\", EntryFault::None, ""},
        {fits + "y", EntryFault::TooLong,
         "This path is too long: it has 125 characters, and an untouchable folder can have at "
         "most 124."},
        {accented + "y", EntryFault::TooLong,
         "This path is too long: it has 125 characters, and an untouchable folder can have at "
         "most 124."},
        {cyrillic + "y", EntryFault::TooLong,
         "This path is too long: its characters take 125 bytes, and an untouchable folder can "
         "take at most 124."},
        {std::string("c:\\д\0\\", 7), EntryFault::NotStorable,
         "This path contains a NUL character, which cannot be stored in the list of untouchable "
         "folders."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto check = checkEntry(c.entry);
        EXPECT_EQ(check.fault, c.fault);
        // An entry without a fault must give an empty text.
        EXPECT_EQ(refusalText(check), c.message);
    }
}

} // namespace
