/*
 * Exercises an opened folder handle against a real host directory: the tests arrange files with
 * host calls, act through the handle, then look at the host again. The fixture builds the same
 * Base folder under the C drive for each test, and the handle is opened by its DOS path, whose
 * case need not match. Names given to the handle are looked up without regard to case unless a
 * switch asks for the spelling as written, so several tests put two spellings side by side, which
 * needs a case-sensitive host. A handle that failed to open stays usable, and its calls give empty
 * or failing results.
 */
#include "platform/dosfs/filesystem.h"
#include "tests/platform/host.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace attr = platform::dosfs::attr;
namespace list = platform::dosfs::list;
namespace replace = platform::dosfs::replace;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using kiv::testing::host::mode;
using kiv::testing::host::names;
using kiv::testing::host::setStoredValue;
using kiv::testing::host::storedValue;
using platform::dosfs::Entry;
using platform::dosfs::Folder;
using Names = std::vector<std::string>;

// The part of an entry that the tests compare. The defaulted equality lets whole listings be
// checked in one expectation.
struct Listed {
    std::string name;
    unsigned attributes;
    bool operator==(const Listed&) const = default;
};

// Keeps the order of the entries, so comparing two results also compares how the listings are
// sorted.
std::vector<Listed> listed(const std::vector<Entry>& entries) {
    std::vector<Listed> result;
    for (const Entry& entry : entries)
        result.push_back({entry.name, entry.attributes});
    return result;
}

// A folder of every kind of entry: plain, hidden, system, read-only files, a dot file, plain and
// flagged subfolders, links to a file and to a folder.
class FolderTest : public ::testing::Test {
protected:
    // Each file holds its own name as content, so a later read shows which file was reached and
    // whether it was altered.
    void SetUp() override {
        for (const char* name : {"Plain.txt", "hidden", "system", "readonly", ".dot"})
            TempPrefix::writeHostFile(base / name, name);
        // Attributes are stored as hexadecimal text: 0x1 is read-only, 0x2 hidden, 0x4 system and
        // 0x20 archive, as the expectations below read them back.
        ASSERT_TRUE(setStoredValue(base / "hidden", "0x2"));
        ASSERT_TRUE(setStoredValue(base / "system", "0x4"));
        ASSERT_TRUE(setStoredValue(base / "readonly", "0x1"));
        // The inner folder gives Sub a known content, which shows later that the right folder was
        // opened and that nothing was added to it.
        fs::create_directories(base / "Sub" / "deeper");
        fs::create_directories(base / "flagged");
        ASSERT_TRUE(setStoredValue(base / "flagged", "0x20"));
        // Both targets are relative, so the links resolve inside Base. The tests rely on that when
        // they tell a refused link from a broken one.
        fs::create_symlink("Plain.txt", base / "filelink");
        fs::create_directory_symlink("Sub", base / "dirlink");
    }

    TempPrefix prefix;
    // Initialised from prefix, so it has to stay declared after it.
    fs::path base = prefix.driveC() / "Base";
};

// A handle must list exactly what the file system lists for the same path, for several sets of
// switches.
TEST_F(FolderTest, ListsAsTheFileSystemDoesAndCanLeaveFileAttributesUnread) {
    Folder folder = prefix.fs().openFolder("c:\\BASE\\");
    ASSERT_TRUE(folder.isOpen());
    // The host path has the spelling found on disk and no trailing separator, although the DOS
    // path was in capitals and ended in a backslash.
    EXPECT_EQ(folder.hostPath(), base.native());
    const unsigned every = list::Folders | list::Hidden | list::System;
    for (unsigned switches : {list::FilesOnly, list::Hidden | list::System, every, list::Folders})
        EXPECT_EQ(listed(folder.list("*.*", switches)),
                  listed(prefix.fs().listFolder("c:\\base", "*.*", switches)))
            << switches;

    // Unread: files carry only what their name tells; folders and links carry everything.
    EXPECT_EQ(listed(folder.list("*.*", every | list::FileAttributesUnread)),
              (std::vector<Listed>{{".", attr::Directory},
                                   {"..", attr::Directory},
                                   {".dot", attr::Hidden},
                                   {"dirlink", attr::Directory | attr::Link},
                                   {"filelink", attr::Link},
                                   {"flagged", attr::Directory | attr::Archive},
                                   {"hidden", attr::Normal},
                                   {"Plain.txt", attr::Normal},
                                   {"readonly", attr::Normal},
                                   {"Sub", attr::Directory},
                                   {"system", attr::Normal}}));
    // Without both switches the attributes are needed to filter, so the switch changes nothing.
    EXPECT_EQ(listed(folder.list("*.*", list::Folders | list::FileAttributesUnread)),
              listed(folder.list("*.*", list::Folders)));
    // The mask ignores case too: the small p matches the capital in Plain.txt.
    EXPECT_EQ(listed(folder.list("p*", list::FilesOnly)),
              (std::vector<Listed>{{"Plain.txt", attr::Normal}}));
}

// Short folder attributes tell the plain folders from the others exactly as the whole ones do;
// what the name or the mode already rules out is not read further (the stored bits left out show
// it), and every file and link carries what it did.
TEST_F(FolderTest, ShortFolderAttributesTellThePlainFoldersAsTheWholeOnesDo) {
    // Each of these is ruled out as a plain folder by its name or its mode. Two of them also get a
    // stored system bit, which shows whether the stored value was read.
    for (const char* name : {".hidden", ".system", "ro-folder", "ro-system"})
        fs::create_directory(base / name);
    ASSERT_TRUE(setStoredValue(base / ".system", "0x4"));
    // Stored before the mode is narrowed to 0555, so that storing does not depend on write access
    // to a folder already made read-only.
    ASSERT_TRUE(setStoredValue(base / "ro-system", "0x4"));
    fs::permissions(base / "ro-folder", static_cast<fs::perms>(0555));
    fs::permissions(base / "ro-system", static_cast<fs::perms>(0555));
    // A dot name on a link: the name alone would rule out a folder, but a link must still carry
    // its full attributes.
    fs::create_directory_symlink("ro-folder", base / ".dirlink");
    Folder folder = prefix.fs().openFolder("c:\\base\\");
    const unsigned unread =
        list::Folders | list::Hidden | list::System | list::FileAttributesUnread;
    const auto whole = folder.list("*.*", unread);
    const auto brief = folder.list("*.*", unread | list::FolderAttributesShort);
    // The loop pairs entries by index, so a difference in length has to end the test here.
    ASSERT_EQ(brief.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Entry& w = whole[i];
        const Entry& b = brief[i];
        EXPECT_EQ(b.name, w.name);
        // Only the answer to "is it exactly Directory" has to agree; the other bits may differ.
        // For .system the short form gives Hidden and Directory without the stored 0x4, yet
        // neither form equals Directory.
        EXPECT_EQ(b.attributes == attr::Directory, w.attributes == attr::Directory) << w.name;
        EXPECT_EQ(b.attributes & attr::Directory, w.attributes & attr::Directory) << w.name;
        EXPECT_EQ(b.regular, w.regular) << w.name;
        // Full equality is due for files, for links, and for the two subfolders that neither name
        // nor mode rules out. The four folders made above are left to the exact list below.
        if ((w.attributes & attr::Directory) == 0 || (w.attributes & attr::Link) != 0 ||
            w.name == "flagged" || w.name == "Sub") {
            EXPECT_EQ(b.attributes, w.attributes) << w.name;
        }
    }
    // Gathers the real folders whose short attributes are more than Directory. Sub and the two dot
    // entries equal Directory and drop out.
    std::vector<Listed> ruledOut;
    for (const Entry& entry : brief)
        if (entry.attributes != attr::Directory && (entry.attributes & attr::Directory) != 0 &&
            (entry.attributes & attr::Link) == 0)
            ruledOut.push_back({entry.name, entry.attributes});
    // No System bit appears for .system or ro-system although 0x4 is stored on both. The archive
    // bit of flagged does appear, since only its stored value sets it apart.
    EXPECT_EQ(ruledOut, (std::vector<Listed>{{".hidden", attr::Hidden | attr::Directory},
                                             {".system", attr::Hidden | attr::Directory},
                                             {"flagged", attr::Directory | attr::Archive},
                                             {"ro-folder", attr::ReadOnly | attr::Directory},
                                             {"ro-system", attr::ReadOnly | attr::Directory}}));
    // Without FileAttributesUnread (and so for the window's lists) the switch changes nothing.
    EXPECT_EQ(listed(folder.list("*.*", list::Folders | list::FolderAttributesShort)),
              listed(folder.list("*.*", list::Folders)));
}

// A folder listed and then swapped for a link (here to a folder off the drives) is not opened
// through the link: nothing there is reached, the folder is not open.
TEST_F(FolderTest, AListedFolderSwappedForALinkIsNotFollowed) {
    // Lies beside the prefix, outside its drives, and takes the prefix's own name so that tests
    // with different prefixes do not share it.
    Canaries outside(prefix.path().parent_path() / (prefix.path().filename().string() + "-out"));
    Folder folder = prefix.fs().openFolder("c:\\base\\");
    // Shows that Sub opens while it is a real folder, so the failure below can only come from the
    // swap.
    ASSERT_TRUE(folder.openListedFolder("Sub").isOpen());
    fs::remove_all(base / "Sub");
    fs::create_directory_symlink(outside.folder(), base / "Sub");
    // Cleared so that the value checked below comes from the failed open and not from an earlier
    // call.
    errno = 0;
    Folder swapped = folder.openListedFolder("Sub");
    EXPECT_FALSE(swapped.isOpen());
    // Both values are accepted because Linux reports a link refused by O_NOFOLLOW as ELOOP, or as
    // ENOTDIR when O_DIRECTORY is asked for as well.
    EXPECT_TRUE(errno == ENOTDIR || errno == ELOOP) << errno;
    // Using the folder that failed to open must neither list nor create anything; a file made here
    // would show up among the canaries.
    EXPECT_TRUE(swapped.list("*.*", list::Folders).empty());
    EXPECT_TRUE(swapped.createNew("kiv.dat") == false);
    EXPECT_FALSE(folder.openListedFolder("dirlink").isOpen()) << "a link listed as such too";
    EXPECT_EQ(outside.changes(), "");
}

// A name given to a handle is one path component, found without regard to case. The calls differ
// in what they do with links: openFolder follows one to a folder, while readWhole and openRandom
// refuse one to a file.
TEST_F(FolderTest, NamesAreLookedUpAsPathComponents) {
    Folder folder = prefix.fs().openFolder("c:\\base");
    EXPECT_EQ(folder.attributes("PLAIN.TXT"), attr::Normal);
    EXPECT_EQ(folder.attributes("readonly"), attr::ReadOnly);
    EXPECT_EQ(folder.attributes("dirlink"), attr::Directory | attr::Link);
    EXPECT_EQ(folder.attributes("missing"), std::nullopt);
    // The empty name, the dot entries and names with either separator are refused, so a lookup
    // cannot leave the folder or reach below its direct entries.
    for (const char* bad : {"", ".", "..", "Sub/deeper", "Sub\\deeper"})
        EXPECT_EQ(folder.attributes(bad), std::nullopt) << bad;

    Folder sub = folder.openFolder("sub");
    ASSERT_TRUE(sub.isOpen());
    // The handle was asked for "sub" but reports the spelling on disk.
    EXPECT_EQ(sub.hostPath(), (base / "Sub").native());
    EXPECT_EQ(listed(sub.list("*.*", list::Folders)),
              (std::vector<Listed>{
                  {".", attr::Directory}, {"..", attr::Directory}, {"deeper", attr::Directory}}));
    EXPECT_TRUE(folder.openFolder("dirlink").isOpen());
    EXPECT_FALSE(folder.openFolder("Plain.txt").isOpen());
    EXPECT_FALSE(folder.openFolder("missing").isOpen());
    EXPECT_FALSE(folder.openFolder("..").isOpen());

    EXPECT_EQ(folder.readWhole("plain.TXT", 100), std::string("Plain.txt"));
    // The file has 9 bytes. A limit of 3 gives no result at all rather than the first 3 bytes.
    EXPECT_EQ(folder.readWhole("plain.txt", 3), std::nullopt) << "larger than the limit";
    EXPECT_EQ(folder.readWhole("filelink", 100), std::nullopt) << "a link is not followed";
    EXPECT_EQ(folder.readWhole("Sub", 100), std::nullopt);
    EXPECT_EQ(folder.readWhole("missing", 100), std::nullopt);
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(folder.readWhole("pipe", 100), std::nullopt) << "a pipe is no file, and no wait";
    fs::remove(base / "pipe");

    auto file = folder.openRandom("PLAIN.txt");
    ASSERT_TRUE(file.has_value());
    // Writes one byte in place. The other eight must survive, which shows that opening an existing
    // file does not empty it.
    EXPECT_TRUE(file->writeAt(0, "Z"));
    file->close();
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Zlain.txt");
    EXPECT_FALSE(folder.openRandom("filelink").has_value());
    // AsListed: the name as written, no lookup; a missing one is created so.
    file = folder.openRandom("PLAIN.TXT", replace::AsListed);
    ASSERT_TRUE(file.has_value());
    // Size 0 shows that a second file was made: Plain.txt, which a lookup would have found, has 9
    // bytes.
    EXPECT_EQ(file->size(), 0u);
    file->close();
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Zlain.txt");
    fs::remove(base / "PLAIN.TXT");
    EXPECT_FALSE(folder.openRandom("filelink", replace::AsListed).has_value());
    EXPECT_FALSE(folder.openRandom("Sub", replace::AsListed).has_value());

    EXPECT_FALSE(prefix.fs().openFolder("c:\\base\\plain.txt").isOpen());
    EXPECT_FALSE(prefix.fs().openFolder("q:\\").isOpen());
    // A default-constructed folder behaves like one that failed to open.
    const Folder closed;
    EXPECT_TRUE(closed.list("*.*", list::Folders).empty());
    EXPECT_FALSE(closed.openFolder("x").isOpen());
}

// Without switches, a read-only file and a folder are both refused. Overwrite lifts only the first
// rule, and AsListed only changes how the name is found.
TEST_F(FolderTest, ReplaceAndDeleteKeepTheRulesUnlessAskedToOverwrite) {
    Folder folder = prefix.fs().openFolder("c:\\base");
    fs::permissions(base / "Plain.txt", static_cast<fs::perms>(0640));
    ASSERT_TRUE(folder.replaceFile("plain.txt", "new", attr::Hidden));
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "new");
    // The attributes passed in are stored with the new content, under the spelling that was
    // already on disk.
    EXPECT_EQ(storedValue(base / "Plain.txt"), std::string("0x2"));
    EXPECT_EQ(mode(base / "Plain.txt"), 0640u) << "the mode carries over";

    EXPECT_FALSE(folder.replaceFile("READONLY", "lost", attr::Normal));
    EXPECT_FALSE(folder.deleteFile("readonly"));
    EXPECT_FALSE(folder.replaceFile("sub", "lost", attr::Normal));
    EXPECT_FALSE(folder.deleteFile("Sub"));
    EXPECT_EQ(TempPrefix::readHostFile(base / "readonly"), "readonly");

    // Overwrite: as if the attributes had been cleared first; the new file gets its own mode.
    ASSERT_TRUE(folder.replaceFile("READONLY", "over", attr::System, replace::Overwrite));
    EXPECT_EQ(TempPrefix::readHostFile(base / "readonly"), "over");
    // The new attributes take the place of the old ones: 0x4 is stored and the read-only bit 0x1
    // is gone.
    EXPECT_EQ(storedValue(base / "readonly"), std::string("0x4"));
    // Made read-only again, as the replacement above cleared that bit; otherwise the delete would
    // not show that Overwrite is what lets it through.
    ASSERT_TRUE(setStoredValue(base / "readonly", "0x1"));
    EXPECT_TRUE(folder.deleteFile("Readonly", replace::Overwrite));
    EXPECT_FALSE(folder.replaceFile("Sub", "lost", attr::Normal, replace::Overwrite));
    EXPECT_FALSE(folder.replaceFile("dirlink", "lost", attr::Normal, replace::Overwrite));
    EXPECT_FALSE(folder.deleteFile("dirlink", replace::Overwrite)) << "a link to a folder is one";
    EXPECT_TRUE(fs::is_directory(base / "Sub"));

    // AsListed: the name is used as it is, without a lookup.
    ASSERT_TRUE(folder.replaceFile("PLAIN.TXT", "beside", attr::Normal, replace::AsListed));
    EXPECT_EQ(TempPrefix::readHostFile(base / "PLAIN.TXT"), "beside");
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "new");
    // Both spellings exist at this point. AsListed removes exactly this one, so the lookup on the
    // next line has only Plain.txt left to find.
    EXPECT_TRUE(folder.deleteFile("PLAIN.TXT", replace::Overwrite | replace::AsListed));
    // The file is still hidden from the first replacement; only the read-only bit stands in the
    // way of a plain delete.
    EXPECT_TRUE(folder.deleteFile("plain.txt"));
    // A missing name is created as written.
    ASSERT_TRUE(folder.replaceFile("Made.dat", "m", attr::Normal));
    // The whole content is compared, so a leftover working file from one of the replacements would
    // show up here as well.
    EXPECT_EQ(names(base), (Names{".dot", "Made.dat", "Sub", "dirlink", "filelink", "flagged",
                                  "hidden", "system"}));
}

// A folder keeps the fault hook that was set when it was opened, and hands it on to the folders
// opened from it.
TEST_F(FolderTest, ChangesAskTheHookTheFolderWasOpenedUnder) {
    // Captured by reference in the hook that the folder keeps, so it has to outlive the folder.
    std::vector<std::string> asked;
    prefix.fs().setFaultHook([&](platform::dosfs::Operation operation, const fs::path& host) {
        asked.push_back(std::string(platform::dosfs::operationName(operation)) + " " +
                        host.lexically_relative(prefix.driveC()).string());
        // True makes the operation fail, so every change below is recorded and then refused.
        return true;
    });
    Folder folder = prefix.fs().openFolder("c:\\base");
    // Removed from the file system before the first change; the calls recorded below can therefore
    // only come from the hook held by the folder.
    prefix.fs().setFaultHook(nullptr);
    EXPECT_FALSE(folder.replaceFile("plain.txt", "new", attr::Normal));
    EXPECT_FALSE(folder.deleteFile("plain.txt"));
    EXPECT_FALSE(folder.openRandom("new.dat").has_value());
    EXPECT_FALSE(folder.openFolder("sub").replaceFile("x", "x", attr::Normal));
    // The hook sees the host path after the lookup: plain.txt is reported as Plain.txt, while a
    // name with no match, such as new.dat, is reported as written. Opening the subfolder is not
    // reported.
    EXPECT_EQ(asked, (Names{"replace Base/Plain.txt", "delete Base/Plain.txt",
                            "create Base/new.dat", "replace Base/Sub/x"}));
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Plain.txt");
    EXPECT_EQ(names(base / "Sub"), Names{"deeper"});
}

// A watched file gives what the name names at each read: rewritten in place, replaced by a new
// file, removed, spelled otherwise.
TEST_F(FolderTest, AWatchedFileReadsWhatItsNameNamesNow) {
    const Folder folder = prefix.fs().openFolder("c:\\base");
    // A watch can be made before its file exists; it holds the name, and the file is looked for at
    // each read.
    auto list = folder.watch("list.dat");
    EXPECT_EQ(list.read(100), std::nullopt) << "not there yet";
    TempPrefix::writeHostFile(base / "list.dat", "first");
    EXPECT_EQ(list.read(100), std::string("first"));
    TempPrefix::writeHostFile(base / "list.dat", "other"); // same size, same file
    EXPECT_EQ(list.read(100), std::string("other"));
    TempPrefix::writeHostFile(base / "new.dat", "replaced");
    // The rename puts a different file under the same name, so a watch that clung to the file it
    // had read before would still give "other".
    fs::rename(base / "new.dat", base / "list.dat");
    EXPECT_EQ(list.read(100), std::string("replaced"));
    EXPECT_EQ(list.read(3), std::nullopt) << "larger than the limit";
    fs::remove(base / "list.dat");
    EXPECT_EQ(list.read(100), std::nullopt);
    TempPrefix::writeHostFile(base / "LIST.DAT", "");
    // An empty file gives an empty string, which is distinct from the nullopt of a missing one.
    EXPECT_EQ(list.read(100), std::string()) << "found under the name comparison";
    fs::remove(base / "LIST.DAT");
    fs::create_symlink("Plain.txt", base / "list.dat");
    EXPECT_EQ(list.read(100), std::nullopt) << "a link is not followed";

    auto moved = std::move(list);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from watch is what is checked
    EXPECT_EQ(list.read(100), std::nullopt);
    // The name is still the link made above; it has to go before a regular file can take its
    // place.
    fs::remove(base / "list.dat");
    TempPrefix::writeHostFile(base / "list.dat", "back");
    // The moved-to watch carries on with the same folder and name.
    EXPECT_EQ(moved.read(100), std::string("back"));
    EXPECT_EQ(Folder().watch("x").read(100), std::nullopt);
}

// Unchanged only while the name names the file last read whole, as it was, and never for a file
// changed shortly before that read (settle 0 here: that file was written before it was read).
TEST_F(FolderTest, AWatchedFileIsUnchangedOnlyUntilAnythingHappensToIt) {
    using namespace std::chrono_literals;
    const Folder folder = prefix.fs().openFolder("c:\\base");
    auto list = folder.watch("list.dat");
    EXPECT_FALSE(list.unchanged(0ns)) << "never read";
    TempPrefix::writeHostFile(base / "list.dat", "first");
    ASSERT_EQ(list.read(100), std::string("first"));
    // The argument is the settle time, how long before the read the last change must lie. With 0
    // the file just written counts; with the default, two lines down, it does not.
    EXPECT_TRUE(list.unchanged(0ns));
    EXPECT_TRUE(list.unchanged(0ns)) << "asking changes nothing";
    EXPECT_FALSE(list.unchanged()) << "written just before it was read";

    // The changes run in this order on the same file, each starting from what the one before left
    // behind.
    const auto changes = std::vector<std::pair<const char*, std::function<void()>>>{
        // Within one tick of a coarse host clock only the settle time tells this one; its
        // modification time set back tells it here.
        {"rewritten in place, same size",
         [&] {
             const auto time = fs::last_write_time(base / "list.dat");
             TempPrefix::writeHostFile(base / "list.dat", "other");
             // "first" and "other" both have 5 bytes, so size cannot tell them apart. Setting the
             // time an hour back makes the difference certain even if both writes fall in one
             // clock tick.
             fs::last_write_time(base / "list.dat", time - 1h);
         }},
        {"grown", [&] { TempPrefix::writeHostFile(base / "list.dat", "first and more"); }},
        {"replaced by a new file",
         [&] {
             TempPrefix::writeHostFile(base / "new.dat", "other");
             fs::rename(base / "new.dat", base / "list.dat");
         }},
        {"removed", [&] { fs::remove(base / "list.dat"); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Gives the file back after a case that removed it, so that the cases can be put in
        // another order.
        if (!fs::exists(base / "list.dat")) TempPrefix::writeHostFile(base / "list.dat", "first");
        ASSERT_TRUE(list.read(100).has_value());
        // The read above sets a new starting point. Confirming it first means that the false below
        // is caused by the change alone.
        ASSERT_TRUE(list.unchanged(0ns));
        change();
        EXPECT_FALSE(list.unchanged(0ns));
    }
    EXPECT_EQ(list.read(100), std::nullopt);
    EXPECT_FALSE(list.unchanged(0ns)) << "the last read gave nothing";
    TempPrefix::writeHostFile(base / "LIST.DAT", "x");
    ASSERT_EQ(list.read(100), std::string("x"));
    // The content is read through the lookup, yet the watch does not vouch for it, as the file is
    // LIST.DAT and the watch asks for list.dat.
    EXPECT_FALSE(list.unchanged(0ns)) << "found under another spelling";
    EXPECT_FALSE(Folder().watch("x").unchanged(0ns));
}

// A listed regular file is read by its listing, whatever size is expected; anything else, or
// anything that changed since the listing, is read as readWhole(name) reads it.
TEST_F(FolderTest, AListedFileReadsWholeAsByItsName) {
    Folder folder = prefix.fs().openFolder("c:\\base");
    const std::string large(5000, 'x');
    TempPrefix::writeHostFile(base / "large.dat", large);
    TempPrefix::writeHostFile(base / "empty.dat", "");
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0644), 0);
    // Taken once and then used as a snapshot; the changes further down make its entries out of
    // date on purpose.
    const auto entries = folder.list("*.*", list::Folders | list::Hidden | list::System |
                                                list::FileAttributesUnread);
    // Returns a copy. A name that was not listed marks the test as failed and gives an empty
    // entry, so the run goes on.
    const auto entry = [&](const char* name) {
        for (const Entry& e : entries)
            if (e.name == name) return e;
        ADD_FAILURE() << name;
        return Entry{};
    };
    // The expected size is only a hint. The values cover none, the exact 9 bytes of Plain.txt, one
    // byte below the large file, its exact 5000, and far more than any limit used here; the
    // results must be the same for all.
    for (std::size_t expected : {std::size_t{0}, std::size_t{9}, std::size_t{4999},
                                 std::size_t{5000}, std::size_t{1} << 30}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(folder.readWhole(entry("large.dat"), 10000, expected), large);
        // The limit is one byte below the 5000 of the file and still rules, even where the
        // expected size is itself 4999.
        EXPECT_EQ(folder.readWhole(entry("large.dat"), 4999, expected), std::nullopt);
        EXPECT_EQ(folder.readWhole(entry("Plain.txt"), 100, expected), std::string("Plain.txt"));
        EXPECT_EQ(folder.readWhole(entry("empty.dat"), 100, expected), std::string());
        for (const char* other : {"pipe", "filelink", "Sub"})
            EXPECT_EQ(folder.readWhole(entry(other), 100, expected), std::nullopt) << other;
    }
    fs::remove(base / "empty.dat");
    EXPECT_EQ(folder.readWhole(entry("empty.dat"), 100, 100), std::nullopt) << "gone since";
    TempPrefix::writeHostFile(base / "EMPTY.DAT", "spelled");
    // The listed file is gone, so the entry's name is looked up again and finds the other
    // spelling.
    EXPECT_EQ(folder.readWhole(entry("empty.dat"), 100, 100), std::string("spelled"))
        << "as a lookup finds it";
    fs::remove(base / "large.dat");
    fs::create_directory(base / "large.dat");
    EXPECT_EQ(folder.readWhole(entry("large.dat"), 10000, 100), std::nullopt) << "now a folder";
}

// Creation is exclusive and goes by the exact spelling: whatever already has the name, link or
// folder included, makes it fail and stays as it was.
TEST_F(FolderTest, CreatingANewFileFailsWhereAnythingHasItsName) {
    Folder folder = prefix.fs().openFolder("c:\\base");
    ASSERT_TRUE(folder.createNew("New.dat"));
    EXPECT_EQ(TempPrefix::readHostFile(base / "New.dat"), "");
    // A new file starts without a stored attribute value, not with a stored zero.
    EXPECT_FALSE(storedValue(base / "New.dat").has_value());
    for (const char* there : {"New.dat", "Plain.txt", "Sub", "filelink", "dirlink"}) {
        EXPECT_FALSE(folder.createNew(there)) << there;
        EXPECT_EQ(platform::dosfs::lastError(), EEXIST) << there;
    }
    // The target does not exist, so a creation that followed the link would make a file there; the
    // next lines check that none appears.
    fs::create_symlink("missing-target", base / "dangling");
    EXPECT_FALSE(folder.createNew("dangling")) << "a dangling link creates nothing";
    EXPECT_FALSE(fs::exists(base / "missing-target"));
    EXPECT_TRUE(folder.createNew("new.DAT")) << "only the name as written counts";
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Plain.txt");
    EXPECT_FALSE(Folder().createNew("x"));
    // As with lookups, the name must be a single component.
    EXPECT_FALSE(folder.createNew("a/b"));
}

} // namespace
