#pragma once
// The machine's 8-bit code page, Windows-1252, the form in which record files store texts, and the
// name comparison. Texts in memory are UTF-8 (a host name that is not keeps its bytes).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// UTF-8 to Windows-1252. Empty optional when the text holds a character the code page cannot
// hold, or is not valid UTF-8.
std::optional<std::string> toCp1252(std::string_view utf8);

// Windows-1252 to UTF-8. Every byte maps to a character; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
std::string fromCp1252(std::string_view bytes);

// The bytes a record stores for a text: its Windows-1252 bytes when the code page holds it,
// otherwise OwnBytesMark followed by the text's own bytes. A text beginning with U+0081 takes the
// second form too, so that the first form never opens with the mark. Empty optional for a text
// that needs the second form and holds a NUL byte, which no host name has.
inline constexpr char OwnBytesMark = '\x81'; // a byte the code page leaves undefined
std::optional<std::string> toStored(std::string_view text);

// The text whose stored form the bytes are. Bytes that toStored never gives read as Windows-1252,
// as every record did before the second form; so does an older record of a text beginning with
// U+0081 (the mark, then the code page's bytes of the rest) unless those bytes are themselves a
// text of the second form. Empty optional for the mark followed by such a text holding a NUL.
std::optional<std::string> fromStored(std::string_view bytes);

// Lower-cases the letters that Windows-1252 has (ASCII, Latin-1, and Š Œ Ž Ÿ); every other
// character, and any byte that is not valid UTF-8, is left as it is.
std::string toLower(std::string_view utf8);

// The same, appended to out (which keeps what it holds): the lower-cased text has as many bytes.
void appendLower(std::string& out, std::string_view utf8);

// Upper-cases the same letters the other way.
std::string toUpper(std::string_view utf8);

// The name comparison: both sides lower-cased, then compared exactly.
bool sameName(std::string_view a, std::string_view b);

// Whether every byte of text is below 0x80.
bool isAscii(std::string_view text);

// The bytes of the character at text[pos] (pos < text.size()): that byte and the continuation
// bytes after it. A stray continuation byte or a cut-off sequence counts as far as it goes, so a
// name that is not UTF-8 is still stepped through character by character.
std::size_t characterLength(std::string_view text, std::size_t pos);

} // namespace platform::text
