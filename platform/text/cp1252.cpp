#include "platform/text/cp1252.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform::text {

namespace {

// The characters of bytes 0x80..0x9F; the five bytes the code page leaves open map to the
// control characters of the same value. Every other byte is the Latin-1 character of its value.
constexpr std::array<char32_t, 32> HighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr char32_t Invalid = 0xFFFFFFFF;

// Decodes one UTF-8 character at text[pos]; advances pos past it. Answers Invalid (advancing
// by one byte) for a malformed, overlong or surrogate sequence.
char32_t decode(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return Invalid;
    }
    if (text.size() - pos < length) {
        ++pos;
        return Invalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return Invalid;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return Invalid;
    }
    pos += length;
    return value;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::optional<unsigned char> toByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < HighTable.size(); ++i)
        if (HighTable[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

constexpr char32_t lowerOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    switch (c) {
    case 0x0160:
        return 0x0161; // Š
    case 0x0152:
        return 0x0153; // Œ
    case 0x017D:
        return 0x017E; // Ž
    case 0x0178:
        return 0x00FF; // Ÿ
    default:
        return c;
    }
}

constexpr char32_t upperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    switch (c) {
    case 0x0161:
        return 0x0160;
    case 0x0153:
        return 0x0152;
    case 0x017E:
        return 0x017D;
    case 0x00FF:
        return 0x0178;
    default:
        return c;
    }
}

// The ASCII part of Map, as a table.
template <char32_t (*Map)(char32_t)> constexpr std::array<char, 128> asciiTable() {
    std::array<char, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = static_cast<char>(Map(static_cast<char32_t>(c)));
    return table;
}

// Maps bytes[0, size) in place eight at a time, as long as each eight are ASCII: a byte from
// first to last (capitals of one case) gets 0x20 flipped. Answers how far it got: the rest (at
// most seven bytes, or from the first eight holding a byte past ASCII) is left to the caller.
// For bytes below 0x80, adding 0x80 - first sets the high bit from first up, and adding
// 0x80 - last - 1 from past last up; no byte carries into the next.
std::size_t flipAsciiRange(char* bytes, std::size_t size, unsigned char first, unsigned char last) {
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t High = 0x8080808080808080;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        if ((word & High) != 0) break;
        const std::uint64_t fromFirst = word + Ones * (0x80 - first);
        const std::uint64_t pastLast = word + Ones * (0x80 - last - 1);
        word ^= (fromFirst & ~pastLast & High) >> 2; // 0x80 >> 2 is the case bit 0x20
        std::memcpy(bytes + at, &word, 8);
    }
    return at;
}

template <char32_t (*Map)(char32_t)> std::size_t mapAsciiWords(char* bytes, std::size_t size) {
    if constexpr (Map == lowerOf)
        return flipAsciiRange(bytes, size, 'A', 'Z');
    else
        return flipAsciiRange(bytes, size, 'a', 'z');
}

// Every case pair here has the same UTF-8 length, so mapping keeps the byte count; bytes that
// are not valid UTF-8 are copied as they are. Appends the mapped text to out.
template <char32_t (*Map)(char32_t)> void appendMapped(std::string& out, std::string_view utf8) {
    static constexpr std::array<char, 128> Ascii = asciiTable<Map>();
    // Names are nearly always plain ASCII: copied, then mapped in place eight bytes at a time
    // while no byte has the high bit, the rest byte by byte by the table.
    const std::size_t start = out.size();
    out.append(utf8);
    char* mapped = out.data() + start;
    std::size_t pos = mapAsciiWords<Map>(mapped, utf8.size());
    for (; pos < utf8.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(mapped[pos]);
        if (byte >= 0x80) break;
        mapped[pos] = Ascii[byte];
    }
    if (pos == utf8.size()) return;
    out.resize(start + pos);
    while (pos < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            out.push_back(Ascii[byte]);
            ++pos;
            continue;
        }
        const std::size_t from = pos;
        const char32_t c = decode(utf8, pos);
        if (c == Invalid) {
            out.append(utf8.substr(from, pos - from));
            continue;
        }
        const char32_t to = Map(c);
        if (to == c)
            out.append(utf8.substr(from, pos - from));
        else
            encode(to, out);
    }
}

constexpr std::array<char, 128> AsciiLower = asciiTable<lowerOf>();

template <char32_t (*Map)(char32_t)> std::string mapCase(std::string_view utf8) {
    std::string out;
    appendMapped<Map>(out, utf8);
    return out;
}

} // namespace

std::optional<std::string> toCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = decode(utf8, pos);
        if (c == Invalid) return std::nullopt;
        const auto byte = toByte(c);
        if (!byte) return std::nullopt;
        out.push_back(static_cast<char>(*byte));
    }
    return out;
}

std::string fromCp1252(std::string_view bytes) {
    if (isAscii(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80)
            out.push_back(ch);
        else if (byte < 0xA0)
            encode(HighTable[byte - 0x80], out);
        else
            encode(byte, out);
    }
    return out;
}

namespace {
// The code page's bytes of text, unless they would begin with the mark and so be taken for the
// other form.
std::optional<std::string> codePageForm(std::string_view text) {
    auto bytes = toCp1252(text);
    if (bytes && !bytes->empty() && bytes->front() == OwnBytesMark) return std::nullopt;
    return bytes;
}
} // namespace

std::optional<std::string> toStored(std::string_view text) {
    if (auto bytes = codePageForm(text)) return bytes;
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(text.size() + 1);
    out += OwnBytesMark;
    out += text;
    return out;
}

std::optional<std::string> fromStored(std::string_view bytes) {
    if (!bytes.empty() && bytes.front() == OwnBytesMark) {
        const std::string_view own = bytes.substr(1);
        // toStored never puts a text of the code page's form after the mark: these bytes are an
        // older record of a text beginning with U+0081, read as they always were.
        if (!codePageForm(own)) {
            if (own.find('\0') != std::string_view::npos) return std::nullopt;
            return std::string(own);
        }
    }
    return fromCp1252(bytes);
}

std::string toLower(std::string_view utf8) {
    return mapCase<lowerOf>(utf8);
}

std::string toUpper(std::string_view utf8) {
    return mapCase<upperOf>(utf8);
}

void appendLower(std::string& out, std::string_view utf8) {
    appendMapped<lowerOf>(out, utf8);
}

bool sameName(std::string_view a, std::string_view b) {
    // Lower-casing keeps the byte length, so names of different lengths never match.
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {
            if (AsciiLower[x] != AsciiLower[y]) return false;
            ++i, ++j;
            continue;
        }
        const std::size_t startA = i;
        const std::size_t startB = j;
        const char32_t ca = decode(a, i);
        const char32_t cb = decode(b, j);
        if (ca == Invalid || cb == Invalid) {
            // Undecodable bytes compare as themselves.
            if (a.substr(startA, i - startA) != b.substr(startB, j - startB)) return false;
            continue;
        }
        if (lowerOf(ca) != lowerOf(cb)) return false;
    }
    return i == a.size() && j == b.size();
}

std::size_t characterLength(std::string_view text, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - pos;
}

bool isAscii(std::string_view text) {
    // Eight bytes at a time: names and records are nearly all plain ASCII.
    constexpr std::uint64_t High = 0x8080808080808080;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if ((word & High) != 0) return false;
    }
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    return true;
}

} // namespace platform::text
