/*
 * Loads and saves the list of untouchable folders and tells whether a path fits one of its
 * records. Saving leaves out an entry that cannot be stored, so the dialog calls checkEntry()
 * before it adds one and shows refusalText() for a refusal.
 */
#include "kiv/untouchable/untouchable_file.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/untouchable_list.h"
#include "platform/text/cp1252.h"

namespace kiv::untouchable {

namespace dosfs = platform::dosfs;
namespace snapshot = kiv::snapshot;

std::vector<std::string> loadUntouchableFolders(dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory) {
    auto entries = snapshot::readUntouchableFolders(fs, windowsDirectory);
    // The dialog lower-cases what it adds too, so the window's list holds one case throughout.
    for (auto& entry : entries)
        entry = platform::text::toLower(entry);
    return entries;
}

bool saveUntouchableFolders(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                            const std::vector<std::string>& entries) {
    // The list goes in whole or not at all: a failure half-way leaves the old list, not a part.
    return fs.replaceFile(common::untouchableFilePath(windowsDirectory),
                          snapshot::encodeList(entries, common::FolderRecordLength),
                          dosfs::attr::Normal);
}

EntryCheck checkEntry(std::string_view entry) {
    EntryCheck check;
    // The limit applies to the stored form, not to the text as typed: 124 bytes pass, 125 are
    // TooLong.
    const auto stored = platform::text::toStored(entry);
    if (!stored) {
        check.fault = EntryFault::NotStorable;
    } else if (stored->size() > EntryCapacity) {
        check.fault = EntryFault::TooLong;
        check.bytes = stored->size();
        // front() needs a non-empty text, which the size test above has already ensured.
        check.ownBytes = stored->front() == platform::text::OwnBytesMark;
    }
    return check;
}

std::string refusalText(const EntryCheck& check) {
    switch (check.fault) {
    case EntryFault::None:
        return {};
    case EntryFault::TooLong:
        // A path stored as its own bytes has no fixed count of characters that fit.
        if (check.ownBytes)
            return "This path is too long: its characters take " + std::to_string(check.bytes) +
                   " bytes, and an untouchable folder can take at most " +
                   std::to_string(EntryCapacity) + ".";
        // Here each character takes one byte, so the byte count serves as the character count: 130
        // bytes are reported as 130 characters.
        return "This path is too long: it has " + std::to_string(check.bytes) +
               " characters, and an untouchable folder can have at most " +
               std::to_string(EntryCapacity) + ".";
    case EntryFault::NotStorable:
        return "This path contains a NUL character, which cannot be stored in the list of "
               "untouchable folders.";
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return {};
}

} // namespace kiv::untouchable
