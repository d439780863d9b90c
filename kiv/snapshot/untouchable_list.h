#pragma once
// The untouchable-folders file, windowsDirectory + "kiv-untouchable.dat": the one module that
// reads and writes it and answers whether a folder is listed. Its records are folder paths; an
// entry and a folder are the same under the name comparison, so every reader here gets the entries
// lower-cased and compares lower-cased. The window shows them so, and writes them back as it
// shows them.

#include "platform/dosfs/filesystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kiv::snapshot {

// The file, in the Windows directory: one folder path a record, no header, the list ending at
// the first empty record (and after UntouchableBound records).
inline constexpr std::string_view UntouchableFileName = "kiv-untouchable.dat";
inline constexpr std::size_t UntouchableRecordLength = 128;
inline constexpr std::uint64_t UntouchableBound = 9999999;
// Bytes of text one record holds (the record less its tag and length).
inline constexpr std::size_t EntryCapacity = UntouchableRecordLength - 4;

// windowsDirectory (ending in a backslash) + "kiv-untouchable.dat".
std::string untouchableFilePath(std::string_view windowsDirectory);

// The entries up to the end of the list, lower-cased. Creates the file, empty, when it is missing.
// A file that cannot be read gives the entries read so far (none when it cannot be opened).
std::vector<std::string> readUntouchableFolders(platform::dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory);

// Replaces the file whole with one entry per record in list order, each as given; an empty list
// gives a file of 0 bytes. An entry longer than a record goes on over the next ones (see
// record_file.h); one that cannot be stored at all is left out. False when the file could not be
// replaced (a read-only file, a missing Windows directory); the old file then stays as it was.
bool saveUntouchableFolders(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                            const std::vector<std::string>& entries);

// Whether folderPath is listed, under the name comparison, the file read afresh (and created
// empty when missing). windowsDirectory ends in a backslash.
bool IsUntouchable(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                   std::string_view folderPath);

// Why an entry cannot be stored in one record, if it cannot. NotStorable is left only for a NUL in
// a path that the code page cannot hold.
enum class EntryFault { None, TooLong, NotStorable };

struct EntryCheck {
    EntryFault fault = EntryFault::None;
    std::size_t bytes = 0; // TooLong: the length of its stored form
    bool ownBytes = false; // TooLong: stored as its own bytes, not one byte per character
};

EntryCheck checkEntry(std::string_view entry);

// The file as a walk reads it: looked at for every folder, so that a change made while the walk
// yields counts from the next folder on, but read (and parsed) again only when a look tells it may
// have changed. A look is one request, and a test is a lookup in a hash set of the lowered
// entries, however long the list.
class UntouchableList {
public:
    explicit UntouchableList(std::string windowsDirectory);

    // Whether folderPath is listed now, under the name comparison.
    bool contains(platform::dosfs::FileSystem& fs, std::string_view folderPath);

    // Its entries lower-cased as the last test read them, for tests beside the walk that read no
    // file (a set that a later change of the file replaces, never changes); null when that test
    // read the file afresh.
    using Entries = std::shared_ptr<const std::unordered_set<std::string>>;
    Entries entries() const { return cached_ ? lowered_ : nullptr; }

    // How often the file has been read whole, by this list or by the plain test in its stead.
    std::uint64_t reads() const { return reads_; }

private:
    bool refresh(platform::dosfs::FileSystem& fs);
    // Keeps the file's bytes, parsed, as the list now.
    bool take(const std::string& bytes);

    std::string windowsDirectory_;
    // The file held open in the Windows directory, opened once: a read resolves no path.
    platform::dosfs::WatchedFile file_;
    bool opened_ = false;
    bool cached_ = false;
    Entries lowered_; // its entries up to the end of the list
    std::string key_; // the folder looked up, lower-cased
    std::uint64_t reads_ = 0;
};

} // namespace kiv::snapshot
