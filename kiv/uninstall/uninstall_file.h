#pragma once
// Uninstall files: 200-byte record files in the folder "kiv\" under the Windows directory
// (common::uninstallFolder), each record a folder path (ending in a backslash) or a bare file name
// of the folder above it. This is their writer, for both windows and the command line; the reader
// and the run are uninstall_run.h.

#include "platform/dosfs/filesystem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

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

} // namespace kiv::uninstall
