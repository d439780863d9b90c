#pragma once
// Setup's install as plain steps: the start-up folder, the folder path made level by level
// (Mk_Dir) and the copies of the shipped files (the system and Windows directories are read as
// Kiv reads them: common/windows_directory.h). Nothing here reports a failure to the user; the
// results are for callers that want to know.

#include "platform/dosfs/filesystem.h"

#include <string>
#include <string_view>

namespace setup {

// The files shipped beside Setup and the names they are installed under.
inline constexpr std::string_view ShippedProgram = "Kiv.ex_";
inline constexpr std::string_view InstalledProgram = "Kiv.exe";
inline constexpr std::string_view ShippedReadMe = "ReadMe.tx_";
inline constexpr std::string_view InstalledReadMe = "ReadMe.txt";
inline constexpr std::string_view RuntimeLibrary = "msvbvm50.dll";

// The folder that was current when Setup started, ending in one backslash: the shipped files
// are read from here.
std::string startUpFolder(const platform::dosfs::FileSystem& fs);

// Creates the folder path bez1 level by level, from the outermost inwards. The first three
// characters are taken as the drive prefix ("c:\"); an empty level ("c:\a\\b") ends the
// creation. A level that exists or cannot be made is skipped. bez1 is left changed, so callers
// pass a copy.
void Mk_Dir(platform::dosfs::FileSystem& fs, std::string& bez1);

struct InstallResult {
    bool program = false;
    bool readMe = false;
    bool library = false;
};

// The install of a target folder ending in "\": Mk_Dir on the target without its backslash,
// then the three copies in order, each tried whatever the one before did.
InstallResult install(platform::dosfs::FileSystem& fs, std::string_view startUpFolder,
                      std::string_view targetFolder, std::string_view systemDirectory);

} // namespace setup
