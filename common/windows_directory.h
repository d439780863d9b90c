#pragma once
// The Windows and system directories as both programs keep them, from the kernel32 calls.

#include <string>

namespace common {

// The first n characters the call copies into a 255-character buffer of blanks (none when it
// answers more than 255), lower-cased, ending in "\" (a result of 0 gives "\").
std::string windowsDirectory();
std::string systemDirectory();

} // namespace common
