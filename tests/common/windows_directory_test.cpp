/*
 * Checks that both directory functions lower-case the answer they are given and close it with a
 * single backslash, added only where it is missing. The answers are state shared by the whole
 * process, so each table row replaces both before asking again.
 */
#include "common/windows_directory.h"

#include "platform/winapi/kernel32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WindowsDirectoryTest : public ::testing::Test {
protected:
    // Puts the usual answers back, so that the last row's overlong path does not reach a later
    // test.
    void TearDown() override {
        platform::winapi::setDirectoryAnswersForTesting("C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    }
};

TEST_F(WindowsDirectoryTest, BothAreLowerCasedWithOneTrailingBackslash) {
    EXPECT_EQ(common::windowsDirectory(), "c:\\windows\\");
    EXPECT_EQ(common::systemDirectory(), "c:\\windows\\system\\");
    const std::string tooLong = "C:\\" + std::string(300, 'W');
    const struct {
        std::string answer;
        const char* directory;
    } cases[] = {
        {"C:\\WINDOWS", "c:\\windows\\"},
        {"D:\\WinNT\\", "d:\\winnt\\"},
        {"D:\\WinNT\\System32", "d:\\winnt\\system32\\"},
        {"", "\\"},
        // An answer too long for the 255-character buffer copies nothing.
        {tooLong, "\\"},
    };
    for (const auto& c : cases) {
        platform::winapi::setDirectoryAnswersForTesting(c.answer.c_str(), c.answer.c_str());
        EXPECT_EQ(common::windowsDirectory(), c.directory) << c.answer;
        EXPECT_EQ(common::systemDirectory(), c.directory) << c.answer;
    }
}

} // namespace
