#include "kiv/untouchable/untouchable_file.h"

#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "platform/text/cp1252.h"

#include <algorithm>

namespace kiv::untouchable {

namespace dosfs = platform::dosfs;
namespace snapshot = kiv::snapshot;

namespace {
// The length of the UTF-8 character that starts with lead (1 for a stray byte).
std::size_t characterLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}
} // namespace

std::string untouchableFilePath(std::string_view windowsDirectory) {
    return std::string(windowsDirectory) + std::string(snapshot::UntouchableFileName);
}

std::vector<std::string> loadUntouchableFolders(dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory) {
    auto entries = snapshot::RecordFile::ReadTextList(fs, untouchableFilePath(windowsDirectory),
                                                      snapshot::FolderRecordLength,
                                                      snapshot::UntouchableBound);
    for (auto& entry : entries)
        entry = platform::text::toLower(entry);
    return entries;
}

bool saveUntouchableFolders(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                            const std::vector<std::string>& entries) {
    // The list goes in whole or not at all: a failure half-way leaves the old list, not a part.
    return fs.replaceFile(untouchableFilePath(windowsDirectory),
                          snapshot::encodeList(entries, snapshot::FolderRecordLength),
                          dosfs::attr::Normal);
}

std::string withBackslash(std::string_view text) {
    std::string out(text);
    if (out.empty() || out.back() != '\\') out += '\\';
    return out;
}

EntryCheck checkEntry(std::string_view entry) {
    EntryCheck check;
    if (const auto bytes = platform::text::toCp1252(entry)) {
        if (bytes->size() > EntryCapacity) {
            check.fault = EntryFault::TooLong;
            check.bytes = bytes->size();
        }
        return check;
    }
    check.fault = EntryFault::NotStorable;
    for (std::size_t at = 0; at < entry.size();) {
        const std::size_t length =
            std::min(characterLength(static_cast<unsigned char>(entry[at])), entry.size() - at);
        const std::string_view character = entry.substr(at, length);
        if (!platform::text::toCp1252(character)) {
            check.character = std::string(character);
            break;
        }
        at += length;
    }
    return check;
}

std::string refusalText(const EntryCheck& check) {
    switch (check.fault) {
    case EntryFault::None:
        return {};
    case EntryFault::TooLong:
        return "This path is too long: it has " + std::to_string(check.bytes) +
               " characters, and an untouchable folder can have at most " +
               std::to_string(EntryCapacity) + ".";
    case EntryFault::NotStorable:
        return "This path contains the character \"" + check.character +
               "\", which cannot be stored in the list of untouchable folders.";
    }
    return {};
}

} // namespace kiv::untouchable
