/*
 * Answers both directory calls from two replaceable strings, which one shared helper copies into
 * the caller's buffer.
 */
#include "platform/winapi/kernel32.h"

#include <cstring>
#include <string>

namespace platform::winapi {

namespace {

std::string& windowsAnswer() {
    static std::string answer = "C:\\WINDOWS";
    return answer;
}

std::string& systemAnswer() {
    static std::string answer = "C:\\WINDOWS\\SYSTEM";
    return answer;
}

// For "C:\WINDOWS" length is 10: a size of 10 returns 11 and leaves buffer untouched, a size of 11
// copies and returns 10.
unsigned copyAnswer(const std::string& answer, char* buffer, unsigned size) {
    const auto length = static_cast<unsigned>(answer.size());
    // Too small (or no buffer at all): nothing is copied and the size needed, terminator
    // included, comes back.
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, answer.data(), length);
    buffer[length] = '\0';
    return length;
}

} // namespace

unsigned GetWindowsDirectoryA(char* buffer, unsigned size) {
    return copyAnswer(windowsAnswer(), buffer, size);
}

unsigned GetSystemDirectoryA(char* buffer, unsigned size) {
    return copyAnswer(systemAnswer(), buffer, size);
}

void setDirectoryAnswersForTesting(const char* windowsDirectory, const char* systemDirectory) {
    // Null becomes an empty answer, because a std::string must not be assigned a null pointer. The
    // replacement stays until the next call.
    windowsAnswer() = windowsDirectory != nullptr ? windowsDirectory : "";
    systemAnswer() = systemDirectory != nullptr ? systemDirectory : "";
}

} // namespace platform::winapi
