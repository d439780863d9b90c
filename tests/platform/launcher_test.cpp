#include "platform/launcher/launcher.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace launcher = platform::launcher;
using kiv::testing::TempPrefix;
namespace fs = std::filesystem;

namespace {
// Runs a test with PATH replaced, and puts it back afterwards.
class PathScope {
public:
    explicit PathScope(const std::string& path) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() { ::setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

void makeExecutable(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
}

// Waits (boundedly) for a started process to leave its marker.
std::string waitForMarker(const fs::path& marker) {
    for (int i = 0; i < 500 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the writer finish its line
    return TempPrefix::readHostFile(marker);
}

class Launcher : public ::testing::Test {
protected:
    TempPrefix prefix;
    fs::path bin = prefix.path().parent_path() / "bin"; // a PATH of our own
    fs::path games = prefix.driveC() / "Games";
    void SetUp() override { fs::create_directories(bin); }
};
} // namespace

TEST_F(Launcher, StartsAnExecutableInItsFolderWithoutAShell) {
    // The marker records the working directory, and the argument count proves no shell
    // split the path with its blank.
    TempPrefix::writeHostFile(games / "My Game" / "go.bat",
                              "#!/bin/sh\necho \"$# $(pwd)\" > ../marker.txt\n");
    makeExecutable(games / "My Game" / "go.bat");
    EXPECT_TRUE(launcher::startProgram(prefix.fs(), "c:\\games\\my game\\GO.BAT"));
    const std::string marker = waitForMarker(games / "marker.txt");
    EXPECT_EQ(marker, "0 " + (games / "My Game").string() + "\n");
}

TEST_F(Launcher, RefusesAnotherFileWithoutWine) {
    PathScope path(bin.string()); // no wine on it
    TempPrefix::writeHostFile(games / "setup.exe", "MZ");
    EXPECT_FALSE(launcher::startProgram(prefix.fs(), "c:\\games\\setup.exe"));
    EXPECT_FALSE(launcher::startProgram(prefix.fs(), "c:\\games\\missing.exe"));
    EXPECT_FALSE(launcher::startProgram(prefix.fs(), "c:\\games")); // a folder
    EXPECT_FALSE(launcher::startProgram(prefix.fs(), "q:\\setup.exe"));
}

TEST_F(Launcher, HandsAnotherFileToWineOnThePathInKivsOwnPrefix) {
    // A stand-in wine that notes its arguments and the Wine prefix it was given.
    const fs::path marker = prefix.path().parent_path() / "wine-args.txt";
    TempPrefix::writeHostFile(bin / "wine", "#!/bin/sh\necho \"$#|$1|$(pwd)|$WINEPREFIX\" > '" +
                                                marker.string() + "'\n");
    makeExecutable(bin / "wine");
    TempPrefix::writeHostFile(games / "set up.exe", "MZ");
    PathScope path(bin.string());
    // The user's own Wine prefix is named, and is not the one the program gets; Kiv's own
    // environment keeps it.
    ::setenv("WINEPREFIX", "/home/someone/.wine", 1);
    EXPECT_TRUE(launcher::startProgram(prefix.fs(), "c:\\games\\set up.exe"));
    EXPECT_EQ(waitForMarker(marker), "1|" + (games / "set up.exe").string() + "|" + games.string() +
                                         "|" + prefix.path().string() + "\n");
    EXPECT_STREQ(std::getenv("WINEPREFIX"), "/home/someone/.wine");
    ::unsetenv("WINEPREFIX");
    // Without one named (Wine would take ~/.wine), the same.
    fs::remove(marker);
    EXPECT_TRUE(launcher::startProgram(prefix.fs(), "c:\\games\\set up.exe"));
    EXPECT_EQ(waitForMarker(marker), "1|" + (games / "set up.exe").string() + "|" + games.string() +
                                         "|" + prefix.path().string() + "\n");
}

TEST_F(Launcher, AWindowsProgramGoesToWineEvenWithTheRunBit) {
    const fs::path marker = prefix.path().parent_path() / "wine-args.txt";
    TempPrefix::writeHostFile(bin / "wine",
                              "#!/bin/sh\necho \"wine $1\" > '" + marker.string() + "'\n");
    makeExecutable(bin / "wine");
    // As Wine installs its own programs: the signature and the run bit.
    TempPrefix::writeHostFile(games / "setup.exe", std::string("MZ\x90\0", 4));
    makeExecutable(games / "setup.exe");
    PathScope path(bin.string());
    EXPECT_TRUE(launcher::startProgram(prefix.fs(), "c:\\games\\setup.exe"));
    EXPECT_EQ(waitForMarker(marker), "wine " + (games / "setup.exe").string() + "\n");
    EXPECT_TRUE(launcher::isWindowsProgram(games / "setup.exe"));
}

TEST_F(Launcher, AWindowsProgramIsNotStartedWithoutWine) {
    PathScope path(bin.string()); // no wine on it
    TempPrefix::writeHostFile(games / "setup.exe", "MZ");
    makeExecutable(games / "setup.exe");
    EXPECT_FALSE(launcher::startProgram(prefix.fs(), "c:\\games\\setup.exe"));
    // A script is no Windows program, whatever its name.
    TempPrefix::writeHostFile(games / "go.bat", "#!/bin/sh\n");
    EXPECT_FALSE(launcher::isWindowsProgram(games / "go.bat"));
    TempPrefix::writeHostFile(games / "m.exe", "M");
    EXPECT_FALSE(launcher::isWindowsProgram(games / "m.exe"));
}
