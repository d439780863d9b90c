#pragma once
// kiv drive add and kiv drive remove: the drive table's changes with the checks that keep it
// sound, each refused with its reason.

#include "platform/dosfs/filesystem.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv::cli {

// Makes drive letter ("d:") lead to hostFolder, labelled. Refused when the letter is no letter
// or taken, the folder is none, or another drive's root is that very folder already (two
// letters on one folder would relabel each other). Empty when made, else why not.
std::optional<std::string> addDrive(platform::dosfs::FileSystem& fs, std::string_view letter,
                                    std::string_view hostFolder, std::string_view label);

// Removes drive letter's link from the drive table; the folder it leads to and everything in it
// stay. Drive c:, which holds the Windows folder, stays too. Empty when removed, else why not.
std::optional<std::string> removeDrive(platform::dosfs::FileSystem& fs, std::string_view letter);

} // namespace kiv::cli
