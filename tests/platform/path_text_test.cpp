/*
 * Checks the helpers that end a folder text in a backslash or join a name to it, working on text
 * alone.
 */
#include "platform/dosfs/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace platform::dosfs;

struct Case {
    std::string_view text;
    std::string_view expected;
};

// A text that already ends in backslashes is left as it is, even with two of them; an empty one
// becomes a single backslash.
TEST(PathText, WithBackslashIsAddedOnceNeverDoubled) {
    // Setup's folder texts and the choose-folder dialog's: nothing but the one backslash changes.
    const Case cases[] = {
        {"c:\\setup", "c:\\setup\\"}, {"c:\\setup\\", "c:\\setup\\"}, {"c:\\", "c:\\"}, {"", "\\"},
        {"D:\\Games", "D:\\Games\\"}, {"c:\\a\\\\", "c:\\a\\\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withBackslash(c.text), c.expected) << c.text;
}

// Unlike withBackslash, this also cuts a longer run at the end down to one.
TEST(PathText, WithOneBackslashEndsInExactlyOne) {
    const Case cases[] = {
        {"c:\\games", "c:\\games\\"},
        {"c:\\games\\", "c:\\games\\"},
        {"c:\\", "c:\\"},
        {"c:", "c:\\"},
        {"c:\\a\\\\\\", "c:\\a\\"},
        {"", "\\"},
        {"\\\\", "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withOneBackslash(c.text), c.expected) << c.text;
}

TEST(PathText, JoinFolderAddsOneBackslashBetween) {
    EXPECT_EQ(joinFolder("C:\\", "a"), "C:\\a");
    EXPECT_EQ(joinFolder("C:\\x", "a"), "C:\\x\\a");
    // An empty folder still gets the separator, so the result starts at the root.
    EXPECT_EQ(joinFolder("", "a"), "\\a");
}

} // namespace
