#pragma once
// What both faces of the program do as they start, without a window toolkit: the descriptor limit
// the walks need, and the hand-over from `kiv` without arguments to the window program.

#include <string>

namespace kiv::app {

// The exit status when the window program cannot be started (the command line's error status).
inline constexpr int CannotStartWindow = 2;

// Raises the soft limit of open descriptors to what a deep walk holds, within the hard limit.
void allowWalkDescriptors();

// The window program's path: relative (a path from the running program's folder) resolved against
// the folder of /proc/self/exe and made plain (no `.` or `..`). Empty, with why set, when the
// running program cannot be found.
std::string windowProgram(const std::string& relative, std::string& why);

// Replaces this process with the window program (see windowProgram), keeping argv (its first word
// too, which names the window's class) and the environment. Returns only when that failed, with
// the reason written on standard error: CannotStartWindow.
int startWindowProgram(char** argv, const std::string& relative);

} // namespace kiv::app
