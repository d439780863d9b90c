#pragma once
// The files Kiv keeps and Setup removes again, as both programs name them: the snapshot in every
// saved folder, the saved-folders index and the folder of the uninstall files, with the record
// lengths and the list bounds of those record files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// A folder's snapshot: one record per file name.
inline constexpr std::string_view SnapshotName = "kiv.dat";
inline constexpr std::size_t SnapshotRecordLength = 100;
inline constexpr std::uint64_t SnapshotBound = 999999;

// The saved-folders index: one record per folder a Save walk visited.
inline constexpr std::string_view FolderIndexPath = "c:\\kiv-folders.dat";
inline constexpr std::size_t FolderRecordLength = 128;

// The uninstall files' folder in the Windows directory: one record per folder path or file name.
inline constexpr std::string_view UninstallFolderName = "kiv";
inline constexpr std::size_t UninstallRecordLength = 200;
inline constexpr std::uint64_t PreviewBound = 99999999;

// The index's file name, without its folder.
constexpr std::string_view folderIndexName() {
    return FolderIndexPath.substr(FolderIndexPath.find_last_of('\\') + 1);
}

// windowsDirectory (ending in a backslash) + "kiv\".
std::string uninstallFolder(std::string_view windowsDirectory);

// The fixed folders of the original machine that Kiv's commands name: the dust bin and the
// recent-documents folder, always on drive c:.
inline constexpr std::string_view DustBinFolder = "c:\\recycled\\";
inline constexpr std::string_view RecentDocumentsFolder = "c:\\windows\\recent\\";

} // namespace common
