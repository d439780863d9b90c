#pragma once
// How the command line prints the findings of a check: folder by folder, in walk order, as text
// lines, as NUL-ended lines with every name's exact bytes, or as one JSON array; and how a walk
// went wrong, on standard error. Text lines show a name that holds a control character or bytes
// that are not UTF-8 quoted C-style (see platform/text/shown.h); the porcelain form prints one
// line per change with its full path.

#include "kiv/cli/output.h"
#include "kiv/snapshot/walk_outcome.h"

#include <string>
#include <string_view>
#include <vector>

namespace kiv::cli {

enum class Format { Text, Null, Json };

class Report {
public:
    // porcelain: a line per change with its full path, "+ c:\games\new.txt", no folder lines
    // (text and NUL-ended lines only).
    Report(Output& out, Format format, bool porcelain = false)
        : out_(out), format_(format), porcelain_(porcelain) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // One folder's findings (folder as its line shows it, "c:\games\"); a folder without any
    // is not printed.
    void add(std::string_view folder, const std::vector<std::string>& newFiles,
             const std::vector<std::string>& deletedFiles);
    // Ends the report (the JSON array closes; "[]" when nothing was added).
    void finish();
    bool anyChange() const { return changed_; }

private:
    void line(std::string_view text);
    std::string shownName(std::string_view name) const;

    Output& out_;
    Format format_;
    bool porcelain_;
    bool changed_ = false;
    bool finished_ = false;
};

// Tells err, after the walk's output, what went wrong in it: one line for each failed step (the
// folder, what failed, the system's reason), at most `most` of them and then how many more; then
// where it was interrupted (Stopped) or why it could not go on (Failed). Nothing for a walk that
// was done with every step.
void reportWalkTrouble(Output& err, const snapshot::WalkOutcome& outcome, std::size_t most);

// A JSON string literal of text: valid UTF-8, a byte that is not UTF-8 becoming U+FFFD.
std::string jsonString(std::string_view text);

// A folder (ending in a backslash) as the command line names it in every line, as the windows
// show folders: its path lower-cased ("c:\games\big game\").
std::string folderText(std::string_view folder);

} // namespace kiv::cli
