// Reads record lists out of arbitrary bytes with every record length in use: no input may crash,
// read outside its buffers, hang or allocate without bound, and every text read is stored in the
// records that writing it gives (one, or the pieces of a long text), apart from an older record of
// a text beginning with U+0081. The same bytes taken as lines of text are written as a list and
// read back whole.
#include "kiv/snapshot/record_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        const std::filesystem::path prefix = std::filesystem::path(pattern) / "prefix";
        if (!platform::dosfs::FileSystem::createPrefix(prefix)) std::abort();
        return prefix;
    }();
    return folder;
}

std::size_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// The records the text read at record index k (from 0) takes in the input: its pieces up to the
// last when it is a long text (which the reader has checked), else one.
std::size_t recordsAt(const std::string& bytes, std::size_t k, std::size_t length) {
    const auto isPiece = [&](std::size_t record, char place) {
        const std::size_t at = record * length;
        return at + 7 <= bytes.size() && le16(bytes, at + 2) >= 3 && bytes[at + 4] == '\x81' &&
               bytes[at + 5] == '\0' && bytes[at + 6] == place;
    };
    if (!isPiece(k, '\x01')) return 1;
    std::size_t count = 1;
    while (!isPiece(k + count, '\x03'))
        ++count;
    return count + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::dosfs::FileSystem fs(workFolder());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(workFolder() / "drive_c" / "fuzz.dat",
                          std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (std::size_t length : {std::size_t{100}, std::size_t{128}, std::size_t{200}}) {
        const auto list =
            kiv::snapshot::RecordFile::ReadTextList(fs, "c:\\fuzz.dat", length, 9999999);
        // Every text read back sits inside the input and is written again as the record it came
        // from (the same tag, length and stored bytes; the filler aside). An older record of a text
        // beginning with U+0081 is written in the new form, if it still fits, and reads back.
        if (list.size() * length > bytes.size() + length) std::abort();
        std::vector<std::uint64_t> first; // the record each text begins at (from 1)
        std::size_t k = 0;
        for (const std::string& text : list) {
            if (text.empty()) std::abort();
            first.push_back(k + 1);
            const std::size_t taken = recordsAt(bytes, k, length);
            const auto again = kiv::snapshot::encodeRecord(text, length);
            // The same records: tag, length and stored bytes of each, the filler aside.
            bool same = again && again->size() == taken * length;
            for (std::size_t r = 0; same && r < taken; ++r) {
                const std::size_t used = 4 + le16(*again, r * length + 2);
                same = bytes.compare((k + r) * length, used, *again, r * length, used) == 0;
            }
            if (!same) {
                if (!text.starts_with("\xC2\x81")) std::abort();
                if (again &&
                    kiv::snapshot::decodeList(*again, length, 1) != std::vector<std::string>{text})
                    std::abort();
            }
            k += taken;
        }
        kiv::snapshot::RecordFile file;
        if (!file.open(fs, "c:\\fuzz.dat", length)) std::abort();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (file.ReadText(first[i]) != list[i]) std::abort();
        if (list.size() <= 9999999 && !file.ReadText(k + 1).empty()) std::abort();
    }
    // The input taken as texts, one a line: written as a list and read back, every text that
    // can be stored comes back whole, long ones over several records, in order.
    std::vector<std::string> texts;
    for (std::size_t at = 0; at <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        texts.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t length : {std::size_t{100}, std::size_t{128}, std::size_t{200}}) {
        std::vector<std::string> storable;
        for (const auto& text : texts)
            if (!text.empty() && kiv::snapshot::recordsOf(text, length) > 0)
                storable.push_back(text);
        const std::string list = kiv::snapshot::encodeList(texts, length);
        if (kiv::snapshot::decodeList(list, length, 9999999) != storable) std::abort();
    }
    return 0;
}
