#include "platform/dosfs/filesystem.h"
#include "tests/platform/host.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

namespace fs = std::filesystem;
using kiv::testing::TempPrefix;
using kiv::testing::host::WorkingDirectoryGuard;

// "\\?\unix\" and the host path with backslashes.
std::string unixName(const fs::path& host) {
    std::string rest = host.string().substr(1);
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return "\\\\?\\unix\\" + rest;
}

TEST(Resolve, ComponentsMatchInAnyCase) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    struct Case {
        const char* dos;
        fs::path host;
    };
    // Runs of separators count as one, and ".." stops at the drive's root: the last row goes two
    // folders down and four up, and still finds recycled on C:.
    const Case cases[] = {
        {"C:\\WINDOWS", c / "windows"},
        {"c:/Windows/SYSTEM/", c / "windows" / "system"},
        {"C:\\\\windows\\\\\\recent", c / "windows" / "recent"},
        {"c:\\AUTOEXEC.BAT", c / "autoexec.bat"},
        {"C:\\", c},
        {"c:", c},
        {"c:\\windows\\.\\system\\..\\..\\..\\..\\recycled", c / "recycled"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(prefix.fs().resolve(item.dos), item.host) << item.dos;
    EXPECT_FALSE(prefix.fs().resolve("q:\\windows").has_value());
    EXPECT_FALSE(prefix.fs().resolve("\\\\server\\share").has_value());
}

TEST(Resolve, MissingNamesStayAsWritten) {
    TempPrefix prefix;
    // This variable hides the namespace alias in plain uses, but a name before "::" is looked up
    // among namespaces and types only, so fs::is_regular_file below still works.
    auto& fs = prefix.fs();
    EXPECT_EQ(fs.resolve("C:\\WINDOWS\\NewFolder\\File.TXT"),
              prefix.driveC() / "windows" / "NewFolder" / "File.TXT");
    ASSERT_TRUE(fs.makeFolder("c:\\WINDOWS\\Games"));
    // GAMES must find the Games folder just made, not create a second one; the new file keeps its
    // own spelling.
    ASSERT_TRUE(fs.replaceFile("c:\\windows\\GAMES\\Read Me.TXT", "x", 0));
    EXPECT_TRUE(fs::is_regular_file(prefix.driveC() / "windows" / "Games" / "Read Me.TXT"));
}

TEST(Resolve, ExactNameBeforeOtherCasesAndFirstInListingOrder) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    for (const char* name : {"abc", "aBc", "ABC"})
        TempPrefix::writeHostFile(c / name, name);
    EXPECT_EQ(prefix.fs().resolve("c:\\aBc"), c / "aBc");
    // No file is spelled "Abc", so the first of the three in listing order wins: "ABC", whose
    // capitals sort lowest.
    EXPECT_EQ(prefix.fs().resolve("c:\\Abc"), c / "ABC");
}

TEST(CurrentDirectory, InsideADriveAndRelativePaths) {
    WorkingDirectoryGuard guard;
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    ASSERT_TRUE(fs.setCurrentDirectory("C:\\WINDOWS\\SYSTEM"));
    EXPECT_EQ(fs.currentDirectory(), "C:\\windows\\system");
    EXPECT_EQ(fs.resolve("new.dll"), c / "windows" / "system" / "new.dll");
    EXPECT_EQ(fs.resolve("..\\Recent"), c / "windows" / "recent");
    // A leading backslash starts at the root of the current drive; the missing "x" is kept as
    // written.
    EXPECT_EQ(fs.resolve("\\Recycled\\x"), c / "recycled" / "x");
    // Without a backslash after the colon, the path continues from the current directory, not from
    // the drive's root.
    EXPECT_EQ(fs.resolve("c:kiv.dat"), c / "windows" / "system" / "kiv.dat");
    ASSERT_TRUE(fs.setCurrentDirectory("c:\\"));
    EXPECT_EQ(fs.currentDirectory(), "C:\\");
    // A failed change must leave the current directory where it was.
    EXPECT_FALSE(fs.setCurrentDirectory("c:\\no such folder"));
    EXPECT_EQ(fs.currentDirectory(), "C:\\");
}

TEST(CurrentDirectory, LongestDriveRootWins) {
    WorkingDirectoryGuard guard;
    TempPrefix prefix;
    // W: now points into C:, so windows\system lies under both roots. The longer root gives the
    // name, "W:\system"; recycled lies only under C:.
    fs::create_directory_symlink(prefix.driveC() / "windows", prefix.path() / "dosdevices" / "w:");
    fs::current_path(prefix.driveC() / "windows" / "system");
    EXPECT_EQ(prefix.fs().currentDirectory(), "W:\\system");
    fs::current_path(prefix.driveC() / "recycled");
    EXPECT_EQ(prefix.fs().currentDirectory(), "C:\\recycled");
}

TEST(CurrentDirectory, OutsideEveryDriveNamedAsUnixPath) {
    WorkingDirectoryGuard guard;
    TempPrefix prefix;
    // Canonical, because the working directory is reported with its links resolved and the names
    // are compared as text.
    const fs::path outside = fs::canonical(prefix.path().parent_path());
    fs::current_path(outside);
    const std::string name = unixName(outside);
    EXPECT_EQ(prefix.fs().currentDirectory(), name);
    EXPECT_EQ(prefix.fs().resolve(name + "\\prefix\\DRIVE_C"), outside / "prefix" / "drive_c");
    // With the current directory outside the drives, a relative path continues from that host
    // folder, still matching in any case.
    EXPECT_EQ(prefix.fs().resolve("prefix\\drive_c\\Windows"),
              outside / "prefix" / "drive_c" / "windows");
    EXPECT_EQ(prefix.fs().resolve("\\\\?\\unix\\"), fs::path("/"));
    EXPECT_EQ(prefix.fs().resolve("//?/unix/tmp/../tmp"), fs::path("/tmp"));
    // Entered by its unix name, the folder is still a drive's root, so it is reported as C:\.
    ASSERT_TRUE(prefix.fs().setCurrentDirectory(name + "\\prefix\\drive_c"));
    EXPECT_EQ(prefix.fs().currentDirectory(), "C:\\");
}

} // namespace

namespace {

// The lists' folder names come from here: the host's spelling, and nothing outside the drives.
TEST(CanonicalFolder, SpelledAsTheHostDoesOnADriveOnly) {
    WorkingDirectoryGuard guard;
    TempPrefix prefix;
    auto& fs = prefix.fs();
    const fs::path c = prefix.driveC();
    fs::create_directories(c / "Program Files" / "Kiv");
    // The link keeps its own name in the result: c:\LINKED\kiv becomes C:\linked\Kiv, not the path
    // of its target.
    fs::create_directory_symlink(c / "Program Files", c / "linked");
    TempPrefix::writeHostFile(c / "notes.txt");
    struct Case {
        const char* in;
        const char* out; // "" when it names no folder of a drive
    };
    // The folder has to exist: a file, a missing name, a wildcard or an unknown drive gives an
    // empty text. A closing backslash is dropped except at a root.
    const Case onDrive[] = {
        {"c:", "C:\\"},
        {"C:/", "C:\\"},
        {"c:\\PROGRAM FILES\\kiv\\", "C:\\Program Files\\Kiv"},
        {"c:\\program files\\kiv\\..\\.\\", "C:\\Program Files"},
        {"c:\\..\\..\\windows", "C:\\windows"},
        {"c:\\LINKED\\kiv", "C:\\linked\\Kiv"},
        {"c:\\notes.txt", ""},
        {"c:\\notes.txt\\x", ""},
        {"c:\\missing", ""},
        {"c:\\prog*", ""},
        {"q:\\", ""},
        {"", ""},
    };
    for (const Case& item : onDrive)
        EXPECT_EQ(fs.canonicalFolder(item.in), item.out) << item.in;

    // Relative paths follow the current directory: a folder of a drive while that is on one.
    ASSERT_TRUE(fs.setCurrentDirectory("c:\\program files"));
    EXPECT_EQ(fs.canonicalFolder("kiv"), "C:\\Program Files\\Kiv");
    EXPECT_EQ(fs.canonicalFolder("c:KIV"), "C:\\Program Files\\Kiv");
    EXPECT_EQ(fs.canonicalFolder("\\windows"), "C:\\windows");
    EXPECT_EQ(fs.canonicalFolder(".."), "C:\\");

    // The prefix folder holds drive_c but lies under no drive itself, so even the relative
    // "drive_c" gives an empty text here.
    fs::current_path(prefix.path());
    const std::string outside = unixName(fs::canonical(prefix.path()));
    for (const std::string& path : {std::string("drive_c"), std::string("\\"), std::string(".."),
                                    outside, outside + "\\drive_c", std::string("\\\\?\\unix\\")})
        EXPECT_EQ(fs.canonicalFolder(path), "") << path;
    // A "\\?\unix\" path that lands inside a drive's root is still no drive path.
    EXPECT_EQ(fs.resolve(outside + "\\drive_c"), prefix.path() / "drive_c");
}

} // namespace
