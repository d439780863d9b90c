/*
 * Formats a check's findings and a walk's failures for output. Report takes one add per folder and
 * then finish, which JSON needs to be complete; changed_ links them, choosing the array's
 * punctuation as well as answering anyChange. Names pass through jsonString in JSON and through
 * shownName in the line formats.
 */
#include "kiv/cli/report.h"

#include "platform/text/cp1252.h"
#include "platform/text/shown.h"

#include <cstdio>
#include <system_error>

namespace kiv::cli {

using platform::text::utf8Length;

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = utf8Length(text, at);
        if (length == 0) {
            json += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
            // Skips just the one bad byte, so the next is tried afresh: "a", 0xFF, "b" gives "a",
            // U+FFFD, "b".
            ++at;
            continue;
        }
        if (length > 1) {
            json.append(text.substr(at, length));
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            json += escaped;
        } else {
            json += c;
        }
        at += length;
    }
    json += '"';
    return json;
}

std::string folderText(std::string_view folder) {
    return platform::text::toLower(folder);
}

std::string Report::shownName(std::string_view name) const {
    // NUL-ended lines carry every name's own bytes: a script reads them back exactly.
    if (format_ == Format::Null) return std::string(name);
    return platform::text::shown(name);
}

namespace {
// ": reason", or nothing when the system gave none.
std::string reason(int error) {
    return error == 0 ? std::string() : ": " + std::generic_category().message(error);
}
} // namespace

void reportWalkTrouble(Output& err, const snapshot::WalkOutcome& outcome, std::size_t most) {
    const auto& failures = outcome.failures;
    for (std::size_t i = 0; i < failures.size() && i < most; ++i)
        err << "kiv: " << platform::text::shown(folderText(failures[i].folder)) << ": "
            << snapshot::describe(failures[i].step) << reason(failures[i].error) << '\n';
    // With 25 failures and most at 20, twenty lines are followed by "and 5 more failed steps (25
    // in all)". The test also keeps the unsigned subtraction from wrapping.
    if (failures.size() > most)
        err << "kiv: and " << failures.size() - most << " more failed steps (" << failures.size()
            << " in all)\n";
    const std::string where = platform::text::shown(folderText(outcome.folder));
    if (outcome.end == snapshot::WalkEnd::Stopped)
        err << "kiv: interrupted "
            << (where.empty() ? std::string("before the first folder") : "after " + where)
            << " (the folders after it were not reached)\n";
    if (outcome.end == snapshot::WalkEnd::Failed)
        err << "kiv: the walk could not go on at " << where << reason(outcome.error)
            << " (it and the folders after it were not reached)\n";
    err.flush();
}

void Report::line(std::string_view text) {
    // The terminator goes out as a char, so NUL is written as one byte; as a C string it would be
    // empty and vanish.
    out_ << text << (format_ == Format::Null ? '\0' : '\n');
}

void Report::add(std::string_view folder, const std::vector<std::string>& newFiles,
                 const std::vector<std::string>& deletedFiles) {
    if (newFiles.empty() && deletedFiles.empty()) return;
    // Tested before porcelain_, so JSON keeps its form even when porcelain is set.
    if (format_ == Format::Json) {
        const auto array = [this](const std::vector<std::string>& names) {
            out_ << '[';
            for (std::size_t i = 0; i < names.size(); ++i)
                out_ << (i > 0 ? ", " : "") << jsonString(names[i]);
            out_ << ']';
        };
        // The first folder printed opens the array and each later one starts with a comma, so
        // changed_ may be set only after this line.
        out_ << (changed_ ? ",\n " : "[") << "{\"folder\": " << jsonString(folder) << ", \"new\": ";
        array(newFiles);
        out_ << ", \"deleted\": ";
        array(deletedFiles);
        out_ << '}';
    } else if (porcelain_) {
        // Folder and name are joined before shownName, so a path that needs quoting is quoted as a
        // whole.
        const std::string prefix(folder);
        for (const auto& name : newFiles)
            line("+ " + shownName(prefix + name));
        for (const auto& name : deletedFiles)
            line("- " + shownName(prefix + name));
    } else {
        line(shownName(folder));
        for (const auto& name : newFiles)
            line("+ " + shownName(name));
        for (const auto& name : deletedFiles)
            line("- " + shownName(name));
    }
    changed_ = true;
    // Hands each folder's findings on at once, so a reader of a pipe sees them while the walk is
    // still running.
    out_.flush();
}

void Report::finish() {
    if (finished_) return;
    // A second call must not close the JSON array again.
    finished_ = true;
    // When add printed nothing, the opening bracket was never written, so both brackets come from
    // here.
    if (format_ == Format::Json) out_ << (changed_ ? "]\n" : "[]\n");
    out_.flush();
}

} // namespace kiv::cli
