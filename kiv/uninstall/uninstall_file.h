#pragma once
// Uninstall files: 200-byte record files in the folder "kiv\" under the Windows directory, each
// record a folder path (ending in a backslash) or a bare file name of the folder above it. This
// is the writer of both windows, the preview and the uninstall run, as plain functions.

#include "platform/dosfs/filesystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

inline constexpr std::string_view NamePrompt =
    "Please enter name of the uninstall file (no extension).";
inline constexpr std::string_view NameTitle = "Create Uninstall File";
inline constexpr std::uint64_t PreviewBound = 99999999;

// windowsDirectory (ending in a backslash) + "kiv\".
std::string uninstallFolder(std::string_view windowsDirectory);

// The records of the main window: the path label's caption, then the entries as listed.
std::vector<std::string> recordsFromMain(std::string_view pathLabel,
                                         const std::vector<std::string>& entries);
// The records of the drive-check window: its lines, each file line without its leading TAB.
std::vector<std::string> recordsFromDriveCheck(const std::vector<std::string>& lines);

// Writes the uninstall file name in the uninstall-file folder (created when missing), replacing a
// file of that name whole. Texts that do not fit a record (a stored form over 196 bytes) are left
// out and the others numbered without a gap. False when nothing could be written.
bool writeUninstallFile(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view name, const std::vector<std::string>& records);

// "Create uninstall file" of either window: nothing when the list is empty; otherwise asks for the
// name and, unless the answer is empty, writes records() under it with the hourglass up.
void createUninstallFile(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                         int listCount, const std::function<std::vector<std::string>()>& records);

// The preview of an uninstall file: its records, each file record after a TAB.
std::vector<std::string> previewLines(platform::dosfs::FileSystem& fs, std::string_view path);

enum class Mode {
    FilesOnly,       // "Uninstall files only": the named files
    FoldersAndFiles, // "Uninstall folders and files": every file of each named folder, then it
};

// The files lying directly in a folder, hidden and system ones included (the invisible file list
// of the window does this for the run).
using FolderLister = std::function<std::vector<std::string>(const std::string& folder)>;
FolderLister listerOf(const platform::dosfs::FileSystem& fs);

// The uninstall run over the preview's lines. Every failing step is skipped. A file line ahead of
// every folder line names no folder and is skipped.
void uninstall(platform::dosfs::FileSystem& fs, const std::vector<std::string>& lines, Mode mode,
               const FolderLister& filesIn);

} // namespace kiv::uninstall
