#pragma once
// Fixed-length record files: record k (from 1) at byte (k - 1) * L, each a little-endian tag
// (8 = text), a little-endian length n and the n bytes of the text's stored form (Windows-1252,
// or the text's own bytes after a mark: platform::text::toStored). A list is records 1, 2, ...
// up to the first one that reads as the empty text.
//
// A text whose stored form needs more than one record's room (L - 4 bytes) takes as many records
// as it needs, each of them "\x81\0" (a start no stored form has), a byte telling the piece's
// place (1 first, 2 inner, 3 last) and a piece of the stored form, every piece but the last
// filling its record; the list readers read the pieces back as that one text. A text that fits a
// record is stored exactly as it always was.

#include "platform/dosfs/filesystem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

// Takes one text of a list as it is read; the view holds only for the call.
using TextSink = std::function<void(std::string_view)>;

// The record lengths of Kiv's files are in common/kiv_files.h.
class RecordFile {
public:
    RecordFile() = default;

    // Opens path with record length L, creating it with length 0 when it is missing. False when
    // it can be neither opened nor created; reads then give the empty value, writes do nothing.
    // how as for FileSystem::openRandom.
    [[nodiscard]] bool open(platform::dosfs::FileSystem& fs, std::string_view path,
                            std::size_t recordLength,
                            unsigned how = platform::dosfs::replace::Keep);
    // The same for the file of that name in an open folder (a walk's folder); how as for
    // Folder::openRandom.
    [[nodiscard]] bool open(platform::dosfs::Folder& folder, std::string_view name,
                            std::size_t recordLength,
                            unsigned how = platform::dosfs::replace::Keep);
    bool isOpen() const { return file_.isOpen(); }
    void close() { file_.close(); }

    // The text that begins at record k (k >= 1), joined from the records after it where it goes
    // on over several. The empty text for tag 0, for a record at or past the end of the file,
    // for a text of length 0, and for a damaged record (another tag, a length over L - 4, a text
    // running past the end of the file, bytes that are no text's stored form, a later piece of a
    // long text, or a long text cut short).
    std::string ReadText(std::uint64_t k) const;

    // Writes the text into record k and, when it needs more (recordsOf), the records after it.
    // Refused, writing nothing, when the text cannot be stored (it needs the mark's form and holds
    // a NUL). The empty text is stored as a text of length 0, which ends a list. A gap before
    // record k fills with zeros.
    [[nodiscard]] bool WriteText(std::uint64_t k, std::string_view text);

    // Reads records 1, 2, ... until the first empty one or until record bound + 1 has been read.
    // These only read: the file opens for reading (see replace::ReadOnly).
    static std::vector<std::string> ReadTextList(platform::dosfs::FileSystem& fs,
                                                 std::string_view path, std::size_t recordLength,
                                                 std::uint64_t bound);
    // The same for the file of that name in an open folder (created empty when missing); how as
    // for Folder::openRandom.
    static std::vector<std::string> ReadTextList(platform::dosfs::Folder& folder,
                                                 std::string_view name, std::size_t recordLength,
                                                 std::uint64_t bound,
                                                 unsigned how = platform::dosfs::replace::Keep);

    // The same, handing each text to sink as it is read instead of keeping them all.
    static void ReadEachText(platform::dosfs::FileSystem& fs, std::string_view path,
                             std::size_t recordLength, std::uint64_t bound, const TextSink& sink);
    static void ReadEachText(platform::dosfs::Folder& folder, std::string_view name,
                             std::size_t recordLength, std::uint64_t bound, unsigned how,
                             const TextSink& sink);

private:
    bool take(std::optional<platform::dosfs::RandomFile> file);
    std::vector<std::string> readList(std::uint64_t bound);
    void readEach(std::uint64_t bound, const TextSink& sink);

    platform::dosfs::RandomFile file_;
    std::size_t length_ = 0;
};

// How many records text takes: 1 when its stored form fits one, more for a long text, 0 when it
// cannot be stored.
std::uint64_t recordsOf(std::string_view text, std::size_t recordLength);
// The L-byte record that holds text, or the records of a long text; empty when it cannot be
// stored.
std::optional<std::string> encodeRecord(std::string_view text, std::size_t recordLength);
// The bytes of a whole list file, texts that cannot be stored left out so the list stays
// unbroken.
std::string encodeList(const std::vector<std::string>& texts, std::size_t recordLength);
// The same bytes in parts: appends to out the records of texts[from], texts[from + 1], ... (one
// text at least) until out holds at least limit bytes or the texts are done, from moved past
// those taken. False when no text was left.
bool encodeListPart(const std::vector<std::string>& texts, std::size_t& from,
                    std::size_t recordLength, std::string& out, std::size_t limit);
// The list a whole file's bytes hold: records 1, 2, ... until the first empty one or until record
// bound + 1 has been read, as ReadTextList reads the file.
std::vector<std::string> decodeList(std::string_view bytes, std::size_t recordLength,
                                    std::uint64_t bound);
// The same, handing each text to sink in list order instead of keeping them all.
void decodeEach(std::string_view bytes, std::size_t recordLength, std::uint64_t bound,
                const TextSink& sink);
// Decodes the text that begins with the record at the start of bytes (fewer than L at the end of
// a file) and goes on in the records after it; the empty text when damaged.
std::string decodeRecord(std::string_view bytes, std::size_t recordLength);

} // namespace kiv::snapshot
