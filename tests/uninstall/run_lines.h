#pragma once
// The Uninstaller's run over preview lines, as its button runs it, for the tests of the run.

#include "kiv/gui/uninstall/uninstaller_window.h"
#include "kiv/uninstall/uninstall_run.h"

#include <string>
#include <vector>

namespace kiv::testing {

inline constexpr const char* TestWindowsDirectory = "c:\\windows\\";
inline constexpr const char* TestSystemDirectory = "c:\\windows\\system\\";

inline uninstall::RunResult uninstallLines(platform::dosfs::FileSystem& fs,
                                           const std::vector<std::string>& lines,
                                           uninstall::Mode mode, bool dryRun = false) {
    const uninstall::ProtectedFolders folders(fs, TestWindowsDirectory, TestSystemDirectory);
    return uninstall::runUninstall(fs, uninstall::recordsFromPreview(lines), mode, folders, dryRun);
}

} // namespace kiv::testing
