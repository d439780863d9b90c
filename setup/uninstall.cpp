/*
 * Takes an installation off the drives and notes in UninstallResult which steps worked, so a
 * failed step shows there and stops nothing. Removing the runtime library is a separate call,
 * because it depends on the user's answer.
 */
#include "setup/uninstall.h"

#include "common/kiv_files.h"
#include "setup/install.h"

#include <string>

namespace setup {

UninstallResult removeInstallation(platform::dosfs::FileSystem& fs, std::string_view targetFolder,
                                   std::string_view windowsDirectory) {
    const std::string target(targetFolder);
    const std::string uninstallFolder =
        std::string(windowsDirectory) + std::string(common::UninstallFolderName);
    UninstallResult result;
    result.index = fs.deleteFile(common::FolderIndexPath);
    result.target = fs.placeOf(target);
    if (result.target != Place::OutsideDrives)
        result.targetFiles = fs.deleteMatching(target + "*.*");
    // A drive's root folder can never be removed, also when it is empty.
    if (result.target == Place::OnDrive) result.targetFolder = fs.removeFolder(target);
    // The folder name is kept without a closing backslash, so the pattern brings its own; target
    // already ends in one.
    result.uninstallFiles = fs.deleteMatching(uninstallFolder + "\\*.*");
    result.uninstallFolder = fs.removeFolder(uninstallFolder);
    return result;
}

bool removeRuntimeLibrary(platform::dosfs::FileSystem& fs, std::string_view systemDirectory) {
    return fs.deleteFile(std::string(systemDirectory) + std::string(RuntimeLibrary));
}

} // namespace setup
