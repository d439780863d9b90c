// Reads record lists out of arbitrary bytes with every record length in use: no input may crash,
// read outside its buffers, hang or allocate without bound, and every record read is the one that
// writing its text gives, apart from an older record of a text beginning with U+0081.
#include "kiv/snapshot/record_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string& text = list[k];
            if (text.empty()) std::abort();
            const auto again = kiv::snapshot::encodeRecord(text, length);
            const std::size_t used =
                again ? 4 + (static_cast<unsigned char>((*again)[2]) |
                             static_cast<std::size_t>(static_cast<unsigned char>((*again)[3])) << 8)
                      : 0;
            if (!again || bytes.compare(k * length, used, *again, 0, used) != 0) {
                if (!text.starts_with("\xC2\x81")) std::abort();
                if (again && kiv::snapshot::decodeRecord(*again, length) != text) std::abort();
            }
        }
        kiv::snapshot::RecordFile file;
        if (!file.open(fs, "c:\\fuzz.dat", length)) std::abort();
        for (std::uint64_t k = 1; k <= list.size() + 1; ++k) {
            const auto text = file.ReadText(k);
            if (k <= list.size() ? text != list[k - 1] : !text.empty()) std::abort();
        }
    }
    return 0;
}
