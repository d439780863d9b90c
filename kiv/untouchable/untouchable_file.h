#pragma once
// The untouchable-folders file as its window reads and writes it, and the texts of the
// choose-folder dialog: plain logic, no window.

#include "platform/dosfs/filesystem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::untouchable {

// Bytes of text one record of the file holds (128 less the tag and the length).
inline constexpr std::size_t EntryCapacity = 124;

// Form_Load: the entries up to the end of the list, lower-cased. Creates the file, empty, when it
// is missing. A file that cannot be read gives the entries read so far (none when it cannot be
// opened).
std::vector<std::string> loadUntouchableFolders(platform::dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory);

// Form_Unload: replaces the file whole with one entry per record in list order; an empty list
// gives a file of 0 bytes. An entry that cannot be stored is left out and the next one takes its
// record, so the list keeps every other entry. False when the file could not be replaced (a
// read-only file, a missing Windows directory); the old file then stays as it was.
bool saveUntouchableFolders(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                            const std::vector<std::string>& entries);

// Why an entry cannot be stored in a record, if it cannot. NotStorable is left only for a NUL in a
// path that the code page cannot hold.
enum class EntryFault { None, TooLong, NotStorable };

struct EntryCheck {
    EntryFault fault = EntryFault::None;
    std::size_t bytes = 0; // TooLong: the length of its stored form
    bool ownBytes = false; // TooLong: stored as its own bytes, not one byte per character
};

EntryCheck checkEntry(std::string_view entry);

// The text of the message box that refuses such an entry; empty for EntryFault::None.
std::string refusalText(const EntryCheck& check);
inline constexpr std::string_view RefusalTitle = "Choose folder";

} // namespace kiv::untouchable
