#pragma once
// Uninstall files: 200-byte record files in the folder "kiv\" under the Windows directory
// (common::uninstallFolder), each record a folder path (ending in a backslash) or a bare file name
// of the folder above it. This is the writer of both windows and the preview, as plain functions;
// the run is uninstall_run.h.

#include "platform/dosfs/filesystem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

inline constexpr std::string_view NamePrompt =
    "Please enter name of the uninstall file (no extension).";
inline constexpr std::string_view NameTitle = "Create Uninstall File";

// The records of the main window: the path label's caption, then the entries as listed. An entry
// that is not one name (holding "\\" or "/", or "." or "..") is left out: it would read back as
// another file, or as a folder.
std::vector<std::string> recordsFromMain(std::string_view pathLabel,
                                         const std::vector<std::string>& entries);
// The records of the drive-check window: its lines, each file line without its leading TAB; a
// file line that is not one name is left out.
std::vector<std::string> recordsFromDriveCheck(const std::vector<std::string>& lines);

// Whether name can be an uninstall file's name: one name without any of \ / : * ? " < > | or a
// control character, as the original machine allowed, and none of Kiv's own files' names (the
// snapshot's, the index's, the untouchable-folders file's, the temporaries' prefix) in any case.
bool isUninstallFileName(std::string_view name);

// Writes the uninstall file name in the uninstall-file folder (created when missing), replacing a
// file of that name whole. A text longer than a record holds goes on over several records (see
// record_file.h). Texts that cannot be stored at all (holding a NUL) are left out and the others
// numbered without a gap; a folder record that cannot be stored takes its whole group with it
// (its file records up to the next folder record), so that no file is ever filed under another
// folder. False, writing nothing, when the name is no uninstall file's name or no record is left.
bool writeUninstallFile(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view name, const std::vector<std::string>& records);

// The preview of an uninstall file: its records, each file record after a TAB.
std::vector<std::string> previewLines(platform::dosfs::FileSystem& fs, std::string_view path);

} // namespace kiv::uninstall
