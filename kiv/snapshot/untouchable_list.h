#pragma once
// The untouchable-folders file, windowsDirectory + "kiv-untouchable.dat": one reader of its list
// for every caller, and the walks' view of it.

#include "platform/dosfs/filesystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kiv::snapshot {

// The entries of the untouchable-folders file up to the end of its list, as stored. Creates the
// file, empty, when it is missing. A file that cannot be read gives the entries read so far
// (none when it cannot be opened).
std::vector<std::string> readUntouchableFolders(platform::dosfs::FileSystem& fs,
                                                std::string_view windowsDirectory);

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
