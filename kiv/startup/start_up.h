#pragma once
// What the main window works out at start-up and for its whole-drive commands, as plain functions.

#include "platform/dosfs/filesystem.h"

#include <string>
#include <string_view>

namespace kiv::main {

// A folder list path as the path label shows it: lower-cased, ending in exactly one "\".
std::string pathLabelCaption(std::string_view folderListPath);

// The root folder of a whole-drive command: the drive text's first two characters upper-cased,
// then "\" ("c: [system]" gives "C:\").
std::string driveRootFolder(std::string_view driveText);

// Whether path names a folder on a drive ("C:\", "d:\games"): a letter, a colon and a backslash.
// Anything else would resolve against the working directory, which may lie outside every drive.
bool isDriveFolder(std::string_view path);

// A first run is a start at which record 1 of c:\kiv.dat (created empty when missing) is empty.
// A c:\kiv.dat that can be neither opened nor created means no first run.
bool isFirstRun(platform::dosfs::FileSystem& fs);

} // namespace kiv::main
