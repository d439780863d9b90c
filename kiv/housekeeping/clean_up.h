#pragma once
// The clean-up commands of the hot-stuff menu that work on files. Both always name drive c: and
// the folder windows on it, whatever the Windows directory or the current drive.

#include "platform/dosfs/filesystem.h"

#include <string_view>

namespace kiv::housekeeping {

inline constexpr std::string_view DustBinFiles = "c:\\recycled\\*.*";
inline constexpr std::string_view RecentDocumentsFiles = "c:\\windows\\recent\\*.*";

// Delete every file directly in the folder (subfolders and their contents stay), stopping at the
// first file that cannot be deleted; what was deleted before stays deleted. False when that
// happened or there was nothing to delete; the menu reports neither.
bool clearDustBin(platform::dosfs::FileSystem& fs);
bool clearRecentDocuments(platform::dosfs::FileSystem& fs);

} // namespace kiv::housekeeping
