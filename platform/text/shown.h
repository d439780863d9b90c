#pragma once
// How a name is shown on one line of text (a terminal, a list): as it is when every character of
// it can be shown, otherwise quoted C-style, so that a name holding a line feed or bytes that are
// not UTF-8 can still be seen whole and told from its neighbours. The name acted on never
// changes; only its picture does.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The length of the UTF-8 sequence at text[at] (at < text.size()), or 0 when the bytes there are
// not one: a stray or missing continuation byte, an overlong form, a surrogate, past U+10FFFF.
std::size_t utf8Length(std::string_view text, std::size_t at);

// Whether shown() quotes text: it holds a control character (C0, DEL or C1), a byte that is not
// UTF-8, or begins with a double quote (which a quoted text begins with).
bool needsQuoting(std::string_view text);

// text itself when it needs no quoting; otherwise text in double quotes, where '"' and '\' are
// escaped with a backslash, the control characters that C names as \a \b \t \n \v \f \r, and
// every other control character or byte that is not UTF-8 as a backslash and three octal digits
// (\033, \351). Readable characters, also outside ASCII, stay as they are.
std::string shown(std::string_view text);

} // namespace platform::text
