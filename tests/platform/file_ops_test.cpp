/*
 * Checks the DOS-style file operations against real files in a temporary prefix: paths go in as
 * DOS text, often in another letter case, and the results are read back from the host. Refusals
 * count as much as successes, since a refused step must leave the old file as it was. Attributes
 * live in two places, the host's permissions and a stored hexadecimal value, and a file can be
 * read-only by either. The later tests turn to the fault hook, which is asked before a change
 * reaches the disk, and to the temporaries that carry new content until the rename.
 */
#include "platform/dosfs/filesystem.h"
#include "platform/dosfs/host.h"
#include "tests/platform/host.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace attr = platform::dosfs::attr;
using kiv::testing::TempPrefix;
using kiv::testing::host::mode;
using kiv::testing::host::names;
using kiv::testing::host::setStoredValue;
using kiv::testing::host::storedValue;
using Names = std::vector<std::string>;

// The second way for a file to be read-only, beside bit 0x1 of the stored value.
void makeReadOnlyByMode(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_read);
}

TEST(CopyFile, CopiesBytesRunBitAndStoredBits) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    // The length is given because the text holds a zero byte, at which the string would otherwise
    // end: 2 + 2 + 7 = 11.
    const std::string bytes("MZ\0\x01payload", 11);
    TempPrefix::writeHostFile(c / "tool.exe", bytes);
    fs::permissions(c / "tool.exe", static_cast<fs::perms>(0750));
    // The value includes the read-only bit 0x1, which does not stop the file from being a source.
    ASSERT_TRUE(setStoredValue(c / "tool.exe", "0x21"));
    // Longer than the 11 new bytes, so a copy that failed to cut the old content would leave a
    // tail.
    TempPrefix::writeHostFile(c / "recycled" / "tool.exe", "older and longer content");

    ASSERT_TRUE(prefix.fs().copyFile("C:\\TOOL.EXE", "c:\\recycled\\Tool.exe"));
    const fs::path copy = c / "recycled" / "tool.exe";
    EXPECT_EQ(TempPrefix::readHostFile(copy), bytes);
    EXPECT_EQ(mode(copy), 0750u);
    EXPECT_EQ(storedValue(copy), std::string("0x21"));
    // The existing entry was found without regard to case and keeps its spelling. No second
    // "Tool.exe" appears beside it, and no temporary stays behind.
    EXPECT_EQ(names(c / "recycled"), (Names{"tool.exe"}));
    EXPECT_EQ(TempPrefix::readHostFile(c / "tool.exe"), bytes);
}

TEST(CopyFile, RefusesBadSourcesAndProtectedTargets) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "src.txt", "new");
    TempPrefix::writeHostFile(c / "stored-ro.txt", "old");
    ASSERT_TRUE(setStoredValue(c / "stored-ro.txt", "0x1"));
    TempPrefix::writeHostFile(c / "mode-ro.txt", "old");
    makeReadOnlyByMode(c / "mode-ro.txt");
    struct Case {
        const char* from;
        const char* to;
    };
    // Two bad sources come first, a missing one and a folder. Then come targets that are a folder,
    // read-only by stored value, read-only by permission, in a missing folder and on a missing
    // drive.
    const Case cases[] = {
        {"c:\\missing.txt", "c:\\out.txt"}, {"c:\\windows", "c:\\out.txt"},
        {"c:\\src.txt", "c:\\windows"},     {"c:\\src.txt", "c:\\stored-ro.txt"},
        {"c:\\src.txt", "c:\\mode-ro.txt"}, {"c:\\src.txt", "c:\\no folder\\out.txt"},
        {"c:\\src.txt", "q:\\out.txt"},
    };
    for (const Case& item : cases)
        EXPECT_FALSE(prefix.fs().copyFile(item.from, item.to)) << item.to;
    EXPECT_EQ(TempPrefix::readHostFile(c / "stored-ro.txt"), "old");
    EXPECT_EQ(TempPrefix::readHostFile(c / "mode-ro.txt"), "old");
    // A copy that fails on its source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(c / "out.txt"));
}

TEST(DeleteFile, OnlyWritableFiles) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "gone.txt");
    TempPrefix::writeHostFile(c / "stored-ro.txt");
    ASSERT_TRUE(setStoredValue(c / "stored-ro.txt", "0x1"));
    TempPrefix::writeHostFile(c / "mode-ro.txt");
    makeReadOnlyByMode(c / "mode-ro.txt");

    EXPECT_TRUE(fs.deleteFile("C:\\Gone.TXT"));
    EXPECT_FALSE(fs::exists(c / "gone.txt"));
    // The first path was deleted just above and now stands for a missing file.
    for (const char* path : {"c:\\gone.txt", "c:\\stored-ro.txt", "c:\\mode-ro.txt", "c:\\windows"})
        EXPECT_FALSE(fs.deleteFile(path)) << path;
    EXPECT_TRUE(fs::exists(c / "stored-ro.txt"));
    EXPECT_TRUE(fs::exists(c / "mode-ro.txt"));
    EXPECT_TRUE(fs::is_directory(c / "windows"));
}

TEST(DeleteMatching, ListingOrderStoppingAtTheFirstFailure) {
    TempPrefix prefix;
    const fs::path bin = prefix.driveC() / "recycled";
    for (const char* name : {"a.tmp", "B.tmp", "c.tmp", "h.tmp", "keep.txt"})
        TempPrefix::writeHostFile(bin / name);
    ASSERT_TRUE(setStoredValue(bin / "B.tmp", "0x1"));
    // The value 0x2 is the hidden bit; the pattern fits this name, but hidden files are passed
    // over.
    ASSERT_TRUE(setStoredValue(bin / "h.tmp", "0x2"));
    fs::create_directory(bin / "d.tmp");

    EXPECT_FALSE(prefix.fs().deleteMatching("c:\\recycled\\*.tmp"));
    // The run goes a.tmp, B.tmp, c.tmp without regard to case. The first is deleted, the read-only
    // B.tmp stops the run, and c.tmp stays although it could have been deleted.
    EXPECT_EQ(names(bin), (Names{"B.tmp", "c.tmp", "d.tmp", "h.tmp", "keep.txt"}));

    ASSERT_TRUE(setStoredValue(bin / "B.tmp", "0x0"));
    // With B.tmp writable the run gets through. The folder d.tmp and the hidden h.tmp are skipped
    // and do not count as failures.
    EXPECT_TRUE(prefix.fs().deleteMatching("c:\\recycled\\*.tmp"));
    EXPECT_EQ(names(bin), (Names{"d.tmp", "h.tmp", "keep.txt"}));
    EXPECT_FALSE(prefix.fs().deleteMatching("c:\\recycled\\*.tmp")); // nothing left to match
}

TEST(Folders, MakeAndRemove) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    EXPECT_TRUE(fs.makeFolder("c:\\Program Files"));
    EXPECT_TRUE(fs::is_directory(c / "Program Files"));
    // The folder exists under another letter case, which makes this a duplicate.
    EXPECT_FALSE(fs.makeFolder("c:\\program files"));
    EXPECT_FALSE(fs.makeFolder("c:\\windows"));
    // Only the last folder of a path is made; a missing parent is a failure.
    EXPECT_FALSE(fs.makeFolder("c:\\no\\such"));

    TempPrefix::writeHostFile(c / "windows" / "recent" / "doc.lnk");
    // A folder that still holds a file is not removed, and the file stays, as the end of the test
    // confirms.
    EXPECT_FALSE(fs.removeFolder("c:\\windows\\recent"));
    EXPECT_FALSE(fs.removeFolder("c:\\config.sys"));
    EXPECT_FALSE(fs.removeFolder("c:\\missing"));
    // A closing backslash and another letter case are both accepted.
    EXPECT_TRUE(fs.removeFolder("C:\\PROGRAM FILES\\"));
    EXPECT_FALSE(fs::exists(c / "Program Files"));
    EXPECT_TRUE(fs::exists(c / "windows" / "recent" / "doc.lnk"));
}

TEST(RandomFile, CreatesReadsAndWritesAtOffsets) {
    TempPrefix prefix;
    const fs::path host = prefix.driveC() / "Records.DAT";
    {
        auto file = prefix.fs().openRandom("c:\\Records.DAT");
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(file->writable());
        EXPECT_EQ(file->size(), 0u);
        ASSERT_TRUE(fs::exists(host));
        // Writes past the end of an empty file: bytes 0 to 3 read as zeros, and the size becomes 4
        // + 3 = 7.
        EXPECT_TRUE(file->writeAt(4, "abc"));
        EXPECT_TRUE(file->writeAt(0, "Z"));
        EXPECT_EQ(file->size(), 7u);
        char buffer[16];
        // Asked for 16 bytes, the read answers with the 7 that exist.
        EXPECT_EQ(file->readAt(0, buffer, sizeof buffer), 7u);
        EXPECT_EQ(std::string(buffer, 7), std::string("Z\0\0\0abc", 7));
        EXPECT_EQ(file->readAt(5, buffer, 2), 2u);
        EXPECT_EQ(std::string(buffer, 2), "bc");
        // An offset past the end is no error; the read simply yields nothing.
        EXPECT_EQ(file->readAt(100, buffer, sizeof buffer), 0u);

        // Moving hands the open file over, and the source then reports itself closed.
        platform::dosfs::RandomFile moved = std::move(*file);
        EXPECT_FALSE(file->isOpen());
        EXPECT_TRUE(moved.writeAt(7, "!"));
        moved.close();
        // A second close does nothing, and afterwards writes fail and reads yield 0.
        moved.close();
        EXPECT_FALSE(moved.writeAt(0, "x"));
        EXPECT_EQ(moved.readAt(0, buffer, 1), 0u);
    }
    EXPECT_EQ(TempPrefix::readHostFile(host), std::string("Z\0\0\0abc!", 8));
    // Only the owner's bits are compared, because the process's umask has a say in the rest.
    EXPECT_EQ(mode(host) & 0600, 0600u);
    EXPECT_FALSE(prefix.fs().openRandom("c:\\no folder\\x.dat").has_value());
    EXPECT_FALSE(prefix.fs().openRandom("c:\\windows").has_value());
}

TEST(RandomFile, ReadOnlyFilesOpenForReadingOnly) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "stored.dat", "keep");
    // The value 0x7 is read-only, hidden and system together: 1 + 2 + 4.
    ASSERT_TRUE(setStoredValue(c / "stored.dat", "0x7"));
    TempPrefix::writeHostFile(c / "mode.dat", "keep");
    makeReadOnlyByMode(c / "mode.dat");
    for (const char* path : {"c:\\stored.dat", "c:\\mode.dat"}) {
        auto file = prefix.fs().openRandom(path);
        // Being read-only is no reason for the opening to fail. The caller gets a file it can read
        // and learns from writable() that writes will be refused.
        ASSERT_TRUE(file.has_value()) << path;
        EXPECT_FALSE(file->writable());
        EXPECT_FALSE(file->writeAt(0, "lost"));
        char buffer[8];
        EXPECT_EQ(file->readAt(0, buffer, sizeof buffer), 4u);
    }
    EXPECT_EQ(TempPrefix::readHostFile(c / "stored.dat"), "keep");
    EXPECT_EQ(TempPrefix::readHostFile(c / "mode.dat"), "keep");
}

TEST(ReplaceFile, WritesWholeFileWithStoredBits) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    ASSERT_TRUE(
        fs.replaceFile("c:\\windows\\kiv.dat", "first version", attr::Hidden | attr::System));
    EXPECT_EQ(TempPrefix::readHostFile(c / "windows" / "kiv.dat"), "first version");
    EXPECT_EQ(storedValue(c / "windows" / "kiv.dat"), std::string("0x6"));

    fs::permissions(c / "windows" / "kiv.dat", static_cast<fs::perms>(0740));
    ASSERT_TRUE(fs.replaceFile("C:\\WINDOWS\\KIV.DAT", "2nd", attr::Normal));
    EXPECT_EQ(TempPrefix::readHostFile(c / "windows" / "kiv.dat"), "2nd");
    // With no attributes left the stored value is removed altogether and not kept as zero.
    EXPECT_FALSE(storedValue(c / "windows" / "kiv.dat").has_value());
    // The new content arrives as another file that takes the old one's place, so the permissions
    // have to be carried over.
    EXPECT_EQ(mode(c / "windows" / "kiv.dat"), 0740u);
    EXPECT_EQ(names(c / "windows"), (Names{"kiv.dat", "recent", "system"}));
}

// Given in pieces, the file holds exactly their bytes in order; a piece that cannot be written
// (the disk full after the first) leaves the old file whole and no temporary behind.
TEST(ReplaceFile, InPiecesTheFileHoldsThemAllOrStaysAsItWas) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "kiv.dat", "old");
    // The empty piece in the middle shows that an empty buffer does not end the content; only the
    // answer false does. In all the file gets 70000 + 0 + 70000 + 3 = 140003 bytes.
    const std::vector<std::string> pieces{std::string(70000, 'a'), "", std::string(70000, 'b'),
                                          "end"};
    // The counter is the test's own variable, taken by reference, so the returned function can use
    // it after this lambda ends and the test can see how many pieces were asked for.
    const auto giving = [&pieces](std::size_t& next) {
        return [&pieces, &next](std::string& bytes) {
            // A buffer handed over unemptied would end the content early, and the count of pieces
            // would then be wrong.
            if (!bytes.empty()) return false; // always handed an empty buffer
            if (next == pieces.size()) return false;
            bytes += pieces[next++];
            return true;
        };
    };
    auto folder = prefix.fs().openFolder("c:\\");
    std::size_t next = 0;
    ASSERT_TRUE(folder.replaceFile("kiv.dat", giving(next), attr::Hidden | attr::System,
                                   platform::dosfs::replace::AsListed));
    EXPECT_EQ(next, pieces.size());
    EXPECT_EQ(TempPrefix::readHostFile(c / "kiv.dat"), pieces[0] + pieces[2] + pieces[3]);
    EXPECT_EQ(storedValue(c / "kiv.dat"), std::string("0x6"));

    // Removing the file first also drops its stored 0x6, so the check below that no value is
    // stored starts from a plain file.
    fs::remove(c / "kiv.dat");
    TempPrefix::writeHostFile(c / "kiv.dat", "old");
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with EFBIG instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    // The first 70000 bytes fit, and the second large piece would reach 140000 and crosses 100000.
    // Only the soft limit is lowered, so it can be raised again afterwards.
    const rlimit limit{100000, was.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    next = 0;
    const bool replaced = folder.replaceFile("kiv.dat", giving(next), attr::Normal,
                                             platform::dosfs::replace::AsListed);
    // Saved at once, because the calls that restore the limit and the signal may change errno.
    const int why = errno;
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(why, EFBIG);
    // The first piece, the empty one and the second large one were taken.
    EXPECT_EQ(next, 3u); // no piece asked for after the one that failed
    EXPECT_EQ(TempPrefix::readHostFile(c / "kiv.dat"), "old");
    EXPECT_EQ(storedValue(c / "kiv.dat"), std::nullopt);
    const Names left = names(c);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.starts_with(".kiv~tmp."); }),
              0);
}

TEST(ReplaceFile, RefusalsKeepTheOldFile) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "stored-ro.dat", "old");
    ASSERT_TRUE(setStoredValue(c / "stored-ro.dat", "0x1"));
    TempPrefix::writeHostFile(c / "mode-ro.dat", "old");
    makeReadOnlyByMode(c / "mode-ro.dat");
    for (const char* path : {"c:\\stored-ro.dat", "c:\\mode-ro.dat", "c:\\windows",
                             "c:\\missing\\new.dat", "q:\\new.dat"})
        EXPECT_FALSE(fs.replaceFile(path, "new", attr::Normal)) << path;
    EXPECT_EQ(TempPrefix::readHostFile(c / "stored-ro.dat"), "old");
    EXPECT_EQ(TempPrefix::readHostFile(c / "mode-ro.dat"), "old");
    EXPECT_TRUE(fs::is_directory(c / "windows"));
}

// Every disk-changing operation asks the hook with its own name and the host path it changes,
// fails when refused, and leaves the disk as it was.
TEST(FaultHook, EveryOperationAsksAndFailsWhenRefused) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    TempPrefix::writeHostFile(c / "old.dat", "old");
    TempPrefix::writeHostFile(c / "windows" / "recent" / "doc.lnk", "doc");
    fs::create_directory(c / "empty");

    std::vector<std::pair<std::string, fs::path>> asked;
    // Refusing everything keeps the disk unchanged, so the cases can run one after another on the
    // same tree.
    fs.setFaultHook([&](platform::dosfs::Operation operation, const fs::path& host) {
        asked.emplace_back(std::string(platform::dosfs::operationName(operation)), host);
        return true;
    });
    struct Case {
        const char* operation;
        fs::path host;
        std::function<bool()> run;
    };
    // The expected host path has the spelling on disk where the file exists, so "c:\OLD.dat" is
    // reported as old.dat, while a new name keeps the spelling given. A copy reports its target
    // and not its source.
    const std::vector<Case> cases = {
        {"replace", c / "old.dat", [&] { return fs.replaceFile("c:\\OLD.dat", "new", 6); }},
        {"copy", c / "copy.dat", [&] { return fs.copyFile("c:\\old.dat", "c:\\copy.dat"); }},
        {"copy", c / "old.dat", [&] { return fs.copyFile("c:\\config.sys", "c:\\old.dat"); }},
        {"delete", c / "old.dat", [&] { return fs.deleteFile("c:\\old.dat"); }},
        {"delete", c / "windows" / "recent" / "doc.lnk",
         [&] { return fs.deleteMatching("c:\\windows\\recent\\*.*"); }},
        {"mkdir", c / "New", [&] { return fs.makeFolder("c:\\New"); }},
        {"rmdir", c / "empty", [&] { return fs.removeFolder("c:\\EMPTY"); }},
        {"attrib", c / "old.dat", [&] { return fs.setAttributes("c:\\old.dat", 2); }},
        {"create", c / "new.dat", [&] { return fs.openRandom("c:\\new.dat").has_value(); }},
    };
    for (const Case& item : cases) {
        asked.clear();
        EXPECT_FALSE(item.run()) << item.operation;
        // One operation asks one question: a copy over an existing file, for instance, does not
        // ask again for a delete.
        ASSERT_EQ(asked.size(), 1u) << item.operation;
        EXPECT_EQ(asked[0].first, item.operation);
        EXPECT_EQ(asked[0].second, item.host);
    }
    EXPECT_EQ(TempPrefix::readHostFile(c / "old.dat"), "old");
    EXPECT_FALSE(storedValue(c / "old.dat").has_value());
    EXPECT_EQ(names(c),
              (Names{"autoexec.bat", "config.sys", "empty", "old.dat", "recycled", "windows"}));
    EXPECT_EQ(names(c / "windows" / "recent"), (Names{"doc.lnk"}));
}

TEST(FaultHook, RefusedWritesLeaveTheFile) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    auto file = fs.openRandom("c:\\records.dat");
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->writeAt(0, "kept"));
    std::vector<std::string> asked;
    fs.setFaultHook([&](platform::dosfs::Operation operation, const fs::path& host) {
        asked.push_back(std::string(platform::dosfs::operationName(operation)) + " " +
                        host.filename().string());
        return true;
    });
    // An open file asks the hook it was opened under; a file opened later asks the new one.
    EXPECT_TRUE(file->writeAt(0, "also"));
    auto later = fs.openRandom("c:\\records.dat");
    ASSERT_TRUE(later.has_value());
    EXPECT_FALSE(later->writeAt(0, "lost"));
    // Opening the existing file asked nothing, since that changes nothing on disk; only the
    // refused write is noted.
    EXPECT_EQ(asked, (std::vector<std::string>{"write records.dat"}));
    later->close();
    file->close();
    EXPECT_EQ(TempPrefix::readHostFile(prefix.driveC() / "records.dat"), "also");
}

} // namespace

namespace {

// A record file is never opened through a link: a dangling one must not create its target.
TEST(RandomFile, ALinkIsNeverFollowed) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    const fs::path target = prefix.path() / "elsewhere" / "created.dat";
    // The folder of the target exists, so following the link really would create the file, and the
    // check at the end would see it.
    fs::create_directories(target.parent_path());
    fs::create_symlink(target, c / "dangling.dat");
    TempPrefix::writeHostFile(c / "real.dat", "keep");
    fs::create_symlink("real.dat", c / "link.dat");
    // The upper-case name reaches the same link through the search that ignores case.
    for (const char* path : {"c:\\dangling.dat", "c:\\DANGLING.DAT", "c:\\link.dat"}) {
        EXPECT_FALSE(prefix.fs().openRandom(path).has_value()) << path;
        // Leaving out the first three characters, "c:\", gives the bare name an open folder
        // expects.
        EXPECT_FALSE(prefix.fs().openFolder("c:\\").openRandom(std::string(path).substr(3)))
            << path;
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(TempPrefix::readHostFile(c / "real.dat"), "keep");
    EXPECT_TRUE(fs::is_symlink(c / "dangling.dat"));
}

// Process id 12 and counter 3 give ".kiv~tmp.12.3".
std::string temporaryName(long pid, int counter) {
    return ".kiv~tmp." + std::to_string(pid) + "." + std::to_string(counter);
}

// The id of a process that has ended.
long endedProcess() {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs none of the test program's exit handlers and does
    // not write out its buffered output a second time.
    if (child == 0) ::_exit(0);
    // Waiting also clears the ended child from the process table; until then its id would still
    // count as an existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

// What a killed program leaves (a whole file under a temporary name) goes at the next replace in
// its folder and when the folder is removed; what a running program is writing stays.
TEST(Temporaries, StaleOnesGoAtTheNextReplaceAndBeforeRemovingTheFolder) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path folder = prefix.driveC() / "work";
    fs::create_directories(folder);
    const std::string ended = temporaryName(endedProcess(), 7);
    // It bears this process's own id, but nothing is being written under that name, so it counts
    // as stale.
    const std::string ownOld = temporaryName(static_cast<long>(::getpid()), 999999);
    const std::string running = temporaryName(1, 3); // the init process always runs
    // These begin like temporaries but lack a proper pair of numbers: a word, a counter that is no
    // number, an empty id. They must be left alone.
    const Names foreign = {".kiv~tmp.dosdevices", ".kiv~tmp.12.x", ".kiv~tmp..3"};
    for (const std::string& name : {ended, ownOld, running})
        TempPrefix::writeHostFile(folder / name, "whole");
    for (const std::string& name : foreign)
        TempPrefix::writeHostFile(folder / name, "other");
    // Even a listing that asks for hidden files shows none of the six names.
    EXPECT_TRUE(fs.listFolder("c:\\work", "*.*", platform::dosfs::list::Hidden).empty());

    ASSERT_TRUE(fs.replaceFile("c:\\work\\kiv.dat", "new", attr::Hidden | attr::System));
    // The two stale names are missing from this list on purpose: the replace has to clear them
    // away.
    Names expected = foreign;
    expected.push_back(running);
    expected.push_back("kiv.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(folder), expected);

    // Only temporaries left: the folder counts as empty once the stale ones are gone.
    const fs::path empty = prefix.driveC() / "empty";
    fs::create_directories(empty);
    TempPrefix::writeHostFile(empty / temporaryName(endedProcess(), 1), "whole");
    EXPECT_TRUE(fs.removeFolder("c:\\empty"));
    EXPECT_FALSE(fs::exists(empty));
    fs::create_directories(empty);
    TempPrefix::writeHostFile(empty / running, "whole");
    EXPECT_FALSE(fs.removeFolder("c:\\empty")) << "another program may still be writing it";
    EXPECT_EQ(names(empty), Names{running});
}

// Whether the host makes unnamed files in folder (most local file systems do).
bool hostHasUnnamedFiles(const fs::path& folder) {
    // O_TMPFILE opens a file that has no name in the folder, so closing it leaves nothing to
    // delete. Where the host does not support this, the call fails and the answer is no.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The new content is written without a name: until the rename the folder shows nothing new,
// and every failure leaves nothing behind. Hosts without unnamed files use a named temporary.
TEST(Temporaries, ReplaceAndCopyWriteUnnamedAndLeaveNothingBehind) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        TempPrefix prefix;
        auto& fs = prefix.fs();
        const fs::path c = prefix.driveC();
        if (!named && !hostHasUnnamedFiles(c)) GTEST_SKIP() << "no O_TMPFILE on this host";
        // The switch holds for the whole process, so it is put back at the end of each round.
        platform::dosfs::host::useNamedTemporaries(named);
        TempPrefix::writeHostFile(c / "old.dat", "old");
        Names seen;
        bool refuse = false;
        // Takes down the folder's names at the moment of asking, when the new content is written
        // but not yet in place.
        fs.setFaultHook([&](platform::dosfs::Operation, const fs::path&) {
            seen = names(c);
            return refuse;
        });
        const Names before = names(c);
        // The refused round comes first, so old.dat still has its old content when the permitted
        // round replaces it.
        for (const bool refused : {true, false}) {
            refuse = refused;
            seen.clear();
            EXPECT_EQ(fs.replaceFile("c:\\old.dat", "new", attr::Hidden), !refused);
            // The prefix starts with five names here. A named temporary makes six at this moment,
            // an unnamed one leaves five.
            EXPECT_EQ(seen.size(), before.size() + (named ? 1 : 0)) << "asked before the rename";
            EXPECT_EQ(names(c), before);
            EXPECT_EQ(fs.copyFile("c:\\config.sys", "c:\\old.dat"), !refused);
            EXPECT_EQ(names(c), before);
        }
        // The permitted copy of config.sys was the last change, so its text has replaced "new".
        EXPECT_EQ(TempPrefix::readHostFile(c / "old.dat"), "files=30\r\n");
        platform::dosfs::host::useNamedTemporaries(false);
    }
}

} // namespace
