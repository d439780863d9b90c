// The logic of Kiv and Setup linked into one program with no window toolkit: it saves, checks and
// uninstalls on a prefix with no display and without loading Qt's widget or GUI library.

#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/tree_walk.h"
#include "kiv/uninstall/uninstall_file.h"
#include "kiv/uninstall/uninstall_run.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kiv::testing::TempPrefix;
using Names = std::vector<std::string>;

// Looks for the name in /proc/self/maps, which lists the files mapped into this process with their
// paths, so part of a library's file name is enough to find it.
bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

TEST(WithoutDisplay, SaveCheckAndUninstallRunOnTheLogicAlone) {
    TempPrefix prefix;
    const fs::path games = prefix.driveC() / "games";
    TempPrefix::writeHostFile(games / "old.txt");
    kiv::snapshot::WalkSlot walks;
    // Has to run before new.exe is written: the snapshot saved here knows old.txt alone, and the
    // later check reports what was added since.
    ASSERT_EQ(kiv::testing::walk(prefix.fs(), walks, "c:\\windows\\", "C:\\",
                                 kiv::snapshot::WalkMode::Save),
              kiv::snapshot::WalkEnd::Done);
    TempPrefix::writeHostFile(games / "new.exe");

    std::vector<kiv::snapshot::FolderReport> found;
    kiv::testing::walk(prefix.fs(), walks, "c:\\windows\\", "C:\\", kiv::snapshot::WalkMode::Check,
                       kiv::testing::Sink([&](kiv::snapshot::FolderReport& report) {
                           // Keeps just the folders that gained files, so the count below is not
                           // upset by folders without news.
                           if (!report.newFiles.empty()) found.push_back(report);
                           return true;
                       }));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].folder, "C:\\games\\");
    ASSERT_EQ(found[0].newFiles, Names{"new.exe"});

    // A name belongs to the folder record before it, so these two records mean c:\games\new.exe.
    // The unlisted old.txt has to survive the run.
    ASSERT_TRUE(kiv::uninstall::writeUninstallFile(prefix.fs(), "c:\\windows\\", "game",
                                                   {"c:\\games\\", "new.exe"}));
    const auto result = kiv::uninstall::runUninstall(
        prefix.fs(), kiv::uninstall::readRecords(prefix.fs(), "c:\\windows\\kiv\\game"),
        kiv::uninstall::Mode::FilesOnly,
        kiv::uninstall::ProtectedFolders(prefix.fs(), "c:\\windows\\", "c:\\windows\\system\\"),
        /*dryRun=*/false);
    EXPECT_FALSE(result.anyLeft());
    EXPECT_FALSE(fs::exists(games / "new.exe"));
    EXPECT_TRUE(fs::exists(games / "old.txt"));

    // Asked last, so that a library loaded during the walk, the check or the uninstall would show
    // as well.
    EXPECT_FALSE(mapped("libQt6Widgets"));
    EXPECT_FALSE(mapped("libQt6Gui"));
}

} // namespace
