#pragma once
// The machine's 8-bit code page, Windows-1252, and the name comparison built on it.
// Texts in memory are UTF-8; record files hold Windows-1252 bytes.

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// UTF-8 to Windows-1252. Empty optional when the text holds a character the code page cannot
// hold, or is not valid UTF-8: such a text does not fit a record.
std::optional<std::string> toCp1252(std::string_view utf8);

// Windows-1252 to UTF-8. Every byte maps to a character; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
std::string fromCp1252(std::string_view bytes);

// Lower-cases the letters that Windows-1252 has (ASCII, Latin-1, and Š Œ Ž Ÿ); every other
// character, and any byte that is not valid UTF-8, is left as it is.
std::string toLower(std::string_view utf8);

// Upper-cases the same letters the other way.
std::string toUpper(std::string_view utf8);

// The name comparison: both sides lower-cased, then compared exactly.
bool sameName(std::string_view a, std::string_view b);

} // namespace platform::text
