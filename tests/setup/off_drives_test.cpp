// Setup installs and uninstalls on Kiv's drives only: a target that is empty, relative, in host
// form or a link leading off the drives gets nothing, and the host's folders stay as they were.

#include "common/windows_directory.h"
#include "setup/install.h"
#include "setup/uninstall.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/canary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using kiv::testing::Canaries;
using setup::testing::SetupTest;
namespace stdfs = std::filesystem;

TEST_F(SetupTest, InstallingIntoATargetOffTheDrivesWritesNothingThere) {
    const auto package = outside("package");
    ship(package);
    Canaries canaries(outside("canaries"));
    stdfs::create_directory_symlink(canaries.folder(), c() / "linked");
    const std::string targets[] = {
        "",                                                  // the package folder itself
        "Kiv\\",                                             // below it
        kiv::testing::unixDosPath(canaries.folder()) + "\\", // host form
        canaries.folder().string() + "/Kiv\\",               // a Linux path
        "c:\\linked\\",                                      // a link leading off the drives
        "c:\\linked\\Kiv\\",                                 // below such a link
    };
    for (const std::string& target : targets) {
        enterHost(package);
        const auto before = Canaries::fingerprint(package);
        const auto result =
            setup::install(fs(), setup::startUpFolder(fs()), target, common::systemDirectory());
        EXPECT_FALSE(result.program || result.readMe) << '"' << target << '"';
        EXPECT_EQ(Canaries::fingerprint(package), before) << '"' << target << '"';
        EXPECT_EQ(canaries.changes(), "") << '"' << target << '"';
    }
    // The host's root got nothing either.
    EXPECT_FALSE(stdfs::exists("/Kiv.exe"));
    EXPECT_FALSE(stdfs::exists("/ReadMe.txt"));
}

TEST_F(SetupTest, UninstallingWithTheUninstallFolderALinkOffTheDrivesDeletesNothingThere) {
    Canaries canaries(outside("canaries"));
    stdfs::create_directory_symlink(canaries.folder(), c() / "windows" / "kiv");
    write(c() / "Kiv" / "Kiv.exe");
    setup::removeInstallation(fs(), "c:\\Kiv\\", "c:\\windows\\");
    EXPECT_EQ(canaries.changes(), "");
    EXPECT_FALSE(stdfs::exists(c() / "Kiv"));
}

} // namespace
