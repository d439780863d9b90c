/*
 * Checks how a folder's listing is compared with the names saved in its kiv.dat, how that file is
 * replaced by a save, and how a list of untouchable folders stops both. A test first lays record
 * files on the host side of a temporary prefix, then calls checkFolder, saveFolder or
 * IsUntouchable through the prefix's DOS file system, and last looks at the bytes, stored
 * attributes and links left on the host. The preparation has to come before the call, because a
 * missing record file is itself a tested case: it is created empty. The matching is also held
 * against a plain linear search on pseudo-random lists.
 */
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/untouchable_list.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/canary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Names = std::vector<std::string>;
using kiv::testing::Canaries;

// The untouchable list is looked up in this folder, and the fixture writes it at the matching host
// path, driveC() / "windows". Change both together, or the tests would prepare a list that the
// calls do not read.
constexpr const char* WinDir = "c:\\windows\\";

// GoogleTest constructs a new fixture object for each test, so a snapshot or list written by one
// test is not carried to the next through these members.
class SnapshotTest : public ::testing::Test {
protected:
    // Must stay declared before folder: members are initialised in declaration order, and folder's
    // initialiser calls prefix.driveC().
    TempPrefix prefix;
    fs::path folder = prefix.driveC() / "work";
    // The DOS spelling of the host path in folder. The calls get this one and the assertions look
    // at the other, so the two have to name the same directory. The closing backslash matters,
    // since untouchable paths are compared with it.
    const std::string dosFolder = "c:\\work\\";

    void SetUp() override { fs::create_directories(folder); }
    // Replaces the whole list. Its records are 128 bytes long, while those of kiv.dat are 100; the
    // wrong length would shift the start of every record after the first.
    void untouchable(const Names& paths) {
        TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                                  records(paths, 128));
    }
    // Takes raw bytes rather than names so that a test can also place gaps and records past the
    // end of the list.
    void snapshot(const std::string& bytes) {
        TempPrefix::writeHostFile(folder / "kiv.dat", bytes);
    }
    // The listing is handed over as names, so a test can claim files that do not exist in the
    // folder; the result depends on these names and on the stored records.
    CheckResult check(const Names& listed) {
        return checkFolder(prefix.fs(), WinDir, dosFolder, listed);
    }
};

TEST_F(SnapshotTest, UntouchableMatchesWholePathsUnderTheNameComparison) {
    untouchable({"c:\\windows\\", "c:\\games\\old\\"});
    const std::vector<std::pair<std::string, bool>> cases = {
        {"c:\\windows\\", true},        {"C:\\WINDOWS\\", true}, {"c:\\windows\\system\\", false},
        {"c:\\windows", false},         {"c:\\games\\", false},  {"C:\\Games\\Old\\", true},
        {"c:\\games\\old\\x\\", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(IsUntouchable(prefix.fs(), WinDir, path), expected) << path;
}

TEST_F(SnapshotTest, UntouchableListEndsAtTheFirstEmptyRecord) {
    untouchable({"c:\\a\\"});
    const fs::path file = prefix.driveC() / "windows" / "kiv-untouchable.dat";
    TempPrefix::writeHostFile(file, record("c:\\a\\", 128) + std::string(128, '\0') +
                                        record("c:\\b\\", 128));
    EXPECT_TRUE(IsUntouchable(prefix.fs(), WinDir, "c:\\a\\"));
    EXPECT_FALSE(IsUntouchable(prefix.fs(), WinDir, "c:\\b\\"));
}

TEST_F(SnapshotTest, MissingUntouchableFileIsCreatedEmptyAndListsNothing) {
    const fs::path file = prefix.driveC() / "windows" / "kiv-untouchable.dat";
    ASSERT_FALSE(fs::exists(file));
    EXPECT_FALSE(IsUntouchable(prefix.fs(), WinDir, "c:\\"));
    // hostFile gives no value for a missing file, so comparing with "" proves both that the file
    // now exists and that it holds no bytes.
    EXPECT_EQ(hostFile(file), "");
}

TEST_F(SnapshotTest, CheckComparesNamesAndKeepsListingAndRecordOrder) {
    struct Case {
        const char* what;
        Names listed, stored, newFiles, deletedFiles;
    };
    // In "duplicates" the first stored "a" uses up "A", the second uses up "a", and the third
    // finds nothing left and is deleted. In "first match removed" the stored "x" takes "X",
    // although an exact "x" follows. In "kiv.dat" the listed exact name is dropped, the first
    // stored "kiv.dat" then uses up the listed "KIV.DAT", the second is passed over in silence,
    // and "Kiv.Dat" is reported as deleted.
    const std::vector<Case> cases = {
        {"new and deleted",
         {"b", "a", "c"},
         {"c", "d", "Old File.TXT"},
         {"b", "a"},
         {"d", "Old File.TXT"}},
        {"case-only rename", {"README.TXT"}, {"readme.txt"}, {}, {}},
        {"latin-1 case", {"CAF\xC3\x89.txt"}, {"caf\xC3\xA9.TXT"}, {}, {}},
        // Each listed name answers one record, the first remaining one that matches.
        {"duplicates", {"A", "a", "b"}, {"a", "a", "a"}, {"b"}, {"a"}},
        {"first match removed", {"X", "x"}, {"x"}, {"x"}, {}},
        // Exactly "kiv.dat" is never listed as new nor deleted; other spellings are names.
        {"kiv.dat",
         {"kiv.dat", "KIV.DAT", "x"},
         {"kiv.dat", "kiv.dat", "Kiv.Dat"},
         {"x"},
         {"Kiv.Dat"}},
        {"nothing saved", {"a", "kiv.dat"}, {}, {"a"}, {}},
        {"empty folder", {}, {"a"}, {}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        snapshot(records(c.stored, 100));
        const CheckResult result = check(c.listed);
        EXPECT_EQ(result.newFiles, c.newFiles);
        EXPECT_EQ(result.deletedFiles, c.deletedFiles);
        EXPECT_EQ(hostFile(folder / "kiv.dat"), records(c.stored, 100)) << "check changed it";
    }
}

TEST_F(SnapshotTest, CheckReadsTheSnapshotOnlyToItsFirstEmptyRecord) {
    // Both kinds of empty record end the list: a gap of zero bytes here, and a stored text of
    // length 0 below. If reading went on, "b" would be reported as deleted too.
    snapshot(record("a", 100) + std::string(100, '\0') + record("b", 100));
    EXPECT_EQ(check({}).deletedFiles, Names{"a"});
    snapshot(record("a", 100) + record("", 100) + record("b", 100));
    EXPECT_EQ(check({}).deletedFiles, Names{"a"});
}

TEST_F(SnapshotTest, CheckOfAFolderNeverSavedLeavesAnEmptyVisibleSnapshot) {
    const CheckResult result = check({"a", "b"});
    EXPECT_EQ(result.newFiles, (Names{"a", "b"}));
    EXPECT_TRUE(result.deletedFiles.empty());
    // The check itself creates the missing file, with no bytes and no stored attributes. The
    // hidden and system attributes come with a save, so they must not appear here.
    EXPECT_EQ(hostFile(folder / "kiv.dat"), "");
    EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "");
}

TEST_F(SnapshotTest, UntouchableFolderIsNeitherCheckedNorSaved) {
    untouchable({"C:\\WORK\\"});
    EXPECT_TRUE(check({"a"}).newFiles.empty());
    // In a folder that is not untouchable the same check would have left an empty kiv.dat, so its
    // absence shows that the list is consulted before the snapshot is opened.
    EXPECT_FALSE(fs::exists(folder / "kiv.dat"));
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {"a"}), SaveOutcome::Untouchable);
    EXPECT_FALSE(fs::exists(folder / "kiv.dat"));

    snapshot(records({"old"}, 100));
    storeAttributes(folder / "kiv.dat", "0x6");
    // "old" is stored but not listed, so it would be reported as deleted if the snapshot were read
    // at all.
    EXPECT_TRUE(check({"a"}).deletedFiles.empty());
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {"a"}), SaveOutcome::Untouchable);
    EXPECT_EQ(hostFile(folder / "kiv.dat"), records({"old"}, 100));
    EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "0x6");
}

TEST_F(SnapshotTest, FolderBelowAnUntouchableOneIsCheckedAndSaved) {
    untouchable({"c:\\"});
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {"a"}), SaveOutcome::Saved);
    EXPECT_EQ(check({"b"}).newFiles, Names{"b"});
}

TEST_F(SnapshotTest, CheckStopsAfterItsBoundOfRecords) {
    // Records 1 ... 1000000 are read; record 1000001 is past the bound.
    std::string bytes;
    // Room for 1000001 records of 100 bytes, about 100 MB, taken at once so that the string does
    // not grow by repeated copying.
    bytes.reserve(std::size_t{1000001} * 100);
    const std::string same = record("x", 100);
    // Adds 999999 records, which makes "last read" record 1000000 and "past the bound" record
    // 1000001.
    for (int i = 1; i < 1000000; ++i)
        bytes += same;
    bytes += record("last read", 100) + record("past the bound", 100);
    snapshot(bytes);
    const CheckResult result = check({});
    // Nothing is listed, so each record that was read counts as deleted and the size is the number
    // of records read. The assertion is a fatal one because back() below needs a list that is not
    // empty.
    ASSERT_EQ(result.deletedFiles.size(), 1000000u);
    EXPECT_EQ(result.deletedFiles.back(), "last read");
}

// The check as the plain linear search does it, to hold the faster matching against.
CheckResult linearCheck(const Names& listed, const Names& stored) {
    // Folds byte by byte, which is enough for the ASCII names it is given. A name with other
    // letters in the pool below would need the real name comparison here. The unsigned char
    // parameter keeps negative values away from std::tolower, where they are undefined.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    CheckResult r;
    // Starts with all listed names as new, apart from the exact "kiv.dat"; the stored records then
    // strike out what they match, so the remaining names keep their listing order.
    for (const auto& n : listed)
        if (n != "kiv.dat") r.newFiles.push_back(n);
    for (const auto& s : stored) {
        // The match is tried before the "kiv.dat" exception is looked at, so a stored "kiv.dat"
        // can still use up a listed "KIV.DAT". Swapping the two steps would change the result.
        auto hit = std::find_if(r.newFiles.begin(), r.newFiles.end(),
                                [&](const std::string& n) { return lower(n) == lower(s); });
        if (hit != r.newFiles.end())
            r.newFiles.erase(hit);
        else if (s != "kiv.dat")
            r.deletedFiles.push_back(s);
    }
    return r;
}

TEST_F(SnapshotTest, CheckGivesTheLinearSearchResultWithDuplicatesAndCaseVariants) {
    // The fixed seed gives the same sequence in every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    // Eight spellings of five names under case folding. Lists of 0 to 8 draws from so small a pool
    // often hold duplicates and case variants, and now and then one of the lists is empty.
    const Names pool = {"a", "A", "b", "B.txt", "b.TXT", "kiv.dat", "KIV.DAT", "c"};
    auto pick = [&](std::size_t count) {
        Names names;
        for (std::size_t i = 0; i < count; ++i)
            names.push_back(pool[random() % pool.size()]);
        return names;
    };
    for (int round = 0; round < 200; ++round) {
        const Names listed = pick(random() % 9);
        const Names stored = pick(random() % 9);
        snapshot(records(stored, 100));
        const CheckResult expected = linearCheck(listed, stored);
        const CheckResult result = check(listed);
        ASSERT_EQ(result.newFiles, expected.newFiles) << round;
        ASSERT_EQ(result.deletedFiles, expected.deletedFiles) << round;
    }
}

TEST_F(SnapshotTest, SaveWritesEveryNameInOrderHiddenAndSystem) {
    snapshot(records({"stale", "older", "oldest"}, 100));
    storeAttributes(folder / "kiv.dat", "0x7"); // read-only too: cleared before the replace
    const std::string longest(96, 'n');
    const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
    // "kiv.dat" is saved like any other name, although a check never reports it. The 97-byte name
    // is cut into pieces of 93 and 4 bytes, so these six names take seven records.
    const Names listed = {"b", std::string(97, 'x'), "kiv.dat", japan, longest, "A"};
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, listed), SaveOutcome::Saved);
    // The 97-byte name goes on over two records; the 96-byte one fits its record as ever.
    EXPECT_EQ(hostFile(folder / "kiv.dat"),
              records({"b"}, 100) + longRecords(std::string(97, 'x'), 100) +
                  records({"kiv.dat"}, 100) + ownRecord(japan, 100) + records({longest, "A"}, 100));
    EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "0x6");
}

TEST_F(SnapshotTest, SaveOfAnEmptyListGivesAHiddenSystemFileOfNoBytes) {
    // The stale record must be gone afterwards: an empty save has to leave zero bytes, not an old
    // list that the next check would read.
    snapshot(records({"stale"}, 100));
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {}), SaveOutcome::Saved);
    EXPECT_EQ(hostFile(folder / "kiv.dat"), "");
    EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "0x6");
    // A file added afterwards is new.
    EXPECT_EQ(check({"added"}).newFiles, Names{"added"});
}

TEST_F(SnapshotTest, SaveThenCheckWithoutChangeFindsNothing) {
    // The 100-byte name takes two records (93 + 7) and the 255-byte one three (93 + 93 + 69), so
    // the check has to join pieces before it compares.
    const Names listed = {"a", "B", "kiv.dat", std::string(100, 'l'), std::string(255, 'm')};
    ASSERT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, listed), SaveOutcome::Saved);
    const CheckResult result = check(listed);
    // Names longer than a record are kept whole, so they are found again.
    EXPECT_TRUE(result.newFiles.empty());
    EXPECT_TRUE(result.deletedFiles.empty());
    // ... and one of them gone is deleted, named in full.
    EXPECT_EQ(check({"a", "B", std::string(100, 'l')}).deletedFiles, Names{std::string(255, 'm')});
}

// Names the code page cannot hold, saved from the folder as it is listed, are found again at the
// next check; so are their case variants in the code page's letters, and only those.
TEST_F(SnapshotTest, NamesTheCodePageCannotHoldAreSavedAndFoundAgain) {
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC"; // two characters of three bytes
    std::string atTheLimit = "\xC3\x84";                // Ä, then 93 bytes: 1 + 95 stored
    for (int i = 0; i < 15; ++i)
        atTheLimit += cjk;
    atTheLimit += "\xE6\x97\xA5";
    // With the mark this is 97 bytes, one more than a record holds. Were it cut at the record's
    // end it would read back as atTheLimit, and the check would report one new and one deleted
    // name.
    const std::string oneOver = atTheLimit + "X";
    const Names names = {"\xD0\x94\xD0\xBE\xD0\xBC.txt", // Cyrillic
                         "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
                         cjk + ".TXT",
                         "\xF0\x9F\x98\x80.png",
                         "caf\xE9.txt", // not UTF-8
                         "\xC2\x81lead",
                         "\xC3\x84" + cjk + ".TXT",
                         "plain.txt",
                         atTheLimit,
                         oneOver};
    for (const auto& name : names)
        TempPrefix::writeHostFile(folder / name);
    // Lists the folder afresh on each call, since files are renamed between the checks. The Hidden
    // and System flags let the saved kiv.dat into the listing as well, where the check has to pass
    // over it.
    const auto listed = [&] {
        Names files;
        for (const auto& e : prefix.fs().listFolder(
                 dosFolder, "*.*", platform::dosfs::list::Hidden | platform::dosfs::list::System))
            files.push_back(e.name);
        return files;
    };
    ASSERT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, listed()), SaveOutcome::Saved);
    CheckResult result = check(listed());
    EXPECT_TRUE(result.newFiles.empty()) << "one over its record goes on in the next";
    EXPECT_TRUE(result.deletedFiles.empty());

    // Ä and T fold, Д does not.
    fs::rename(folder / ("\xC3\x84" + cjk + ".TXT"), folder / ("\xC3\xA4" + cjk + ".txt"));
    fs::rename(folder / "\xD0\x94\xD0\xBE\xD0\xBC.txt", folder / "\xD0\xB4\xD0\xBE\xD0\xBC.txt");
    result = check(listed());
    EXPECT_EQ(result.newFiles, (Names{"\xD0\xB4\xD0\xBE\xD0\xBC.txt"}));
    EXPECT_EQ(result.deletedFiles, Names{"\xD0\x94\xD0\xBE\xD0\xBC.txt"});
}

TEST_F(SnapshotTest, FailedSaveKeepsTheOldSnapshotWholeAndLeavesNoListedFile) {
    const std::string old = records({"one", "two"}, 100);
    snapshot(old);
    storeAttributes(folder / "kiv.dat", "0x6");
    TempPrefix::writeHostFile(folder / "one");
    // Lets every other operation through and fails just the replacing step, so the save breaks off
    // at the point where the old snapshot would give way to the new one.
    prefix.fs().setFaultHook([](platform::dosfs::Operation op, const fs::path&) {
        return op == platform::dosfs::Operation::Replace;
    });
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {"one", "three"}), SaveOutcome::Failed);
    prefix.fs().setFaultHook(nullptr);
    EXPECT_EQ(hostFile(folder / "kiv.dat"), old);
    Names listed;
    for (const auto& e : prefix.fs().listFolder(
             dosFolder, "*.*", platform::dosfs::list::Hidden | platform::dosfs::list::System))
        listed.push_back(e.name);
    // "three" was merely a name passed to the save and was never a file. A temporary file left
    // visible by the failed save would show up here as a third entry.
    EXPECT_EQ(listed, (Names{"kiv.dat", "one"}));
}

// A snapshot that is a link to a missing file reads as one that cannot be opened: the check
// finds every file new and creates nothing where the link points; a save replaces the link.
TEST_F(SnapshotTest, ADanglingSnapshotLinkNeverCreatesItsTarget) {
    const fs::path target = prefix.path() / "elsewhere" / "made.dat";
    // The target's folder exists, so opening the link in a creating mode could really make the
    // file. Without this folder the test would pass for the wrong reason.
    fs::create_directories(target.parent_path());
    fs::create_symlink(target, folder / "kiv.dat");
    TempPrefix::writeHostFile(folder / "one");
    const CheckResult result = check({"kiv.dat", "one"});
    EXPECT_EQ(result.newFiles, Names{"one"});
    EXPECT_TRUE(result.deletedFiles.empty());
    EXPECT_FALSE(fs::exists(target));

    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {"one"}), SaveOutcome::Saved);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::is_symlink(folder / "kiv.dat"));
    EXPECT_EQ(hostFile(folder / "kiv.dat"), records({"one"}, 100));
    EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "0x6");
}

// The one-folder check only reads what is there: a snapshot or untouchable list that is a link
// off the drives, a pipe, a device or a folder reads as empty and is left as it is, with the files
// outside the prefix it leads to; a read-only snapshot is read and keeps its bytes and attributes.
TEST_F(SnapshotTest, CheckOfOneFolderReadsItsFilesAndChangesNothingTheyLeadTo) {
    // Lies beside the prefix and not below it, so a link into it leads off the drives.
    const fs::path outside =
        prefix.path().parent_path() / (prefix.path().filename().string() + "-out");
    // The lists lie among the canaries, and are asserted with them.
    TempPrefix::writeHostFile(outside / "list.dat", records({"one", "gone"}, 100));
    // Names the tested folder itself: if the link to this list were followed, the folder would be
    // untouchable and the check would report nothing instead of the deleted "old".
    TempPrefix::writeHostFile(outside / "untouchable.dat", records({"c:\\work\\"}, 128));
    const Canaries canaries(outside);
    const fs::path untouchableFile = prefix.driveC() / "windows" / "kiv-untouchable.dat";
    const struct {
        const char* what;
        std::function<void()> make; // the folder's kiv.dat, or the untouchable list
        Names newFiles, deletedFiles;
    } cases[] = {
        {"link off the drives",
         [&] { fs::create_symlink(outside / "list.dat", folder / "kiv.dat"); },
         {"one"},
         {}},
        {"dangling link off the drives",
         [&] { fs::create_symlink(outside / "made.dat", folder / "kiv.dat"); },
         {"one"},
         {}},
        {"pipe", [&] { ASSERT_EQ(::mkfifo((folder / "kiv.dat").c_str(), 0644), 0); }, {"one"}, {}},
        {"device",
         [&] {
             // Where nodes cannot be made here, a link to one (never followed) stands in.
             if (::mknod((folder / "kiv.dat").c_str(), S_IFCHR | 0644, ::makedev(1, 5)) != 0)
                 fs::create_symlink("/dev/zero", folder / "kiv.dat");
         },
         {"one"},
         {}},
        {"folder", [&] { fs::create_directory(folder / "kiv.dat"); }, {"one"}, {}},
        {"read-only",
         [&] {
             // The bytes and the attribute go in before the write permission is taken away,
             // because an ordinary user needs write permission on a file to set a user attribute.
             snapshot(records({"one", "old"}, 100));
             storeAttributes(folder / "kiv.dat", "0x7");
             fs::permissions(folder / "kiv.dat", fs::perms::owner_read);
         },
         {},
         {"old"}},
        {"untouchable list a link off the drives",
         [&] {
             // The loop has already written an empty list at this path, and creating a link fails
             // where something exists.
             fs::remove(untouchableFile);
             fs::create_symlink(outside / "untouchable.dat", untouchableFile);
             snapshot(records({"one", "old"}, 100));
         },
         {},
         {"old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a link itself and not what it points to, so the files outside
        // survive from case to case; it also copes with the folder, pipe and device cases.
        fs::remove_all(folder / "kiv.dat");
        fs::remove_all(untouchableFile);
        // An empty list is put in place because the check would otherwise create the missing file,
        // and the fingerprint of the windows folder would differ.
        TempPrefix::writeHostFile(untouchableFile, "");
        c.make();
        // Both fingerprints are taken after make() and before the check, so a difference can come
        // from the check alone.
        const auto before = Canaries::fingerprint(folder);
        const auto listBefore = Canaries::fingerprint(prefix.driveC() / "windows");
        const CheckResult result = check({"one"});
        EXPECT_EQ(result.newFiles, c.newFiles);
        EXPECT_EQ(result.deletedFiles, c.deletedFiles);
        EXPECT_EQ(Canaries::fingerprint(folder), before);
        EXPECT_EQ(Canaries::fingerprint(prefix.driveC() / "windows"), listBefore);
        EXPECT_EQ(canaries.changes(), "");
        EXPECT_FALSE(fs::exists(outside / "made.dat"));
    }
}

// A one-folder save replaces a read-only old snapshot (as after clearing its attributes) and
// removes what a killed program left in the folder.
TEST_F(SnapshotTest, SaveReplacesAReadOnlySnapshotAndRemovesStaleTemporaries) {
    snapshot(records({"old"}, 100));
    // The stored attribute includes the read-only bit. The save must get past it, and the new file
    // must carry 0x6, without that bit.
    storeAttributes(folder / "kiv.dat", "0x7");
    const std::string stale = ".kiv~tmp.999999999.1"; // above any process id the host gives
    TempPrefix::writeHostFile(folder / stale, "whole");
    EXPECT_EQ(saveFolder(prefix.fs(), WinDir, dosFolder, {"a", "b"}), SaveOutcome::Saved);
    EXPECT_EQ(hostFile(folder / "kiv.dat"), records({"a", "b"}, 100));
    EXPECT_EQ(storedAttributes(folder / "kiv.dat"), "0x6");
    EXPECT_FALSE(fs::exists(folder / stale));
}

} // namespace
