/*
 * Passes one of two kernel32 calls to a shared helper that turns the filled buffer into a
 * lower-cased path.
 */
#include "common/windows_directory.h"

#include "platform/dosfs/path_text.h"
#include "platform/text/cp1252.h"
#include "platform/winapi/kernel32.h"

namespace common {

namespace {
std::string directoryFromCall(unsigned (*call)(char*, unsigned)) {
    std::string buffer(255, ' ');
    // Cutting the buffer to this count drops the blanks behind the copied text: 10 keeps just
    // "C:\WINDOWS".
    const unsigned n = call(buffer.data(), 255);
    // A count beyond the buffer means the call copied nothing.
    buffer.resize(n <= 255 ? n : 0);
    return platform::dosfs::withBackslash(platform::text::toLower(buffer));
}
} // namespace

std::string windowsDirectory() {
    return directoryFromCall(&platform::winapi::GetWindowsDirectoryA);
}

std::string systemDirectory() {
    return directoryFromCall(&platform::winapi::GetSystemDirectoryA);
}

} // namespace common
