#include "kiv/snapshot/record_file.h"

#include "platform/text/cp1252.h"

#include <algorithm>

namespace kiv::snapshot {

namespace {

constexpr std::uint16_t TextTag = 8;
constexpr std::size_t HeaderSize = 4;

std::uint16_t readLe16(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

void appendLe16(std::string& out, std::size_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Appends the record that holds text to out; false, appending nothing, when it does not fit.
bool appendRecord(std::string& out, std::string_view text, std::size_t recordLength) {
    const auto bytes = platform::text::toStored(text);
    if (!bytes || recordLength < HeaderSize || bytes->size() > recordLength - HeaderSize)
        return false;
    const std::size_t start = out.size();
    appendLe16(out, TextTag);
    appendLe16(out, bytes->size());
    out += *bytes;
    out.resize(start + recordLength, '\0');
    return true;
}

// The text of an undamaged record of a text whose stored bytes are all ASCII: the code page's
// form, and the text itself. Nothing for any other record (decodeRecord reads those).
std::optional<std::string_view> asciiText(std::string_view record, std::size_t recordLength) {
    if (record.size() < HeaderSize || recordLength < HeaderSize ||
        readLe16(record.data()) != TextTag)
        return std::nullopt;
    const std::size_t n = readLe16(record.data() + 2);
    if (n == 0 || n > recordLength - HeaderSize || HeaderSize + n > record.size())
        return std::nullopt;
    const std::string_view text = record.substr(HeaderSize, n);
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    return text;
}

// Appends the texts of the records in block (from its first byte) to texts, up to the first empty
// record or until texts holds limit. False when the list ended inside block (or at limit).
bool appendDecoded(std::string_view block, std::size_t recordLength, std::uint64_t limit,
                   std::vector<std::string>& texts) {
    for (std::size_t start = 0; start < block.size(); start += recordLength) {
        if (texts.size() >= limit) return false;
        const std::string_view record = block.substr(start, recordLength);
        // Nearly every record holds a plain ASCII text, whose stored form is the text itself.
        if (const auto ascii = asciiText(record, recordLength)) {
            texts.emplace_back(*ascii);
            continue;
        }
        std::string text = decodeRecord(record, recordLength);
        if (text.empty()) return false;
        texts.push_back(std::move(text));
    }
    return true;
}

} // namespace

std::optional<std::string> encodeRecord(std::string_view text, std::size_t recordLength) {
    std::string record;
    record.reserve(recordLength);
    if (!appendRecord(record, text, recordLength)) return std::nullopt;
    return record;
}

std::string encodeList(const std::vector<std::string>& texts, std::size_t recordLength) {
    std::string out;
    out.reserve(texts.size() * recordLength);
    for (const auto& text : texts) {
        // The empty text would end the list for every reader, so it is left out like a text
        // that does not fit.
        if (!text.empty()) appendRecord(out, text, recordLength);
    }
    return out;
}

std::vector<std::string> decodeList(std::string_view bytes, std::size_t recordLength,
                                    std::uint64_t bound) {
    std::vector<std::string> texts;
    if (recordLength < HeaderSize) return texts;
    texts.reserve(std::min<std::uint64_t>(bytes.size() / recordLength, bound) + 1);
    appendDecoded(bytes, recordLength, bound + 1, texts);
    return texts;
}

std::string decodeRecord(std::string_view bytes, std::size_t recordLength) {
    if (bytes.size() < HeaderSize || recordLength < HeaderSize) return {};
    if (readLe16(bytes.data()) != TextTag) return {};
    const std::size_t n = readLe16(bytes.data() + 2);
    // A damaged record (its text longer than a record holds, cut off by the end of the file, or
    // bytes that are no text's stored form) reads as the empty value, so a list ends there.
    if (n > recordLength - HeaderSize || HeaderSize + n > bytes.size()) return {};
    return platform::text::fromStored(bytes.substr(HeaderSize, n)).value_or(std::string());
}

bool RecordFile::open(platform::dosfs::FileSystem& fs, std::string_view path,
                      std::size_t recordLength) {
    close();
    length_ = recordLength;
    return recordLength >= HeaderSize && take(fs.openRandom(path));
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
    const std::uint64_t offset = (k - 1) * length_;
    if (offset / length_ != k - 1) return {}; // past any file size
    std::string record(length_, '\0');
    const std::size_t got = file_.readAt(offset, record.data(), record.size());
    record.resize(got);
    return decodeRecord(record, length_);
}

bool RecordFile::WriteText(std::uint64_t k, std::string_view text) {
    if (!file_.isOpen() || !file_.writable() || k == 0) return false;
    const auto record = encodeRecord(text, length_);
    if (!record) return false;
    const std::uint64_t offset = (k - 1) * length_;
    if (offset / length_ != k - 1) return false;
    return file_.writeAt(offset, *record);
}

std::vector<std::string> RecordFile::ReadTextList(platform::dosfs::FileSystem& fs,
                                                  std::string_view path, std::size_t recordLength,
                                                  std::uint64_t bound) {
    RecordFile file;
    if (!file.open(fs, path, recordLength)) return {};
    return file.readList(bound);
}

std::vector<std::string> RecordFile::ReadTextList(platform::dosfs::Folder& folder,
                                                  std::string_view name, std::size_t recordLength,
                                                  std::uint64_t bound, unsigned how) {
    RecordFile file;
    if (!file.open(folder, name, recordLength, how)) return {};
    return file.readList(bound);
}

std::vector<std::string> RecordFile::readList(std::uint64_t bound) {
    std::vector<std::string> texts;
    // Read in blocks rather than one call per record; a list file is read front to back anyway.
    const std::uint64_t size = file_.size();
    const std::size_t blockSize = 256 * length_;
    std::string block;
    for (std::uint64_t offset = 0; offset < size; offset += blockSize) {
        block.assign(blockSize, '\0');
        block.resize(file_.readAt(offset, block.data(), block.size()));
        if (!appendDecoded(block, length_, bound + 1, texts) || block.size() < blockSize) break;
    }
    close();
    return texts;
}

} // namespace kiv::snapshot
