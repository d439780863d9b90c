// A new file written as its writer goes: whatever stands at its name meanwhile (nothing, the old
// file, a hard link or a symbolic link to a file outside the drives) is replaced when it is
// complete and never written through; abandoned or refused, it leaves the name as it was and
// nothing else behind.

#include "platform/dosfs/filesystem.h"
#include "platform/dosfs/host.h"
#include "tests/platform/host.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using kiv::testing::host::mode;
using kiv::testing::host::names;
using kiv::testing::host::setStoredValue;
using kiv::testing::host::storedValue;
using Names = std::vector<std::string>;

// The mode a new file gets: 0644 less the process's mask.
unsigned defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644u & ~static_cast<unsigned>(mask);
}

class NewFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!GetParam()) {
            const int fd = ::open(c.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0) GTEST_SKIP() << "no unnamed files on this host";
            ::close(fd);
        }
        dosfs::host::useNamedTemporaries(GetParam());
    }
    void TearDown() override { dosfs::host::useNamedTemporaries(false); }

    // The folder's names without the stand-in's temporaries, and those alone.
    static Names plainNames(const fs::path& folder) {
        Names all = names(folder);
        std::erase_if(all, [](const std::string& n) { return n.starts_with(".kiv~tmp."); });
        return all;
    }
    static Names temporaries(const fs::path& folder) {
        Names all = names(folder);
        std::erase_if(all, [](const std::string& n) { return !n.starts_with(".kiv~tmp."); });
        return all;
    }

    TempPrefix prefix;
    fs::path c = prefix.driveC();
    Canaries outside{prefix.path().parent_path() / (prefix.path().filename().string() + "-out")};
    fs::path outsideFile = outside.folder() / "a.txt";
};

// Written in steps and out of order, with a gap; the name holds the old entry until commit, then
// exactly the new bytes, with the default mode and no stored bits.
TEST_P(NewFileTest, ReplacesWhatStandsAtTheNameOnlyWhenCommitted) {
    const std::string expected = std::string("first") + std::string(3, '\0') + "second";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"an old file with stored bits",
         [](const fs::path& at) {
             TempPrefix::writeHostFile(at, "an old index, longer than the new one");
             ASSERT_TRUE(setStoredValue(at, "0x6"));
             fs::permissions(at, static_cast<fs::perms>(0640));
         }},
        {"a hard link to a file outside",
         [&](const fs::path& at) { fs::create_hard_link(outsideFile, at); }},
        {"a link to a file outside",
         [&](const fs::path& at) { fs::create_symlink(outsideFile, at); }},
        {"a dangling link",
         [&](const fs::path& at) { fs::create_symlink(outside.folder() / "none", at); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path at = c / "list.dat";
        fs::remove(at);
        k.plant(at);
        struct stat before {};
        const bool existed = ::lstat(at.c_str(), &before) == 0;
        const Names namesBefore = plainNames(c);

        // Another spelling finds the entry there; with none, the name is made as written.
        dosfs::NewFile file = prefix.fs().newFile(existed ? "C:\\LIST.DAT" : "c:\\list.dat");
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.writeAt(8, "second"));
        ASSERT_TRUE(file.writeAt(0, "first"));
        // Nothing at the name has changed, and no listing shows the new file.
        struct stat during {};
        EXPECT_EQ(::lstat(at.c_str(), &during) == 0, existed);
        if (existed) {
            EXPECT_EQ(during.st_ino, before.st_ino);
        }
        EXPECT_EQ(plainNames(c), namesBefore);
        for (const auto& entry :
             prefix.fs().listFolder("c:\\", "*.*", dosfs::list::Hidden | dosfs::list::System))
            EXPECT_FALSE(entry.name.starts_with(".kiv~tmp.")) << entry.name;
        EXPECT_EQ(temporaries(c).size(), GetParam() ? 1u : 0u);

        ASSERT_TRUE(file.commit());
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_EQ(TempPrefix::readHostFile(at), expected);
        EXPECT_EQ(mode(at), defaultMode());
        EXPECT_EQ(storedValue(at), std::nullopt);
        EXPECT_EQ(temporaries(c), Names{});
        EXPECT_EQ(outside.changes(), "");
    }
}

TEST_P(NewFileTest, AbandonedOrDroppedItLeavesTheNameAsItWas) {
    TempPrefix::writeHostFile(c / "list.dat", "old");
    fs::create_hard_link(outsideFile, c / "linked.dat");
    {
        dosfs::NewFile file = prefix.fs().newFile("c:\\list.dat");
        ASSERT_TRUE(file.writeAt(0, "new and longer"));
        file.abandon();
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.writeAt(0, "x"));
        EXPECT_FALSE(file.commit());
        dosfs::NewFile dropped = prefix.fs().newFile("c:\\linked.dat");
        ASSERT_TRUE(dropped.writeAt(0, "new"));
        dosfs::NewFile moved = std::move(dropped);
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from file is what is checked
        EXPECT_FALSE(dropped.isOpen());
        EXPECT_TRUE(moved.isOpen());
    }
    EXPECT_EQ(TempPrefix::readHostFile(c / "list.dat"), "old");
    EXPECT_TRUE(fs::equivalent(c / "linked.dat", outsideFile));
    EXPECT_EQ(temporaries(c), Names{});
    EXPECT_EQ(outside.changes(), "");
}

// With holdName an empty file of its own takes a name that holds nothing, at once; a name that
// holds anything keeps it until the commit.
TEST_P(NewFileTest, HoldingTheNameMakesAnEmptyFileOnlyWhereThereWasNone) {
    dosfs::NewFile fresh = prefix.fs().newFile("c:\\new.dat", true);
    ASSERT_TRUE(fresh.isOpen());
    ASSERT_TRUE(fs::is_regular_file(c / "new.dat"));
    EXPECT_EQ(fs::file_size(c / "new.dat"), 0u);
    ASSERT_TRUE(fresh.writeAt(0, "whole"));
    ASSERT_TRUE(fresh.commit());
    EXPECT_EQ(TempPrefix::readHostFile(c / "new.dat"), "whole");

    fs::create_symlink(outsideFile, c / "link.dat");
    dosfs::NewFile held = prefix.fs().newFile("c:\\link.dat", true);
    ASSERT_TRUE(held.isOpen());
    EXPECT_TRUE(fs::is_symlink(c / "link.dat"));
    ASSERT_TRUE(held.commit());
    EXPECT_EQ(TempPrefix::readHostFile(c / "link.dat"), "");
    EXPECT_FALSE(fs::is_symlink(c / "link.dat"));
    EXPECT_EQ(outside.changes(), "");
}

// The stand-in's rules: a read-only file and a folder (or a link to one) stay, and nothing is
// made in a folder off the drives or in a missing one; each refusal says why.
TEST_P(NewFileTest, RefusesWhatCannotBeReplacedAndChangesNothing) {
    TempPrefix::writeHostFile(c / "stored-ro.dat", "old");
    ASSERT_TRUE(setStoredValue(c / "stored-ro.dat", "0x1"));
    TempPrefix::writeHostFile(c / "mode-ro.dat", "old");
    fs::permissions(c / "mode-ro.dat", fs::perms::owner_read);
    fs::create_directory(c / "folder.dat");
    fs::create_directory_symlink(outside.folder(), c / "to-folder.dat");
    fs::create_directory_symlink(outside.folder(), c / "out");
    struct Case {
        const char* path;
        int error;
    };
    const Case cases[] = {
        {"c:\\stored-ro.dat", EACCES},    {"c:\\mode-ro.dat", EACCES}, {"c:\\folder.dat", EISDIR},
        {"c:\\to-folder.dat", EISDIR},    {"c:\\out\\a.txt", EROFS},   {"c:\\out\\new.dat", EROFS},
        {"c:\\missing\\new.dat", ENOENT},
    };
    const auto before = Canaries::fingerprint(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        dosfs::NewFile file = prefix.fs().newFile(k.path, true);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(dosfs::lastError(), k.error);
        EXPECT_FALSE(file.writeAt(0, "x"));
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(Canaries::fingerprint(c), before);
    EXPECT_EQ(outside.changes(), "");
}

// The fault hook is asked before the file is made, at each write and before the rename. A
// refused write is left out (the writer goes on without it); a refused making or rename leaves
// the name as it was.
TEST_P(NewFileTest, TheFaultHookMayRefuseEachStep) {
    for (const auto refused :
         {dosfs::Operation::Create, dosfs::Operation::Write, dosfs::Operation::Replace}) {
        SCOPED_TRACE(std::string(dosfs::operationName(refused)));
        TempPrefix::writeHostFile(c / "list.dat", "old");
        Names asked;
        prefix.fs().setFaultHook([&](dosfs::Operation operation, const fs::path& host) {
            asked.push_back(std::string(dosfs::operationName(operation)) + " " +
                            host.filename().string());
            return operation == refused;
        });
        dosfs::NewFile file = prefix.fs().newFile("c:\\list.dat");
        const int madeError = dosfs::lastError();
        const bool wrote = file.writeAt(0, "new");
        const int writeError = dosfs::lastError();
        const bool wroteMore = file.writeAt(3, "er");
        const bool committed = file.commit();
        prefix.fs().setFaultHook(nullptr);
        EXPECT_EQ(wrote, refused == dosfs::Operation::Replace);
        EXPECT_EQ(committed, refused == dosfs::Operation::Write);
        if (refused == dosfs::Operation::Write) {
            EXPECT_EQ(writeError, EIO);
            EXPECT_FALSE(wroteMore);
            EXPECT_EQ(TempPrefix::readHostFile(c / "list.dat"), "");
        } else {
            EXPECT_EQ(refused == dosfs::Operation::Create ? madeError : dosfs::lastError(), EIO);
            EXPECT_EQ(TempPrefix::readHostFile(c / "list.dat"), "old");
        }
        EXPECT_EQ(temporaries(c), Names{});
        const Names expected =
            refused == dosfs::Operation::Create
                ? Names{"create list.dat"}
                : Names{"create list.dat", "write list.dat", "write list.dat", "replace list.dat"};
        EXPECT_EQ(asked, expected);
    }
}

// A walk in the same process removes the stale temporaries of the folders it visits; the file
// being written is none of them.
TEST_P(NewFileTest, RemovingStaleTemporariesMeanwhileLeavesItAlone) {
    dosfs::NewFile file = prefix.fs().newFile("c:\\list.dat");
    ASSERT_TRUE(file.writeAt(0, "first"));
    dosfs::Folder root = prefix.fs().openFolder("c:\\");
    root.removeStaleTemporaries();
    ASSERT_TRUE(prefix.fs().replaceFile("c:\\other.dat", "x", 0)); // removes stale ones too
    ASSERT_TRUE(file.writeAt(5, " second"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(TempPrefix::readHostFile(c / "list.dat"), "first second");
}

// Appended in many small pieces on a disk that fills up midway (a file-size limit, the signal
// that would end the process ignored): the first piece is written at once, a block that cannot be
// written whole says so and leaves nothing of itself, and the file committed holds exactly the
// pieces that were written, in order.
TEST_P(NewFileTest, AppendedPiecesAreWrittenInBlocksAndAFailedBlockLeavesNothing) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 100; ++i)
        pieces.push_back(std::string(1000, static_cast<char>('a' + i % 26)));
    dosfs::NewFile file = prefix.fs().newFile("c:\\list.dat");
    ASSERT_TRUE(file.isOpen());
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit limit{40000, was.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The disk has room again after the first failure.
    std::vector<bool> taken;
    for (const std::string& piece : pieces) {
        taken.push_back(file.append(piece));
        if (!taken.back()) ::setrlimit(RLIMIT_FSIZE, &was);
    }
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(file.flush());
    // The first at once, then blocks of 33 pieces (32 KiB and more): pieces 1-33 fit below the
    // limit, 34-66 would cross it and fail when the last of them fills the block.
    std::string expected;
    int refused = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!taken[i]) ++refused;
        if (i <= 33 || i > 66) expected += pieces[i];
    }
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(taken[66]);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(TempPrefix::readHostFile(c / "list.dat"), expected);
    EXPECT_EQ(temporaries(c), Names{});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, NewFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

} // namespace
