#include "platform/dosfs/filesystem.h"
#include "tests/platform/host.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace attr = platform::dosfs::attr;
namespace list = platform::dosfs::list;
namespace replace = platform::dosfs::replace;
using kiv::testing::TempPrefix;
using kiv::testing::host::mode;
using kiv::testing::host::names;
using kiv::testing::host::setStoredValue;
using kiv::testing::host::storedValue;
using platform::dosfs::Entry;
using platform::dosfs::Folder;
using Names = std::vector<std::string>;

struct Listed {
    std::string name;
    unsigned attributes;
    bool operator==(const Listed&) const = default;
};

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
    void SetUp() override {
        for (const char* name : {"Plain.txt", "hidden", "system", "readonly", ".dot"})
            TempPrefix::writeHostFile(base / name, name);
        ASSERT_TRUE(setStoredValue(base / "hidden", "0x2"));
        ASSERT_TRUE(setStoredValue(base / "system", "0x4"));
        ASSERT_TRUE(setStoredValue(base / "readonly", "0x1"));
        fs::create_directories(base / "Sub" / "deeper");
        fs::create_directories(base / "flagged");
        ASSERT_TRUE(setStoredValue(base / "flagged", "0x20"));
        fs::create_symlink("Plain.txt", base / "filelink");
        fs::create_directory_symlink("Sub", base / "dirlink");
    }

    TempPrefix prefix;
    fs::path base = prefix.driveC() / "Base";
};

TEST_F(FolderTest, ListsAsTheFileSystemDoesAndCanLeaveFileAttributesUnread) {
    Folder folder = prefix.fs().openFolder("c:\\BASE\\");
    ASSERT_TRUE(folder.isOpen());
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
    EXPECT_EQ(listed(folder.list("p*", list::FilesOnly)),
              (std::vector<Listed>{{"Plain.txt", attr::Normal}}));
}

TEST_F(FolderTest, NamesAreLookedUpAsPathComponents) {
    Folder folder = prefix.fs().openFolder("c:\\base");
    EXPECT_EQ(folder.attributes("PLAIN.TXT"), attr::Normal);
    EXPECT_EQ(folder.attributes("readonly"), attr::ReadOnly);
    EXPECT_EQ(folder.attributes("dirlink"), attr::Directory | attr::Link);
    EXPECT_EQ(folder.attributes("missing"), std::nullopt);
    for (const char* bad : {"", ".", "..", "Sub/deeper", "Sub\\deeper"})
        EXPECT_EQ(folder.attributes(bad), std::nullopt) << bad;

    Folder sub = folder.openFolder("sub");
    ASSERT_TRUE(sub.isOpen());
    EXPECT_EQ(sub.hostPath(), (base / "Sub").native());
    EXPECT_EQ(listed(sub.list("*.*", list::Folders)),
              (std::vector<Listed>{
                  {".", attr::Directory}, {"..", attr::Directory}, {"deeper", attr::Directory}}));
    EXPECT_TRUE(folder.openFolder("dirlink").isOpen());
    EXPECT_FALSE(folder.openFolder("Plain.txt").isOpen());
    EXPECT_FALSE(folder.openFolder("missing").isOpen());
    EXPECT_FALSE(folder.openFolder("..").isOpen());

    EXPECT_EQ(folder.readWhole("plain.TXT", 100), std::string("Plain.txt"));
    EXPECT_EQ(folder.readWhole("plain.txt", 3), std::nullopt) << "larger than the limit";
    EXPECT_EQ(folder.readWhole("filelink", 100), std::nullopt) << "a link is not followed";
    EXPECT_EQ(folder.readWhole("Sub", 100), std::nullopt);
    EXPECT_EQ(folder.readWhole("missing", 100), std::nullopt);
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(folder.readWhole("pipe", 100), std::nullopt) << "a pipe is no file, and no wait";
    fs::remove(base / "pipe");

    auto file = folder.openRandom("PLAIN.txt");
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->writeAt(0, "Z"));
    file->close();
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Zlain.txt");
    EXPECT_FALSE(folder.openRandom("filelink").has_value());
    // AsListed: the name as written, no lookup; a missing one is created so.
    file = folder.openRandom("PLAIN.TXT", replace::AsListed);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), 0u);
    file->close();
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Zlain.txt");
    fs::remove(base / "PLAIN.TXT");
    EXPECT_FALSE(folder.openRandom("filelink", replace::AsListed).has_value());
    EXPECT_FALSE(folder.openRandom("Sub", replace::AsListed).has_value());

    EXPECT_FALSE(prefix.fs().openFolder("c:\\base\\plain.txt").isOpen());
    EXPECT_FALSE(prefix.fs().openFolder("q:\\").isOpen());
    const Folder closed;
    EXPECT_TRUE(closed.list("*.*", list::Folders).empty());
    EXPECT_FALSE(closed.openFolder("x").isOpen());
}

TEST_F(FolderTest, ReplaceAndDeleteKeepTheRulesUnlessAskedToOverwrite) {
    Folder folder = prefix.fs().openFolder("c:\\base");
    fs::permissions(base / "Plain.txt", static_cast<fs::perms>(0640));
    ASSERT_TRUE(folder.replaceFile("plain.txt", "new", attr::Hidden));
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "new");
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
    EXPECT_EQ(storedValue(base / "readonly"), std::string("0x4"));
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
    EXPECT_TRUE(folder.deleteFile("PLAIN.TXT", replace::Overwrite | replace::AsListed));
    EXPECT_TRUE(folder.deleteFile("plain.txt"));
    // A missing name is created as written.
    ASSERT_TRUE(folder.replaceFile("Made.dat", "m", attr::Normal));
    EXPECT_EQ(names(base), (Names{".dot", "Made.dat", "Sub", "dirlink", "filelink", "flagged",
                                  "hidden", "system"}));
}

TEST_F(FolderTest, ChangesAskTheHookTheFolderWasOpenedUnder) {
    std::vector<std::string> asked;
    prefix.fs().setFaultHook([&](platform::dosfs::Operation operation, const fs::path& host) {
        asked.push_back(std::string(platform::dosfs::operationName(operation)) + " " +
                        host.lexically_relative(prefix.driveC()).string());
        return true;
    });
    Folder folder = prefix.fs().openFolder("c:\\base");
    prefix.fs().setFaultHook(nullptr);
    EXPECT_FALSE(folder.replaceFile("plain.txt", "new", attr::Normal));
    EXPECT_FALSE(folder.deleteFile("plain.txt"));
    EXPECT_FALSE(folder.openRandom("new.dat").has_value());
    EXPECT_FALSE(folder.openFolder("sub").replaceFile("x", "x", attr::Normal));
    EXPECT_EQ(asked, (Names{"replace Base/Plain.txt", "delete Base/Plain.txt",
                            "create Base/new.dat", "replace Base/Sub/x"}));
    EXPECT_EQ(TempPrefix::readHostFile(base / "Plain.txt"), "Plain.txt");
    EXPECT_EQ(names(base / "Sub"), Names{"deeper"});
}

// A watched file gives what the name names at each read: rewritten in place, replaced by a new
// file, removed, spelled otherwise.
TEST_F(FolderTest, AWatchedFileReadsWhatItsNameNamesNow) {
    const Folder folder = prefix.fs().openFolder("c:\\base");
    auto list = folder.watch("list.dat");
    EXPECT_EQ(list.read(100), std::nullopt) << "not there yet";
    TempPrefix::writeHostFile(base / "list.dat", "first");
    EXPECT_EQ(list.read(100), std::string("first"));
    TempPrefix::writeHostFile(base / "list.dat", "other"); // same size, same file
    EXPECT_EQ(list.read(100), std::string("other"));
    TempPrefix::writeHostFile(base / "new.dat", "replaced");
    fs::rename(base / "new.dat", base / "list.dat");
    EXPECT_EQ(list.read(100), std::string("replaced"));
    EXPECT_EQ(list.read(3), std::nullopt) << "larger than the limit";
    fs::remove(base / "list.dat");
    EXPECT_EQ(list.read(100), std::nullopt);
    TempPrefix::writeHostFile(base / "LIST.DAT", "");
    EXPECT_EQ(list.read(100), std::string()) << "found under the name comparison";
    fs::remove(base / "LIST.DAT");
    fs::create_symlink("Plain.txt", base / "list.dat");
    EXPECT_EQ(list.read(100), std::nullopt) << "a link is not followed";

    auto moved = std::move(list);
    EXPECT_EQ(list.read(100), std::nullopt);
    fs::remove(base / "list.dat");
    TempPrefix::writeHostFile(base / "list.dat", "back");
    EXPECT_EQ(moved.read(100), std::string("back"));
    EXPECT_EQ(Folder().watch("x").read(100), std::nullopt);
}

} // namespace
