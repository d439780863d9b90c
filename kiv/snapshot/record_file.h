#pragma once
// Fixed-length record files: record k (from 1) at byte (k - 1) * L, each a little-endian tag
// (8 = text), a little-endian length n and the n bytes of the text's stored form (Windows-1252,
// or the text's own bytes after a mark: platform::text::toStored). A list is records 1, 2, ...
// up to the first one that reads as the empty text.

#include "platform/dosfs/filesystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

// The record lengths of Kiv's files are in common/kiv_files.h.
class RecordFile {
public:
    RecordFile() = default;

    // Opens path with record length L, creating it with length 0 when it is missing. False when
    // it can be neither opened nor created; reads then give the empty value, writes do nothing.
    [[nodiscard]] bool open(platform::dosfs::FileSystem& fs, std::string_view path,
                            std::size_t recordLength);
    // The same for the file of that name in an open folder (a walk's folder); how as for
    // Folder::openRandom.
    [[nodiscard]] bool open(platform::dosfs::Folder& folder, std::string_view name,
                            std::size_t recordLength,
                            unsigned how = platform::dosfs::replace::Keep);
    bool isOpen() const { return file_.isOpen(); }
    void close() { file_.close(); }

    // Record k (k >= 1). The empty text for tag 0, for a record at or past the end of the file,
    // for a text of length 0, and for a damaged record (another tag, a length over L - 4, a text
    // running past the end of the file, bytes that are no text's stored form).
    std::string ReadText(std::uint64_t k) const;

    // Writes record k. Refused, writing nothing, when the text's stored form needs more than L - 4
    // bytes (or it has none). A gap before record k fills with zeros.
    [[nodiscard]] bool WriteText(std::uint64_t k, std::string_view text);

    // Reads records 1, 2, ... until the first empty one or until record bound + 1 has been read.
    static std::vector<std::string> ReadTextList(platform::dosfs::FileSystem& fs,
                                                 std::string_view path, std::size_t recordLength,
                                                 std::uint64_t bound);
    // The same for the file of that name in an open folder (created empty when missing); how as
    // for Folder::openRandom.
    static std::vector<std::string> ReadTextList(platform::dosfs::Folder& folder,
                                                 std::string_view name, std::size_t recordLength,
                                                 std::uint64_t bound,
                                                 unsigned how = platform::dosfs::replace::Keep);

private:
    bool take(std::optional<platform::dosfs::RandomFile> file);
    std::vector<std::string> readList(std::uint64_t bound);

    platform::dosfs::RandomFile file_;
    std::size_t length_ = 0;
};

// The L-byte record that holds text; empty when the text does not fit.
std::optional<std::string> encodeRecord(std::string_view text, std::size_t recordLength);
// The bytes of a whole list file, texts that do not fit left out so the list stays unbroken.
std::string encodeList(const std::vector<std::string>& texts, std::size_t recordLength);
// The list a whole file's bytes hold: records 1, 2, ... until the first empty one or until record
// bound + 1 has been read, as ReadTextList reads the file.
std::vector<std::string> decodeList(std::string_view bytes, std::size_t recordLength,
                                    std::uint64_t bound);
// Decodes one record's bytes (fewer than L at the end of a file); the empty text when damaged.
std::string decodeRecord(std::string_view bytes, std::size_t recordLength);

} // namespace kiv::snapshot
