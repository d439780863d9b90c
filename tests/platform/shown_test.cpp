// How a name is shown on a line: as it is, or quoted C-style where it cannot be shown.

#include "platform/text/shown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::text::shown;

TEST(Shown, OnlyANameThatCannotBeShownIsQuotedAndEveryByteCanBeReadBack) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"c:\\games\\new file.txt", "c:\\games\\new file.txt"}, // backslashes need no quotes
        {"caf\xC3\xA9 \xE2\x82\xAC.txt", "caf\xC3\xA9 \xE2\x82\xAC.txt"}, // UTF-8 stays
        {"", ""},
        {"two\nlines", "\"two\\nlines\""},
        {"a\tb\rc\ad\be\vf\fg", "\"a\\tb\\rc\\ad\\be\\vf\\fg\""},
        {"esc\x1b[2J", "\"esc\\033[2J\""},
        {"del\x7f", "\"del\\177\""},
        {"caf\xE9.txt", "\"caf\\351.txt\""},           // Latin-1, not UTF-8
        {"c1\xC2\x85", "\"c1\\302\\205\""},            // U+0085, a C1 control
        {"cut\xE2\x82", "\"cut\\342\\202\""},          // a sequence cut short
        {"long\xC0\xAF", "\"long\\300\\257\""},        // an overlong '/'
        {"sur\xED\xA0\x80", "\"sur\\355\\240\\200\""}, // a surrogate
        {"\"quoted\"", "\"\\\"quoted\\\"\""},          // begins as a quoted name does
        {"in\"side", "in\"side"},                      // a quote inside needs none
        {"c:\\a\nb\\", "\"c:\\\\a\\nb\\\\\""},         // quoted, backslashes doubled
        {std::string("nul\0x", 5), "\"nul\\000x\""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(shown(item.name), item.shown) << item.name;
        EXPECT_EQ(platform::text::needsQuoting(item.name), item.shown != item.name) << item.name;
    }
}

} // namespace
