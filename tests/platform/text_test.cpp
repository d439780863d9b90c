#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::text::fromCp1252;
using platform::text::sameName;
using platform::text::toCp1252;
using platform::text::toLower;
using platform::text::toUpper;

TEST(Cp1252, EveryByteRoundTrips) {
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        const auto back = toCp1252(fromCp1252(byte));
        ASSERT_TRUE(back.has_value()) << "byte " << value;
        EXPECT_EQ(*back, byte) << "byte " << value;
    }
}

TEST(Cp1252, MapsTheHighRowAndLatin1) {
    struct Case {
        const char* bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {"\x80", "€"},
        {"\x8A", "Š"},
        {"\x9F", "Ÿ"},
        {"\x8C\x9C", "Œœ"},
        {"\x8E\x9E", "Žž"},
        {"\x85\x96\x97", "…–—"},
        {"\x91\x92\x93\x94", "‘’“”"},
        {"\x99", "™"},
        {"\x83", "ƒ"},
        {"\x81", "\xC2\x81"},
        {"\x9D", "\xC2\x9D"},
        {"\xE9", "é"},
        {"\xFF", "ÿ"},
        {"\xA0", "\xC2\xA0"},
        {"K\xE4se", "Käse"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fromCp1252(c.bytes), c.utf8);
        EXPECT_EQ(toCp1252(c.utf8), std::string(c.bytes));
    }
}

TEST(Cp1252, RefusesWhatItCannotHold) {
    const char* refused[] = {
        "日本",            // not in the code page
        "a\xC2\x80",       // U+0080: byte 0x80 is the euro sign
        "\xE2\x82",        // cut short
        "\x80",            // a lone continuation byte
        "\xC0\xAF",        // overlong
        "\xED\xA0\x80",    // a surrogate
        "\xF4\x90\x80\x80" // beyond U+10FFFF
    };
    for (const char* text : refused)
        EXPECT_FALSE(toCp1252(text).has_value()) << text;
    EXPECT_EQ(toCp1252(""), std::string());
}

TEST(NameCase, LettersOfTheCodePageChangeCase) {
    struct Pair {
        const char* upper;
        const char* lower;
    };
    const Pair pairs[] = {{"ABCXYZ", "abcxyz"}, {"ÀÉÖØÞ", "àéöøþ"}, {"ŠŒŽŸ", "šœžÿ"}};
    for (const Pair& pair : pairs) {
        EXPECT_EQ(toLower(pair.upper), pair.lower);
        EXPECT_EQ(toUpper(pair.lower), pair.upper);
    }
    EXPECT_EQ(toLower("ÀŠŸ"), "àšÿ");
    EXPECT_EQ(toLower("Kiv.DAT"), "kiv.dat");
}

TEST(NameCase, EverythingElseStays) {
    const char* unchanged[] = {"×÷ß", "µ@[`{", "日本", "ΑΒΓ", "\xFF\xC3", "1-2_3.~"};
    for (const char* text : unchanged) {
        EXPECT_EQ(toLower(text), text);
        EXPECT_EQ(toUpper(text), text);
    }
    EXPECT_EQ(toLower("AB\xFF"
                      "CD"),
              "ab\xFF"
              "cd");
}

TEST(NameCase, SameNameComparesLowerCased) {
    EXPECT_TRUE(sameName("README.TXT", "readme.txt"));
    EXPECT_TRUE(sameName("Ÿ-Š", "ÿ-š"));
    EXPECT_TRUE(sameName("", ""));
    EXPECT_FALSE(sameName("ß", "ss"));
    EXPECT_FALSE(sameName("a", "a "));
    EXPECT_FALSE(sameName("abc", "abd"));
    EXPECT_FALSE(sameName("Α", "α")); // Greek is outside the code page
}

} // namespace
