/*
 * Builds the uninstall folder's path by plain appending, adding no backslash before the name.
 */
#include "common/kiv_files.h"

namespace common {

std::string uninstallFolder(std::string_view windowsDirectory) {
    std::string folder(windowsDirectory);
    folder += UninstallFolderName;
    folder += '\\';
    return folder;
}

} // namespace common
