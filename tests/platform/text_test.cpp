#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::text::characterLength;
using platform::text::fromCp1252;
using platform::text::fromStored;
using platform::text::sameName;
using platform::text::toCp1252;
using platform::text::toLower;
using platform::text::toStored;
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

// Every text the code page holds keeps the bytes records have always held for it, and every such
// byte string reads as it always did: all of one and two bytes, except those opening with the mark.
TEST(StoredForm, IsTheCodePageFormForEveryTextTheCodePageHolds) {
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            if (first == 0x81) continue;
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes += static_cast<char>(second);
            const std::string text = fromCp1252(bytes);
            ASSERT_EQ(toStored(text), bytes) << first << " " << second;
            ASSERT_EQ(fromStored(bytes), text) << first << " " << second;
        }
    }
}

const std::string Mark = "\x81";      // the byte that opens a text's own bytes
const std::string U0081 = "\xC2\x81"; // the control character of that value, in UTF-8

TEST(StoredForm, ATextTheCodePageCannotHoldIsTheMarkAndItsOwnBytes) {
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> stored;
    } cases[] = {
        {"Cyrillic", "дом.txt", Mark + "дом.txt"},
        {"Greek", "Ωμέγα", Mark + "Ωμέγα"},
        {"CJK", "日本.TXT", Mark + "日本.TXT"},
        {"emoji", "😀", Mark + "😀"},
        {"Latin-1 beside CJK", "Ä日本", Mark + "Ä日本"},
        {"not UTF-8", "caf\xE9.txt", Mark + "caf\xE9.txt"},
        {"cut-off UTF-8", "a\xE6\x97", Mark + "a\xE6\x97"},
        {"beginning with U+0081", U0081 + "abc", Mark + U0081 + "abc"},
        {"U+0081 alone", U0081, Mark + U0081},
        {"U+0081 later on", "a" + U0081, "a" + Mark},
        {"a NUL the code page holds", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a NUL beside Cyrillic", std::string("д\0", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toStored(c.text), c.stored);
        if (c.stored) {
            EXPECT_EQ(fromStored(*c.stored), c.text);
        }
    }
}

// The mark followed by what the code page form would hold is no text's stored form; it is an
// older record of a text beginning with U+0081 and reads as it always did. The two forms meet only
// where those older bytes are themselves a text of the new form.
TEST(StoredForm, TheMarkBeforeBytesOfTheCodePageFormReadsAsBefore) {
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"the mark alone", Mark, U0081},
        {"then ASCII", Mark + "abc", U0081 + "abc"},
        {"then UTF-8 of a Latin-1 letter", Mark + "\xC3\xA9", U0081 + "\xC3\x83\xC2\xA9"},
        {"then a NUL the code page holds", Mark + std::string(1, '\0'),
         U0081 + std::string(1, '\0')},
        // Written before, this was U+0081 followed by "é"; now it is the bytes of a name.
        {"then a lone Latin-1 byte", Mark + "\xE9", "\xE9"},
        {"then garbage holding a NUL", Mark + std::string("\xFF\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fromStored(c.bytes), c.text);
    }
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

// Plain ASCII is mapped several bytes at a time: every byte, at every place of names of every
// length around those steps, and a byte past ASCII after the first steps, maps as on its own.
TEST(NameCase, EveryAsciiByteMapsAloneAtEveryPlace) {
    const auto lowerOf = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    };
    const auto upperOf = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
    };
    for (std::size_t size = 1; size <= 25; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (int byte = 1; byte < 0x80; ++byte) {
                std::string text(size, 'Q');
                text[at] = static_cast<char>(byte);
                std::string lower = text;
                std::string upper = text;
                for (char& c : lower)
                    c = lowerOf(c);
                for (char& c : upper)
                    c = upperOf(c);
                ASSERT_EQ(toLower(text), lower) << size << " " << at << " " << byte;
                ASSERT_EQ(toUpper(text), upper) << size << " " << at << " " << byte;
            }
        }
    }
    EXPECT_EQ(toLower("ABCDEFGH-IJKLMNOP-\xC3\x89T\xC3\x89-QRSTUVWXYZ"),
              "abcdefgh-ijklmnop-\xC3\xA9t\xC3\xA9-qrstuvwxyz");
    EXPECT_EQ(toUpper("abcdefgh\xFFijklmnopqrstuvwxyz"), "ABCDEFGH\xFFIJKLMNOPQRSTUVWXYZ");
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

// Lists are matched by lower-cased keys as well as by sameName, so the two must agree, also for
// names mixing other scripts with the code page's letters and for names that are not UTF-8.
TEST(NameCase, LowerCasingAgreesWithSameNameOnMixedAndRawNames) {
    const struct {
        const char* name;
        const char* lower;
    } cases[] = {
        {"Ä日本.TXT", "ä日本.txt"},
        {"ДОМ-Α.Txt", "ДОМ-Α.txt"},
        {"CAF\xC9.TXT", "caf\xC9.txt"},
        {"\xE6\x97 AB\xC3\x89", "\xE6\x97 ab\xC3\xA9"},
        {"😀Ÿ", "😀ÿ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toLower(c.name), c.lower);
        std::string appended = "KEPT";
        platform::text::appendLower(appended, c.name);
        EXPECT_EQ(appended, std::string("KEPT") + c.lower);
        for (const auto& other : cases) {
            for (const char* spelling : {other.name, other.lower}) {
                EXPECT_EQ(sameName(c.name, spelling), toLower(c.name) == toLower(spelling))
                    << spelling;
            }
        }
    }
    EXPECT_FALSE(sameName("caf\xE9", "CAF\xC9")); // bytes that are not UTF-8 compare as bytes
}

TEST(Utf8, CharacterLengthIsTheLeadByteAndItsContinuations) {
    struct Case {
        std::string text;
        std::size_t pos;
        std::size_t length;
    };
    const Case cases[] = {
        {"a", 0, 1},
        {"é", 0, 2},
        {"€", 0, 3},
        {"😀", 0, 4},
        {"aéb", 1, 2},
        {"aéb", 3, 1},
        {"\xA9x", 0, 1},
        {"\xC3", 0, 1},
        // Cut off: as far as it goes.
        {"\xE2\x82", 0, 2},
        // A stray continuation byte takes the next one with it.
        {"\x80\x80", 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(characterLength(c.text, c.pos), c.length) << c.text << " at " << c.pos;
}

} // namespace
