/*
 * Turns the difference between two listings of a tree into three results: printed lines or JSON,
 * the records of an uninstall file, and messages about what those records leave out. All three
 * read the same TreeChanges without altering it and pass folder paths through shownFolder, so a
 * folder is spelled alike everywhere. The removable test ties the last two together: a new entry
 * that passes it becomes a record, and one that fails it is named on the error stream unless it is
 * a folder.
 */
#include "kiv/cli/track.h"

#include "platform/dosfs/filesystem.h"
#include "platform/text/shown.h"

namespace kiv::cli {

namespace dosfs = platform::dosfs;
using snapshot::Change;
using snapshot::HostEntry;

namespace {
// Changed breaks out to the return below the switch, so every path gives a sign; with no default
// label, a compiler can still warn when a new enumerator is not handled.
char sign(Change change) {
    switch (change) {
    case Change::New:
        return '+';
    case Change::Gone:
        return '-';
    case Change::Changed:
        break;
    }
    return '~';
}

const char* changeWord(Change change) {
    switch (change) {
    case Change::New:
        return "new";
    case Change::Gone:
        return "gone";
    case Change::Changed:
        break;
    }
    return "changed";
}

const char* kindWord(HostEntry::Kind kind) {
    switch (kind) {
    case HostEntry::Kind::File:
        return "file";
    case HostEntry::Kind::Folder:
        return "folder";
    case HostEntry::Kind::Link:
        return "link";
    case HostEntry::Kind::Other:
        break;
    }
    return "other";
}

// What an uninstall file can take away: files and links, by a name a record can hold.
bool removable(const HostEntry& entry) {
    return (entry.kind == HostEntry::Kind::File || entry.kind == HostEntry::Kind::Link) &&
           dosfs::isOneName(entry.name);
}

// One folder as a JSON object, after a comma unless it is the first.
void printJsonFolder(Output& out, const snapshot::FolderChanges& folder, const std::string& path,
                     bool first) {
    // The first folder opens the array and each later one brings its own comma; the closing
    // bracket is left to printChanges, which alone knows when the last folder has passed.
    out << (first ? "[" : ",\n ") << "{\"folder\": " << jsonString(path)
        << ", \"new\": " << (folder.isNew ? "true" : "false") << ", \"entries\": [";
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        const auto& entry = folder.entries[i];
        out << (i > 0 ? ", " : "") << "{\"name\": " << jsonString(entry.entry.name)
            << ", \"change\": \"" << changeWord(entry.change) << "\", \"kind\": \""
            << kindWord(entry.entry.kind) << "\"}";
    }
    out << "]}";
}

// One folder as lines: its path, then a line per entry.
void printFolderLines(Output& out, Format format, const snapshot::FolderChanges& folder,
                      const std::string& path) {
    // A host name may hold a newline but no NUL, so only the NUL ending separates names without
    // doubt.
    const char end = format == Format::Null ? '\0' : '\n';
    // Text lines show a name that cannot be shown quoted; NUL-ended ones its own bytes.
    const auto line = [&](const std::string& text) {
        return format == Format::Null ? text : platform::text::shown(text);
    };
    out << line(path) << end;
    for (const auto& entry : folder.entries) {
        const bool isFolder = entry.entry.kind == HostEntry::Kind::Folder;
        // The backslash joins the name before line() sees it, so it lands inside the quotes of a
        // quoted name, while the sign stays outside. A new folder docs gives "+ docs\".
        out << sign(entry.change) << ' ' << line(entry.entry.name + (isFolder ? "\\" : "")) << end;
    }
}
} // namespace

std::string shownFolder(std::string_view path) {
    std::string shown(path);
    // The size is tested before the two characters are read. Only an ASCII capital before a colon
    // changes: "C:\Games\" becomes "c:\Games\".
    if (shown.size() >= 2 && shown[1] == ':' && shown[0] >= 'A' && shown[0] <= 'Z')
        shown[0] = static_cast<char>(shown[0] - 'A' + 'a');
    return shown;
}

bool printChanges(Output& out, Format format, const snapshot::TreeChanges& changes) {
    bool any = false;
    for (const auto& folder : changes.folders) {
        // Skipped before any is set, so the first folder really printed opens the JSON array. A
        // new but empty folder prints nothing here, yet trackedRecords still gives it a record.
        if (folder.entries.empty()) continue;
        const std::string path = shownFolder(folder.path);
        if (format == Format::Json)
            printJsonFolder(out, folder, path, !any);
        else
            printFolderLines(out, format, folder, path);
        any = true;
    }
    // With no folder printed, the opening bracket was never written either, so the empty array is
    // written whole.
    if (format == Format::Json) out << (any ? "]\n" : "[]\n");
    out.flush();
    return any;
}

std::vector<std::string> trackedRecords(const snapshot::TreeChanges& changes) {
    std::vector<std::string> records;
    for (const auto& folder : changes.folders) {
        // Counted ahead of the names, because the folder record must precede them and is left out
        // when there are none, unless the folder itself is new.
        std::size_t names = 0;
        for (const auto& entry : folder.entries)
            if (entry.change == Change::New && removable(entry.entry)) ++names;
        if (names == 0 && !folder.isNew) continue;
        records.push_back(shownFolder(folder.path));
        for (const auto& entry : folder.entries)
            if (entry.change == Change::New && removable(entry.entry))
                records.push_back(entry.entry.name);
    }
    return records;
}

bool tellLeftOut(Output& err, const snapshot::TreeChanges& changes) {
    for (const auto& unread : changes.unread)
        err << "kiv: cannot list " << shownFolder(unread.path)
            << (unread.before ? " before the command: " : " after the command: ") << unread.failure
            << "; nothing in it is tracked\n";
    std::size_t changed = 0;
    std::size_t gone = 0;
    for (const auto& folder : changes.folders)
        for (const auto& entry : folder.entries) {
            if (entry.change == Change::Changed) ++changed;
            if (entry.change == Change::Gone) ++gone;
            // New folders are passed over here: they get their record through isNew, not as a name
            // in their parent.
            if (entry.change == Change::New && entry.entry.kind != HostEntry::Kind::Folder &&
                !removable(entry.entry))
                err << "kiv: " << shownFolder(folder.path) << entry.entry.name
                    << " is new but no uninstall file can name it\n";
        }
    if (changed + gone > 0)
        err << "kiv: of the entries that were there before, " << changed << " changed and " << gone
            << " went: uninstalling will not bring them back\n";
    // Only unread folders decide the answer; changed, gone and unnameable entries are told but
    // leave it false.
    return !changes.unread.empty();
}

} // namespace kiv::cli
