/*
 * Holds the two directory calls to their buffer contract: text that fits returns its length
 * without the terminator, and text that does not returns the size needed with the terminator
 * counted.
 */
#include "platform/winapi/kernel32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using platform::winapi::GetSystemDirectoryA;
using platform::winapi::GetWindowsDirectoryA;

TEST(Kernel32, AnswersTheDirectoriesWithTheCountCopied) {
    char buffer[64];
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
}

TEST(Kernel32, SmallBufferGetsNothingAndTheSizeNeeded) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // The text is 10 characters plus a terminator, so 10 bytes fall one short and 11 just fit.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 11), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    // 17 characters need 18 bytes, so the earlier answer must still stand in the buffer.
    EXPECT_EQ(GetSystemDirectoryA(buffer, 16), 18u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
}

TEST(Kernel32, TestsCanReplaceTheAnswers) {
    platform::winapi::setDirectoryAnswersForTesting("D:\\WIN", "D:\\WIN\\SYS32");
    char windows[32];
    char system[32];
    const unsigned windowsCount = GetWindowsDirectoryA(windows, sizeof windows);
    const unsigned systemCount = GetSystemDirectoryA(system, sizeof system);
    // The replacement outlasts this test's calls, so the usual answers go back before anything is
    // checked.
    platform::winapi::setDirectoryAnswersForTesting("C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(windowsCount, 6u);
    EXPECT_STREQ(windows, "D:\\WIN");
    EXPECT_EQ(systemCount, 12u);
    EXPECT_STREQ(system, "D:\\WIN\\SYS32");
}

} // namespace
