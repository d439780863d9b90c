#pragma once
// Starts a file as a program, without waiting and without a shell.

#include "platform/dosfs/filesystem.h"

#include <string_view>

namespace platform::forms {

// Resolves dosPath. An executable host file is started directly (working directory its folder);
// any other file is handed to "wine" when wine is on the PATH, and not started otherwise.
// Returns whether a process was started.
bool startProgram(const platform::dosfs::FileSystem& fs, std::string_view dosPath);

} // namespace platform::forms
