#include "kiv/snapshot/record_file.h"

#include "platform/text/cp1252.h"

#include <algorithm>
#include <cstdint>

namespace kiv::snapshot {

namespace {

constexpr std::uint16_t TextTag = 8;
constexpr std::size_t HeaderSize = 4;

// A text whose stored form needs more than one record's room is carried over several records.
// Each of them stores the mark "\x81\0" (0x81 then NUL: toStored never gives it, as no text
// that needs the mark's form may hold a NUL, and a text in the code page's form never begins
// with 0x81), a byte that tells its place and one piece of the stored form. A reader joins
// the pieces and reads the whole as one record's text.
constexpr std::string_view LongMark{"\x81\0", 2};
enum Piece : char {
    First = 1, // begins the text, which goes on in the next record
    Inner = 2, // goes on from the record before and in the next one
    Last = 3,  // goes on from the record before and ends the text
};
constexpr std::size_t PieceHeader = LongMark.size() + 1;
// No text needs more: a host path holds at most 4096 bytes.
constexpr std::size_t LongestStored = 1u << 16;

std::uint16_t readLe16(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

// Whether text is its own stored form and fits one record of room bytes: plain ASCII, as nearly
// every name is.
bool storedAsItIs(std::string_view text, std::size_t room) {
    if (text.size() > room) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void appendStored(std::string& out, std::string_view bytes, std::size_t recordLength) {
    // One resize, which also fills the record's rest with NULs, then the header and the bytes.
    const std::size_t start = out.size();
    out.resize(start + recordLength, '\0');
    char* record = out.data() + start;
    record[0] = static_cast<char>(TextTag & 0xFF);
    record[1] = static_cast<char>((TextTag >> 8) & 0xFF);
    record[2] = static_cast<char>(bytes.size() & 0xFF);
    record[3] = static_cast<char>((bytes.size() >> 8) & 0xFF);
    // Every caller's bytes fit the record; more would be cut, as the record's room is all there is.
    std::copy_n(bytes.begin(), std::min(bytes.size(), recordLength - HeaderSize),
                record + HeaderSize);
}

// The bytes a piece of a long text stores.
std::string pieceBytes(Piece piece, std::string_view part) {
    std::string bytes(LongMark);
    bytes += static_cast<char>(piece);
    bytes += part;
    return bytes;
}

// How many records a stored form takes: 1 when it fits a record, 0 when it cannot be stored.
std::uint64_t recordsFor(std::size_t stored, std::size_t recordLength) {
    if (recordLength < HeaderSize) return 0;
    const std::size_t room = recordLength - HeaderSize;
    if (stored <= room) return 1;
    if (room <= PieceHeader || stored > LongestStored) return 0;
    const std::size_t piece = room - PieceHeader;
    return (stored + piece - 1) / piece;
}

// Appends the records that hold text to out; false, appending nothing, when it cannot be stored.
bool appendRecord(std::string& out, std::string_view text, std::size_t recordLength) {
    // Such a text goes straight into out, with no stored copy made first.
    if (recordLength >= HeaderSize && storedAsItIs(text, recordLength - HeaderSize)) {
        appendStored(out, text, recordLength);
        return true;
    }
    const auto bytes = platform::text::toStored(text);
    if (!bytes) return false;
    const std::uint64_t records = recordsFor(bytes->size(), recordLength);
    if (records == 0) return false;
    if (records == 1) {
        appendStored(out, *bytes, recordLength);
        return true;
    }
    const std::size_t piece = recordLength - HeaderSize - PieceHeader;
    const std::string_view all = *bytes;
    for (std::uint64_t i = 0; i < records; ++i) {
        const Piece place = i == 0 ? First : i + 1 == records ? Last : Inner;
        appendStored(out, pieceBytes(place, all.substr(i * piece, piece)), recordLength);
    }
    return true;
}

// The stored bytes of an undamaged text record; nothing for the empty value, the empty text and
// a damaged record (another tag, a length over L - 4, a text running past the end of the file).
std::optional<std::string_view> storedBytes(std::string_view record, std::size_t recordLength) {
    if (record.size() < HeaderSize || recordLength < HeaderSize ||
        readLe16(record.data()) != TextTag)
        return std::nullopt;
    const std::size_t n = readLe16(record.data() + 2);
    if (n == 0 || n > recordLength - HeaderSize || HeaderSize + n > record.size())
        return std::nullopt;
    return record.substr(HeaderSize, n);
}

// Reads records one after another into texts, joining the pieces of a long text. A list ends at
// the first record that reads as the empty value: an empty or damaged record, a piece out of
// its place (one that goes on from a record that does not, a text that does not go on), or a
// whole that is no text's stored form.
class ListReader {
public:
    ListReader(std::size_t recordLength, std::uint64_t limit, const TextSink& sink)
        : length_(recordLength), limit_(limit), sink_(sink) {}

    // Takes the records in block (from its first byte); false once the list has ended.
    bool take(std::string_view block) {
        for (std::size_t start = 0; start < block.size(); start += length_)
            if (!takeRecord(block.substr(start, length_))) return false;
        return true;
    }

private:
    bool takeRecord(std::string_view record) {
        const auto bytes = storedBytes(record, length_);
        if (!bytes) return false;
        const bool piece = bytes->starts_with(LongMark);
        // As the writer cuts a long text: every piece but the last fills its record, and the
        // whole would not fit one record. Any other cut is damage.
        const bool full = bytes->size() == length_ - HeaderSize;
        if (joining_) {
            if (!piece || bytes->size() <= PieceHeader) return false;
            const char place = (*bytes)[LongMark.size()];
            if ((place != Inner || !full) && place != Last) return false;
            pending_ += bytes->substr(PieceHeader);
            if (pending_.size() > LongestStored) return false;
            if (place == Inner) return true;
            joining_ = false;
            if (pending_.size() <= length_ - HeaderSize) return false;
            return add(platform::text::fromStored(pending_).value_or(std::string()));
        }
        if (count_ >= limit_) return false;
        if (piece) {
            if (!full || (*bytes)[LongMark.size()] != First) return false;
            pending_.assign(bytes->substr(PieceHeader));
            joining_ = true;
            return true;
        }
        // Nearly every record holds a plain ASCII text, whose stored form is the text itself:
        // it is handed on as it lies in the record.
        if (platform::text::isAscii(*bytes)) return add(*bytes);
        return add(platform::text::fromStored(*bytes).value_or(std::string()));
    }

    bool add(std::string_view text) {
        if (text.empty()) return false;
        ++count_;
        sink_(text);
        return true;
    }

    std::size_t length_;
    std::uint64_t limit_;
    const TextSink& sink_;
    std::uint64_t count_ = 0; // texts handed on
    std::string pending_;     // the pieces of a long text so far
    bool joining_ = false;
};

} // namespace

std::uint64_t recordsOf(std::string_view text, std::size_t recordLength) {
    const auto bytes = platform::text::toStored(text);
    if (!bytes) return 0;
    return recordsFor(bytes->size(), recordLength);
}

std::optional<std::string> encodeRecord(std::string_view text, std::size_t recordLength) {
    std::string record;
    record.reserve(recordLength);
    if (!appendRecord(record, text, recordLength)) return std::nullopt;
    return record;
}

namespace {
// The empty text would end the list for every reader, so it is left out like a text that cannot
// be stored.
void appendListed(std::string& out, std::string_view text, std::size_t recordLength) {
    if (!text.empty()) appendRecord(out, text, recordLength);
}
} // namespace

std::string encodeList(const std::vector<std::string>& texts, std::size_t recordLength) {
    std::string out;
    out.reserve(texts.size() * recordLength);
    for (const auto& text : texts)
        appendListed(out, text, recordLength);
    return out;
}

bool encodeListPart(const std::vector<std::string>& texts, std::size_t& from,
                    std::size_t recordLength, std::string& out, std::size_t limit) {
    if (from >= texts.size()) return false;
    // Room for the records of the texts a part takes, where each fits one record.
    out.reserve(std::min(limit + recordLength, (texts.size() - from) * recordLength));
    // At least one text a part, so that parts of any size come to an end.
    do {
        appendListed(out, texts[from++], recordLength);
    } while (from < texts.size() && out.size() < limit);
    return true;
}

std::vector<std::string> decodeList(std::string_view bytes, std::size_t recordLength,
                                    std::uint64_t bound) {
    std::vector<std::string> texts;
    if (recordLength < HeaderSize) return texts;
    texts.reserve(std::min<std::uint64_t>(bytes.size() / recordLength, bound) + 1);
    decodeEach(bytes, recordLength, bound,
               [&texts](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

void decodeEach(std::string_view bytes, std::size_t recordLength, std::uint64_t bound,
                const TextSink& sink) {
    if (recordLength < HeaderSize) return;
    ListReader(recordLength, bound + 1, sink).take(bytes);
}

std::string decodeRecord(std::string_view bytes, std::size_t recordLength) {
    if (recordLength < HeaderSize) return {};
    std::string text;
    const TextSink keep = [&text](std::string_view read) { text.assign(read); };
    ListReader(recordLength, 1, keep).take(bytes);
    return text;
}

bool RecordFile::open(platform::dosfs::FileSystem& fs, std::string_view path,
                      std::size_t recordLength, unsigned how) {
    close();
    length_ = recordLength;
    return recordLength >= HeaderSize && take(fs.openRandom(path, how));
}

bool RecordFile::open(platform::dosfs::Folder& folder, std::string_view name,
                      std::size_t recordLength, unsigned how) {
    close();
    length_ = recordLength;
    return recordLength >= HeaderSize && take(folder.openRandom(name, how));
}

bool RecordFile::take(std::optional<platform::dosfs::RandomFile> file) {
    if (!file) return false;
    file_ = std::move(*file);
    return true;
}

std::string RecordFile::ReadText(std::uint64_t k) const {
    if (!file_.isOpen() || k == 0) return {};
    std::string text;
    bool read = false;
    const TextSink keep = [&](std::string_view found) {
        text.assign(found);
        read = true;
    };
    ListReader reader(length_, 1, keep);
    // One record, and the ones after it while they carry its text on.
    for (std::uint64_t at = k; !read; ++at) {
        const std::uint64_t offset = (at - 1) * length_;
        if (offset / length_ != at - 1) return {}; // past any file size
        std::string record(length_, '\0');
        record.resize(file_.readAt(offset, record.data(), record.size()));
        if (record.empty() || !reader.take(record)) break;
    }
    return text;
}

bool RecordFile::WriteText(std::uint64_t k, std::string_view text) {
    if (!file_.isOpen() || !file_.writable() || k == 0) return false;
    const auto records = encodeRecord(text, length_);
    if (!records) return false;
    const std::uint64_t offset = (k - 1) * length_;
    if (offset / length_ != k - 1) return false;
    return file_.writeAt(offset, *records);
}

std::vector<std::string> RecordFile::ReadTextList(platform::dosfs::FileSystem& fs,
                                                  std::string_view path, std::size_t recordLength,
                                                  std::uint64_t bound) {
    RecordFile file;
    if (!file.open(fs, path, recordLength, platform::dosfs::replace::ReadOnly)) return {};
    return file.readList(bound);
}

std::vector<std::string> RecordFile::ReadTextList(platform::dosfs::Folder& folder,
                                                  std::string_view name, std::size_t recordLength,
                                                  std::uint64_t bound, unsigned how) {
    RecordFile file;
    if (!file.open(folder, name, recordLength, how | platform::dosfs::replace::ReadOnly)) return {};
    return file.readList(bound);
}

std::vector<std::string> RecordFile::readList(std::uint64_t bound) {
    std::vector<std::string> texts;
    readEach(bound, [&texts](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

void RecordFile::readEach(std::uint64_t bound, const TextSink& sink) {
    ListReader reader(length_, bound + 1, sink);
    // Read in blocks rather than one call per record; a list file is read front to back anyway.
    // A small file takes one small block, a large one blocks of about a quarter megabyte.
    const std::uint64_t size = file_.size();
    const std::size_t records = size >= 1024 * length_ ? 2560 : 256;
    const std::size_t blockSize = records * length_;
    // Filled only as far as the file goes: a small or empty file clears no whole block.
    std::string block;
    for (std::uint64_t offset = 0; offset < size; offset += blockSize) {
        // The last block asks no more than the size left, so that no further read finds the end.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, size - offset));
        block.resize(wanted);
        block.resize(file_.readAt(offset, block.data(), block.size()));
        if (!reader.take(block) || block.size() < blockSize) break;
    }
    close();
}

void RecordFile::ReadEachText(platform::dosfs::Folder& folder, std::string_view name,
                              std::size_t recordLength, std::uint64_t bound, unsigned how,
                              const TextSink& sink) {
    RecordFile file;
    if (!file.open(folder, name, recordLength, how | platform::dosfs::replace::ReadOnly)) return;
    file.readEach(bound, sink);
}

void RecordFile::ReadEachText(platform::dosfs::FileSystem& fs, std::string_view path,
                              std::size_t recordLength, std::uint64_t bound, const TextSink& sink) {
    RecordFile file;
    if (!file.open(fs, path, recordLength, platform::dosfs::replace::ReadOnly)) return;
    file.readEach(bound, sink);
}

} // namespace kiv::snapshot
