/*
 * Turns a text into a one-line picture of itself by walking it one UTF-8 sequence at a time.
 * needsQuoting() and shown() both advance by the length showable() gives, which is utf8Length()
 * with control characters refused. On a length of 0 needsQuoting() stops at once, while shown()
 * escapes that single byte and goes on.
 */
#include "platform/text/shown.h"

namespace platform::text {

std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, value = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, value = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, value = first & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so that a sequence cut off by the end of text is refused without
    // reading past it.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Needs the whole value: C0 80 gives 0, below the minimum 0x80, and ED A0 80 gives 0xD800, a
    // surrogate.
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

namespace {
// The bytes at text[at] as one character that can be shown (its length), or 0.
std::size_t showable(std::string_view text, std::size_t at) {
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x20 || first == 0x7F) return 0;
    const std::size_t length = utf8Length(text, at);
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
    if (length == 2 && first == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return 0;
    return length;
}
} // namespace

bool needsQuoting(std::string_view text) {
    if (text.starts_with('"')) return true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = showable(text, at);
        if (length == 0) return true;
        at += length;
    }
    return false;
}

std::string shown(std::string_view text) {
    if (!needsQuoting(text)) return std::string(text);
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = showable(text, at);
        if (length > 1) {
            quoted.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Just one byte is used up from here on, so the bytes after a bad lead byte are judged
        // afresh.
        ++at;
        if (length == 1) {
            // A backslash alone does not cause quoting; it is doubled only when something else in
            // the text does.
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
            continue;
        }
        switch (c) {
        case '\a':
            quoted += "\\a";
            continue;
        case '\b':
            quoted += "\\b";
            continue;
        case '\t':
            quoted += "\\t";
            continue;
        case '\n':
            quoted += "\\n";
            continue;
        case '\v':
            quoted += "\\v";
            continue;
        case '\f':
            quoted += "\\f";
            continue;
        case '\r':
            quoted += "\\r";
            continue;
        default:
            break;
        }
        // Unsigned, since a negative char would shift into wrong digits. U+0085 is the bytes C2 85
        // and becomes \302\205. Three digits are always written, so a digit following in the text
        // cannot join the escape.
        const auto value = static_cast<unsigned char>(c);
        quoted += '\\';
        quoted += static_cast<char>('0' + (value >> 6));
        quoted += static_cast<char>('0' + ((value >> 3) & 7));
        quoted += static_cast<char>('0' + (value & 7));
    }
    quoted += '"';
    return quoted;
}

} // namespace platform::text
