#include "common/kiv_files.h"

#include <gtest/gtest.h>

namespace {

TEST(KivFiles, FolderFilesLieInTheWindowsDirectory) {
    EXPECT_EQ(common::uninstallFolder("c:\\windows\\"), "c:\\windows\\kiv\\");
    EXPECT_EQ(common::uninstallFolder("d:\\winnt\\"), "d:\\winnt\\kiv\\");
}

} // namespace
