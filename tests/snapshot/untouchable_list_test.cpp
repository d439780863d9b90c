// The untouchable-folders file as its window reads and writes it, and the walks' view of it: the
// plain test's answers, the file read once while it stays as it was (however recently it was
// written), and every change seen: at the next folder when the file is replaced or changes size
// or times, at the latest one clock step later when it is rewritten in place within the step of
// its last change.

#include "kiv/snapshot/untouchable_list.h"
#include "tests/snapshot/snapshot_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

class UntouchableListTest : public ::testing::Test {
protected:
    void write(const Names& entries) { TempPrefix::writeHostFile(file, records(entries, 128)); }

    TempPrefix prefix;
    fs::path file = prefix.driveC() / "windows" / "kiv-untouchable.dat";
};

// Entries as another program may write them (upper case, without the backslash, spelled with
// letters of the code page), tested against the paths a walk forms: the list answers as the
// plain test does, for each path.
TEST_F(UntouchableListTest, AnswersAsThePlainTestDoes) {
    write({"C:\\WINDOWS\\", "c:\\games", "d:\\Été\\", "d:\\straße\\", "c:\\a b\\", "c:\\x\\"});
    // Š as the code page stores it (0x8A); an empty record ends the list: what follows it is no
    // entry.
    TempPrefix::writeHostFile(file, TempPrefix::readHostFile(file) +
                                        rawRecord("D:\\\x8aKODA\\", 128) + std::string(128, '\0') +
                                        records({"c:\\after\\"}, 128));
    const Names paths = {"C:\\windows\\",
                         "c:\\Windows\\",
                         "c:\\windows\\system\\",
                         "c:\\games\\",
                         "c:\\games",
                         "D:\\ÉTÉ\\",
                         "d:\\été\\",
                         "d:\\škoda\\",
                         "d:\\STRASSE\\",
                         "d:\\STRAßE\\",
                         "c:\\A B\\",
                         "c:\\a  b\\",
                         "c:\\X\\",
                         "c:\\after\\",
                         "c:\\",
                         ""};
    UntouchableList list{WinDir};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(list.contains(prefix.fs(), path), IsUntouchable(prefix.fs(), WinDir, path));
    }
    EXPECT_TRUE(list.contains(prefix.fs(), "c:\\windows\\"));
    EXPECT_TRUE(list.contains(prefix.fs(), "d:\\ŠKODA\\"));
    EXPECT_FALSE(list.contains(prefix.fs(), "c:\\games\\"));
    EXPECT_FALSE(list.contains(prefix.fs(), "c:\\after\\"));
}

// A list of 80,000 entries (10 MB) tested for 420 folders: read whole once, or twice when it was
// written within the clock step before the first read, and never again while it stays as it was.
TEST_F(UntouchableListTest, ALongUnchangedListIsReadOncePerWalk) {
    Names entries;
    for (int i = 0; i < 80000; ++i)
        entries.push_back("c:\\long\\folder-number-" + std::to_string(i) + "\\");
    write(entries);
    ASSERT_GE(fs::file_size(file), 10'000'000u);
    UntouchableList list{WinDir};
    int listed = 0;
    for (int folder = 0; folder < 420; ++folder) {
        const std::string path = "C:\\LONG\\FOLDER-NUMBER-" + std::to_string(folder * 190) + "\\";
        if (list.contains(prefix.fs(), path)) ++listed;
        EXPECT_FALSE(list.contains(prefix.fs(), "c:\\long\\folder-" + std::to_string(folder)));
    }
    EXPECT_EQ(listed, 420);
    EXPECT_GE(list.reads(), 1u);
    EXPECT_LE(list.reads(), 2u);
    EXPECT_NE(list.entries(), nullptr);

    TempPrefix::waitUntilSettled(file);
    const auto reads = list.reads();
    for (int folder = 0; folder < 420; ++folder)
        ASSERT_TRUE(list.contains(prefix.fs(), entries[static_cast<std::size_t>(folder)]));
    EXPECT_LE(list.reads(), reads + 1) << "at most one more read once the step has passed";
    const auto settledReads = list.reads();
    for (int folder = 0; folder < 420; ++folder)
        ASSERT_FALSE(list.contains(prefix.fs(), "c:\\other\\" + std::to_string(folder) + "\\"));
    EXPECT_EQ(list.reads(), settledReads);
}

// Each change counts from the next test on: the window's save (a new file renamed over the old
// one), a rewrite in place that changes the size, one that keeps the size (seen by its times,
// or within the step of the last change at the latest once that step has passed), removal.
TEST_F(UntouchableListTest, EveryChangeOfTheFileIsSeen) {
    write({"c:\\one\\"});
    UntouchableList list{WinDir};
    ASSERT_TRUE(list.contains(prefix.fs(), "c:\\one\\"));

    // As the window saves it: a new file renamed over the old one.
    ASSERT_TRUE(prefix.fs().replaceFile("c:\\windows\\kiv-untouchable.dat",
                                        records({"c:\\two\\"}, 128), 0));
    EXPECT_TRUE(list.contains(prefix.fs(), "c:\\two\\")) << "replaced: at the next test";
    EXPECT_FALSE(list.contains(prefix.fs(), "c:\\one\\"));

    write({"c:\\three\\", "c:\\four\\"});
    EXPECT_TRUE(list.contains(prefix.fs(), "c:\\four\\")) << "grown in place: at the next test";

    // The same size, written in place: its times tell it, unless it came within the step of the
    // last change; then the test after that step tells it.
    write({"c:\\thr33\\", "c:\\four\\"});
    const bool seenAtOnce = list.contains(prefix.fs(), "c:\\thr33\\");
    TempPrefix::waitUntilSettled(file);
    EXPECT_TRUE(list.contains(prefix.fs(), "c:\\thr33\\"));
    EXPECT_FALSE(list.contains(prefix.fs(), "c:\\three\\"));
    RecordProperty("same_size_rewrite_seen_at_once", seenAtOnce ? 1 : 0);

    fs::remove(file);
    EXPECT_FALSE(list.contains(prefix.fs(), "c:\\four\\")) << "removed: an empty list";
    EXPECT_TRUE(fs::exists(file)) << "the plain test made it, empty";
    EXPECT_EQ(fs::file_size(file), 0u);
    write({"c:\\five\\"});
    EXPECT_TRUE(list.contains(prefix.fs(), "c:\\five\\"));
}

// The file as its window reads and writes it: where it lies, its entries lower-cased, replaced
// whole, and which entries a record can hold.
class UntouchableFileTest : public ::testing::Test {
protected:
    fs::path file() const { return prefix.driveC() / "windows" / "kiv-untouchable.dat"; }
    std::string bytes() const { return TempPrefix::readHostFile(file()); }

    TempPrefix prefix;
};

TEST(UntouchableFile, LiesInTheWindowsDirectory) {
    EXPECT_EQ(untouchableFilePath("c:\\windows\\"), "c:\\windows\\kiv-untouchable.dat");
    EXPECT_EQ(untouchableFilePath("d:\\winnt\\"), "d:\\winnt\\kiv-untouchable.dat");
}

TEST_F(UntouchableFileTest, ReadingCreatesAMissingFileEmpty) {
    ASSERT_FALSE(fs::exists(file()));
    EXPECT_TRUE(readUntouchableFolders(prefix.fs(), WinDir).empty());
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
    EXPECT_EQ(prefix.fs().attributes("c:\\windows\\kiv-untouchable.dat"), dosfs::attr::Normal);
}

TEST_F(UntouchableFileTest, ReadingLowerCasesAndStopsAtTheFirstEmptyRecord) {
    // Written by another program: upper case, then an empty text, then a record never read.
    TempPrefix::writeHostFile(file(), records({"C:\\PROGRAM FILES\\", "D:\\ÉTÉ\\"}, 128) +
                                          rawRecord("", 128) + record("c:\\after\\", 128));
    EXPECT_EQ(readUntouchableFolders(prefix.fs(), WinDir),
              (Names{"c:\\program files\\", "d:\\été\\"}));
    // The untouchable test matches such an entry too.
    EXPECT_TRUE(IsUntouchable(prefix.fs(), WinDir, "c:\\program files\\"));
    EXPECT_FALSE(IsUntouchable(prefix.fs(), WinDir, "c:\\after\\"));
}

TEST_F(UntouchableFileTest, SavingWritesOneRecordPerEntryInListOrder) {
    const Names entries{"c:\\windows\\", "c:\\", "c:\\windows\\", "d:\\spiele für dich\\"};
    ASSERT_TRUE(saveUntouchableFolders(prefix.fs(), WinDir, entries));
    EXPECT_EQ(bytes(), records(entries, 128));
    EXPECT_EQ(readUntouchableFolders(prefix.fs(), WinDir), entries);

    // A shorter list replaces the file whole: no old record follows it.
    ASSERT_TRUE(saveUntouchableFolders(prefix.fs(), WinDir, {"c:\\temp\\"}));
    EXPECT_EQ(bytes(), record("c:\\temp\\", 128));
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
    EXPECT_EQ(bytes(), records({"c:\\one\\"}, 128) + longRecords(longest + "b", 128) +
                           ownRecord("c:\\дом\\", 128) +
                           longRecords("\x81" + ownLongest + "b", 128) +
                           ownRecord(ownLongest, 128) + record(longest, 128));
    EXPECT_EQ(readUntouchableFolders(prefix.fs(), WinDir), entries);
}

TEST_F(UntouchableFileTest, AFileThatCannotBeReplacedStaysAsItWas) {
    const std::string old = record("c:\\old\\", 128);
    TempPrefix::writeHostFile(file(), old);
    prefix.fs().setFaultHook([](platform::dosfs::Operation operation, const fs::path&) {
        return operation == platform::dosfs::Operation::Replace;
    });
    EXPECT_FALSE(saveUntouchableFolders(prefix.fs(), WinDir, {"c:\\new\\", "c:\\newer\\"}));
    EXPECT_EQ(bytes(), old);
    prefix.fs().setFaultHook({});

    ASSERT_TRUE(
        prefix.fs().setAttributes("c:\\windows\\kiv-untouchable.dat", dosfs::attr::ReadOnly));
    EXPECT_FALSE(saveUntouchableFolders(prefix.fs(), WinDir, {"c:\\new\\"}));
    EXPECT_EQ(bytes(), old);
}

TEST(UntouchableFile, EntriesThatDoNotFitARecordAreToldWithTheirLength) {
    const std::string fits = "c:\\" + std::string(120, 'x') + "\\";
    ASSERT_EQ(fits.size(), EntryCapacity);
    const std::string accented = "c:\\" + std::string(116, 'x') + "\\€éü\\"; // 124 code-page bytes
    // Stored as the byte 0x81 and its own bytes: 1 + 123.
    const std::string cyrillic = "c:\\дом\\" + std::string(112, 'x') + "\\";
    const struct {
        std::string entry;
        EntryFault fault;
        std::size_t bytes;
        bool ownBytes;
    } cases[] = {
        {fits, EntryFault::None, 0, false},
        {accented, EntryFault::None, 0, false},
        {cyrillic, EntryFault::None, 0, false},
        {"c:\\a\\😀\\", EntryFault::None, 0, false},
        {fits + "y", EntryFault::TooLong, 125, false},
        {accented + "y", EntryFault::TooLong, 125, false},
        {cyrillic + "y", EntryFault::TooLong, 125, true},
        {std::string("c:\\д\0\\", 7), EntryFault::NotStorable, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto check = checkEntry(c.entry);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.bytes, c.bytes);
        EXPECT_EQ(check.ownBytes, c.ownBytes);
    }
}

} // namespace
