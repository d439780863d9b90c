#include "common/windows_directory.h"
#include "setup/install.h"
#include "tests/setup/setup_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using setup::testing::SetupTest;
namespace stdfs = std::filesystem;
using Names = std::vector<std::string>;
using Entries = std::set<std::string>;

class MkDirTest : public SetupTest {};

TEST_F(MkDirTest, CreatesLevelByLevelAndStopsAtAnEmptyLevel) {
    const struct {
        const char* bez1;
        Names before;   // folders of drive c: made first
        Names attempts; // the folders Mk_Dir asks for, in order (host paths below drive c:)
        Entries made;   // the folders that exist afterwards and did not before
    } cases[] = {
        {"c:\\Kiv", {}, {"Kiv"}, {"Kiv/"}},
        {"c:\\a\\b\\c", {"a"}, {"a", "a/b", "a/b/c"}, {"a/b/", "a/b/c/"}},
        {"c:\\a\\\\b", {}, {"a"}, {"a/"}},
        {"c:\\Kiv\\", {}, {"Kiv"}, {"Kiv/"}},
        {"c:\\Program Files\\Kiv",
         {},
         {"Program Files", "Program Files/Kiv"},
         {"Program Files/", "Program Files/Kiv/"}},
        // A drive root, and the text of an empty target, have no level to create.
        {"c:\\", {}, {}, {}},
        {"c:", {}, {}, {}},
        {"", {}, {}, {}},
        // Without a drive: relative to the current directory, c:\work.
        {"Kiv", {}, {"work/Kiv"}, {"work/Kiv/"}},
        {"Tools\\Kiv", {}, {"work/Tools", "work/Tools/Kiv"}, {"work/Tools/", "work/Tools/Kiv/"}},
        // A missing drive: no level can be made, and nothing reaches the disk.
        {"q:\\a\\b", {}, {}, {}},
    };
    enter("c:\\work");
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.bez1);
        for (const auto& folder : tc.before)
            stdfs::create_directories(c() / folder);
        const Entries before = tree(c());
        Names attempts;
        fs().setFaultHook([&](platform::dosfs::Operation operation, const stdfs::path& host) {
            if (operation == platform::dosfs::Operation::MakeFolder)
                attempts.push_back(host.lexically_relative(c()).string());
            return false;
        });

        std::string bez1 = tc.bez1;
        setup::Mk_Dir(fs(), bez1);
        fs().setFaultHook({});

        EXPECT_EQ(attempts, tc.attempts);
        Entries made;
        for (const auto& entry : tree(c()))
            if (!before.contains(entry)) made.insert(entry);
        EXPECT_EQ(made, tc.made);
        // Put drive c: back as it was for the next case.
        for (const auto& entry : made)
            stdfs::remove_all(c() / entry);
        for (const auto& folder : tc.before)
            stdfs::remove_all(c() / folder);
    }
}

TEST_F(MkDirTest, ALevelThatCannotBeMadeIsSkippedAndTheNextTried) {
    // The disk refuses c:\a; c:\a\b is still tried, but with its parent missing it never
    // reaches the disk.
    Names attempts;
    fs().setFaultHook([&](platform::dosfs::Operation operation, const stdfs::path& host) {
        if (operation != platform::dosfs::Operation::MakeFolder) return false;
        attempts.push_back(host.lexically_relative(c()).string());
        return host == c() / "a";
    });
    std::string bez1 = "c:\\a\\b";
    setup::Mk_Dir(fs(), bez1);
    EXPECT_EQ(attempts, (Names{"a"}));
    EXPECT_EQ(bez1, "c:\\a\\b\\");
    EXPECT_FALSE(stdfs::exists(c() / "a"));
}

class StartUpTest : public SetupTest {};

TEST_F(StartUpTest, StartUpFolderIsTheCurrentDirectoryWithOneBackslash) {
    enter("c:\\setup");
    EXPECT_EQ(setup::startUpFolder(fs()), "C:\\setup\\");
    enter("c:\\");
    EXPECT_EQ(setup::startUpFolder(fs()), "C:\\");
    // A host folder outside every drive, as when Setup starts in its package folder.
    const auto package = outside("package");
    enterHost(package);
    const std::string folder = setup::startUpFolder(fs());
    EXPECT_TRUE(folder.starts_with("\\\\?\\unix\\")) << folder;
    EXPECT_TRUE(folder.ends_with("\\package\\")) << folder;
    EXPECT_EQ(fs().resolve(folder), stdfs::canonical(package));
}

class InstallTest : public SetupTest {
protected:
    void expectInstalledIn(const stdfs::path& folder) {
        EXPECT_EQ(read(folder / "Kiv.exe"), setup::testing::ProgramBytes);
        EXPECT_EQ(read(folder / "ReadMe.txt"), setup::testing::ReadMeBytes);
        EXPECT_EQ(read(c() / "windows" / "system" / "msvbvm50.dll"), setup::testing::LibraryBytes);
        // A program keeps its run bit; the others stay plain files.
        const auto mode = stdfs::status(folder / "Kiv.exe").permissions();
        EXPECT_NE(mode & stdfs::perms::owner_exec, stdfs::perms::none);
        EXPECT_EQ(stdfs::status(folder / "ReadMe.txt").permissions() & stdfs::perms::owner_exec,
                  stdfs::perms::none);
    }
};

TEST_F(InstallTest, IntoTheDefaultFolderFromAPackageFolderOutsideTheDrives) {
    const auto package = outside("package");
    ship(package);
    enterHost(package);
    const auto result =
        setup::install(fs(), setup::startUpFolder(fs()), "c:\\Kiv\\", common::systemDirectory());
    EXPECT_TRUE(result.program && result.readMe && result.library);
    expectInstalledIn(c() / "Kiv");
    // The package is copied, not moved.
    EXPECT_EQ(read(package / "Kiv.ex_"), setup::testing::ProgramBytes);
}

TEST_F(InstallTest, IntoANestedFolderOfWhichTheFirstLevelExists) {
    ship(c() / "setup");
    stdfs::create_directories(c() / "a");
    write(c() / "a" / "keep.txt");
    setup::install(fs(), "c:\\setup\\", "c:\\a\\b\\c\\", "c:\\windows\\system\\");
    expectInstalledIn(c() / "a" / "b" / "c");
    EXPECT_TRUE(stdfs::exists(c() / "a" / "keep.txt"));
}

TEST_F(InstallTest, IntoARelativeFolderBelowTheCurrentDirectory) {
    ship(c() / "setup");
    enter("c:\\setup");
    setup::install(fs(), "C:\\setup\\", "Kiv\\", "c:\\windows\\system\\");
    expectInstalledIn(c() / "setup" / "Kiv");
}

TEST_F(InstallTest, IntoADriveRootAndForAnEmptyTargetIntoTheCurrentDrivesRoot) {
    ship(c() / "setup");
    setup::install(fs(), "c:\\setup\\", "c:\\", "c:\\windows\\system\\");
    expectInstalledIn(c());

    const auto d = prefix.addDrive('d');
    stdfs::create_directories(d / "games");
    enter("d:\\games");
    setup::install(fs(), "c:\\setup\\", "\\", "c:\\windows\\system\\");
    EXPECT_EQ(read(d / "Kiv.exe"), setup::testing::ProgramBytes);
    EXPECT_EQ(read(d / "ReadMe.txt"), setup::testing::ReadMeBytes);
    EXPECT_EQ(tree(d), (Entries{"Kiv.exe", "ReadMe.txt", "games/"}));
}

TEST_F(InstallTest, WithoutTheShippedFilesTheFolderIsStillMadeAndNothingCopied) {
    stdfs::create_directories(c() / "empty");
    const auto result = setup::install(fs(), "c:\\empty\\", "c:\\Kiv\\", "c:\\windows\\system\\");
    EXPECT_FALSE(result.program || result.readMe || result.library);
    EXPECT_TRUE(stdfs::is_directory(c() / "Kiv"));
    EXPECT_TRUE(stdfs::is_empty(c() / "Kiv"));
    EXPECT_FALSE(stdfs::exists(c() / "windows" / "system" / "msvbvm50.dll"));
}

TEST_F(InstallTest, EachCopyIsTriedWhateverTheOneBeforeDid) {
    // Only the read-me is shipped, and the system directory is missing: the read-me still goes.
    write(c() / "setup" / "ReadMe.tx_", setup::testing::ReadMeBytes);
    write(c() / "setup" / "msvbvm50.dll", setup::testing::LibraryBytes);
    const auto result = setup::install(fs(), "c:\\setup\\", "c:\\Kiv\\", "c:\\windows\\system32\\");
    EXPECT_FALSE(result.program);
    EXPECT_TRUE(result.readMe);
    EXPECT_FALSE(result.library);
    EXPECT_EQ(tree(c() / "Kiv"), (Entries{"ReadMe.txt"}));
}

TEST_F(InstallTest, ReplacesAnEarlierInstallation) {
    ship(c() / "setup");
    write(c() / "Kiv" / "Kiv.exe", "old program, longer than the new one");
    write(c() / "windows" / "system" / "msvbvm50.dll", "old");
    setup::install(fs(), "c:\\setup\\", "c:\\Kiv\\", "c:\\windows\\system\\");
    expectInstalledIn(c() / "Kiv");
}

} // namespace
