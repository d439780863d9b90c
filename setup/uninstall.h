#pragma once
// Setup's uninstall as plain steps: the saved-folders index, the files and the folder of the
// installation, the uninstall files and their folder, and on request the runtime library.
//
// On this machine Setup may start in a host folder outside every drive (its own package folder,
// a home folder), and the folder it suggests for the uninstall is then that folder. The files
// and the folder of the target are therefore only deleted when the target lies on one of the
// prefix's drives; the other steps run as ever.

#include "platform/dosfs/filesystem.h"

#include <string_view>

namespace setup {

using Place = platform::dosfs::FileSystem::Place;

struct UninstallResult {
    Place target = Place::OutsideDrives;
    bool index = false;           // c:\kiv-folders.dat deleted
    bool targetFiles = false;     // every matching file of the target deleted
    bool targetFolder = false;    // the target folder removed
    bool uninstallFiles = false;  // every uninstall file deleted
    bool uninstallFolder = false; // the uninstall-file folder removed
};

// The removals before the runtime-library question, in order, each tried whatever the one
// before did. targetFolder and windowsDirectory end in "\".
UninstallResult removeInstallation(platform::dosfs::FileSystem& fs, std::string_view targetFolder,
                                   std::string_view windowsDirectory);

// Deletes system directory + "msvbvm50.dll"; systemDirectory ends in "\".
bool removeRuntimeLibrary(platform::dosfs::FileSystem& fs, std::string_view systemDirectory);

} // namespace setup
