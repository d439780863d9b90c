#pragma once
// `kiv uninstall NAME`: the uninstall run (or its dry run) over an uninstall file and its report:
// on standard output what a dry run would remove, on standard error every step that left
// something (a screenful at most, then a count) and a summary.

#include "kiv/cli/output.h"
#include "kiv/uninstall/uninstall_run.h"
#include "platform/dosfs/filesystem.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::cli {

struct UninstallOptions {
    uninstall::Mode mode = uninstall::Mode::FilesOnly;
    bool dryRun = false;
    bool deleteFile = false; // the uninstall file afterwards, when nothing it lists was left
    std::size_t most = 20;   // the most step lines the report prints before it counts the rest
};

// Runs the uninstall file path (called name) and reports; answers the exit status: 2 when
// anything listed was left (or would be, for a dry run) or the uninstall file could not be
// deleted, else 0.
int uninstallVerb(platform::dosfs::FileSystem& fs, Output& out, Output& err,
                  std::string_view windowsDirectory, std::string_view name, const std::string& path,
                  const UninstallOptions& options);

// The report of a run: its step lines and summary on err, and for a dry run the removals on out.
void reportUninstall(const uninstall::RunResult& result, Output& out, Output& err,
                     std::string_view name, bool dryRun, std::size_t most);

} // namespace kiv::cli
