// Reads record lists out of arbitrary bytes with every record length in use: no input may crash,
// read outside its buffers, hang or allocate without bound.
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
        // Every text read back must fit its record again and sit inside the input.
        if (list.size() * length > bytes.size() + length) std::abort();
        for (const auto& text : list) {
            if (text.empty() || !kiv::snapshot::encodeRecord(text, length)) std::abort();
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
