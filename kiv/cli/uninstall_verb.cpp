/*
 * Runs an uninstall file and tells how it went. uninstallVerb reads the records, runs them against
 * the protected folders, hands the result to reportUninstall and only then deals with the
 * uninstall file itself. The report goes over the steps of the run several times: for the removals
 * of a dry run, for the lines about what stayed, and for the summary. The exit status follows
 * anyLeft, or a failed deletion of the uninstall file.
 */
#include "kiv/cli/uninstall_verb.h"

#include "common/windows_directory.h"
#include "kiv/cli/command_line.h"
#include "platform/text/shown.h"

#include <cstring>
#include <vector>

namespace kiv::cli {

namespace {

using uninstall::Outcome;
using uninstall::Step;

// One line of the report, or nothing for a step that needs none (removed, already gone).
std::string stepLine(const Step& step) {
    const std::string path = platform::text::shown(step.path);
    switch (step.outcome) {
    case Outcome::Removed:
    case Outcome::AlreadyGone:
        return {};
    case Outcome::ReadOnly:
        return "left " + path + ": read-only";
    case Outcome::NotDrivePath:
        return "refused " + path + ": no folder path on a drive";
    case Outcome::OffDrives:
        return "refused " + path + ": leads off every drive";
    case Outcome::Ambiguous:
        return "refused " + path + ": one of several names that differ only in case";
    case Outcome::NotOneName:
        return "refused " + path + ": not one name";
    case Outcome::NoFolder:
        return "refused " + path + ": no folder record above it";
    case Outcome::Protected:
        return "kept " + path + ": a folder Kiv or the system needs";
    case Outcome::NotEmpty:
        return "kept " + path + ": not empty";
    case Outcome::Failed:
        return std::string(step.kind == Step::Kind::Folder ? "cannot remove " : "cannot delete ") +
               path + ": " + std::strerror(step.error);
    }
    // Reached only by a value outside the enumerators; the caller drops empty lines, so such a
    // step prints nothing.
    return {};
}

// Holds the same five outcomes that stepLine words as "refused"; a new refusal has to be added in
// both places, or the summary will not count it.
bool isRefusal(Outcome outcome) {
    return outcome == Outcome::NotDrivePath || outcome == Outcome::OffDrives ||
           outcome == Outcome::Ambiguous || outcome == Outcome::NotOneName ||
           outcome == Outcome::NoFolder;
}

} // namespace

void reportUninstall(const uninstall::RunResult& result, Output& out, Output& err,
                     std::string_view name, bool dryRun, std::size_t most) {
    // In a dry run, Removed marks what a real run would take away.
    if (dryRun)
        for (const Step& step : result.steps)
            if (step.outcome == Outcome::Removed) out << platform::text::shown(step.path) << '\n';

    // What was left comes first; the folders kept on purpose after it.
    std::vector<std::string> lines;
    // Two passes over the steps, each keeping their order. As the kept folders come last, they are
    // the first to fall to the limit below.
    for (const bool left : {true, false})
        for (const Step& step : result.steps)
            if (uninstall::leavesListed(step.outcome) == left)
                if (std::string line = stepLine(step); !line.empty()) lines.push_back(line);
    // Puts the removals out before the messages, so the two do not mix when both streams go to one
    // terminal.
    out.flush();
    // With most at 20 and 25 lines, 20 are printed and the rest become "... and 5 more". The
    // subtraction is unsigned and is reached only when there are more lines than most.
    for (std::size_t i = 0; i < lines.size() && i < most; ++i)
        err << "kiv: " << (dryRun ? "would be " : "") << lines[i] << '\n';
    if (lines.size() > most) err << "kiv: ... and " << lines.size() - most << " more\n";

    std::size_t refused = 0;
    // Ambiguous steps have their own number in the summary, so they are taken out here: three
    // refusals, one of them ambiguous, read "1 ambiguous, 2 refused".
    for (const Step& step : result.steps)
        refused += isRefusal(step.outcome) && step.outcome != Outcome::Ambiguous ? 1 : 0;
    err << "kiv: uninstall " << name << (dryRun ? " (dry run): " : ": ")
        << result.count(Outcome::Removed) << (dryRun ? " to remove, " : " removed, ")
        << result.count(Outcome::AlreadyGone) << " already gone, "
        << result.count(Outcome::Protected) + result.count(Outcome::NotEmpty) << " folders kept; "
        << "left: " << result.count(Outcome::ReadOnly) << " read-only, "
        << result.count(Outcome::Ambiguous) << " ambiguous, " << refused << " refused, "
        << result.count(Outcome::Failed) << " failed\n";
}

int uninstallVerb(platform::dosfs::FileSystem& fs, Output& out, Output& err,
                  std::string_view windowsDirectory, std::string_view name, const std::string& path,
                  const UninstallOptions& options) {
    const uninstall::ProtectedFolders protectedFolders(fs, windowsDirectory,
                                                       common::systemDirectory());
    const auto result = uninstall::runUninstall(fs, uninstall::readRecords(fs, path), options.mode,
                                                protectedFolders, options.dryRun);
    reportUninstall(result, out, err, name, options.dryRun, options.most);
    const bool left = result.anyLeft();
    // Reported first, deleted second: whether the file may go depends on the result, and a dry run
    // never touches it.
    if (options.deleteFile && !options.dryRun) {
        if (left) {
            // Kept for another try: it is the only list of what is left.
            err << "kiv: kept the uninstall file " << name << ": not all it lists went\n";
        } else if (!fs.deleteFile(path)) {
            err << "kiv: cannot delete the uninstall file " << name << ": "
                << std::strerror(platform::dosfs::lastError()) << '\n';
            // Everything listed went, but the uninstall file is still there, so the status is a
            // failure all the same.
            return Failure;
        }
    }
    return left ? Failure : Success;
}

} // namespace kiv::cli
