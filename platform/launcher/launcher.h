#pragma once
// Starts a file as a program, without waiting and without a shell. Needs no display: Qt Core
// only.

#include "platform/dosfs/filesystem.h"

#include <filesystem>
#include <string_view>

namespace platform::launcher {

// Resolves dosPath and starts it in its own folder, the path as the one argument a program gets
// (never split, never quoted). A Windows program (a file beginning with "MZ") goes to "wine"
// whatever its mode bits; another file with the run bit starts directly; any other file goes to
// "wine" too. A file for wine is not started when wine is not on the PATH. Every program started
// gets WINEPREFIX set to the file system's prefix, so that Wine runs it on these very drives.
// Returns whether a process was started.
bool startProgram(const platform::dosfs::FileSystem& fs, std::string_view dosPath);

// Whether a host file begins with the "MZ" signature of a Windows program.
bool isWindowsProgram(const std::filesystem::path& hostFile);

} // namespace platform::launcher
