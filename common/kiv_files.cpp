/*
 * Joins by plain appending: "c:\windows\" gives "c:\windows\kiv-untouchable.dat" and
 * "c:\windows\kiv\", and no separator is supplied if the input lacks one.
 */
#include "common/kiv_files.h"

namespace common {

std::string untouchableFilePath(std::string_view windowsDirectory) {
    std::string path(windowsDirectory);
    path += UntouchableFileName;
    return path;
}

std::string uninstallFolder(std::string_view windowsDirectory) {
    std::string folder(windowsDirectory);
    folder += UninstallFolderName;
    folder += '\\';
    return folder;
}

} // namespace common
