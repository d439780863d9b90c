#pragma once
// Record files by their layout alone, written for the tests independently of the code under test.

#include <cstddef>
#include <string>
#include <vector>

namespace kiv::testing {

// UTF-8 to the record's 8-bit bytes for the characters the tests use (U+0000..U+00FF).
inline std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        }
    }
    return out;
}

// Tag 8 little-endian, length little-endian, the bytes as given, zero filler.
inline std::string rawRecord(const std::string& bytes, std::size_t length) {
    std::string r{'\x08', '\x00', static_cast<char>(bytes.size() & 0xFF),
                  static_cast<char>(bytes.size() >> 8)};
    r += bytes;
    r.resize(length, '\0');
    return r;
}

// A text the code page cannot hold: the byte 0x81, then the text's own bytes.
inline std::string ownRecord(const std::string& bytes, std::size_t length) {
    return rawRecord("\x81" + bytes, length);
}

// A text whose stored bytes exceed a record's room (L - 4): records of "\x81\0", a byte 1
// (first), 2 (inner) or 3 (last), and the next L - 7 stored bytes (the last piece the rest).
inline std::string longRecords(const std::string& stored, std::size_t length) {
    const std::size_t piece = length - 7;
    std::string all;
    for (std::size_t at = 0; at < stored.size(); at += piece) {
        const char place = at == 0 ? '\x01' : at + piece >= stored.size() ? '\x03' : '\x02';
        all += rawRecord(std::string("\x81\0", 2) + place + stored.substr(at, piece), length);
    }
    return all;
}

inline std::string record(const std::string& utf8, std::size_t length) {
    return rawRecord(latin1(utf8), length);
}

inline std::string records(const std::vector<std::string>& texts, std::size_t length) {
    std::string all;
    for (const auto& t : texts)
        all += record(t, length);
    return all;
}

// Every text record of the file's bytes up to the first that is not one (ASCII texts only).
inline std::vector<std::string> decoded(const std::string& bytes, std::size_t length) {
    std::vector<std::string> texts;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += length) {
        if (bytes[at] != 8 || bytes[at + 1] != 0) break;
        const std::size_t n = static_cast<unsigned char>(bytes[at + 2]) |
                              static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 3]))
                                  << 8;
        if (n == 0) break;
        texts.push_back(bytes.substr(at + 4, n));
    }
    return texts;
}

} // namespace kiv::testing
