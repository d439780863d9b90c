#pragma once
// The uninstall run as one typed plan: the run and its dry run go through the same steps over an
// uninstall file's records and answer, step by step, what became of each file and folder. The
// clients make the text: the Uninstaller shows nothing, the command line prints the steps.

#include "platform/dosfs/filesystem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

enum class Mode {
    FilesOnly,       // "Uninstall files only": the named files
    FoldersAndFiles, // "Uninstall folders and files": every file of each named folder, then it
    Prune,           // the named files, then every named folder left empty
};

// One record of an uninstall file, as a client hands it over: a folder path (ending in a
// backslash) or a bare file name of the folder record above it.
struct Record {
    enum class Kind { Folder, File };
    Kind kind = Kind::File;
    std::string text;
    bool operator==(const Record&) const = default;
};
// The records of an uninstall file's texts: a text ending in a backslash is a folder record.
std::vector<Record> recordsOf(const std::vector<std::string>& texts);
// The records of an uninstall file, read as the preview reads it.
std::vector<Record> readRecords(platform::dosfs::FileSystem& fs, std::string_view path);

// What became of one step (a dry run: what would).
enum class Outcome {
    Removed,      // deleted or removed
    AlreadyGone,  // nothing of that name was there
    ReadOnly,     // a read-only file, which only "folders and files" deletes
    NotDrivePath, // a folder record that is no absolute folder path on a drive ("x:\...\")
    OffDrives,    // the folder lies off every drive once its links are followed
    Ambiguous,    // the path names one of several namesakes (case twins)
    NotOneName,   // a name holding "\" or "/", or "." or "..": it would name another file
    NoFolder,     // a file record ahead of every folder record
    Protected,    // a folder the run never empties nor removes (kept)
    NotEmpty,     // a folder that still holds something the run did not remove (kept)
    Failed,       // the system refused: error says why
};

// Whether the outcome leaves something the uninstall file lists: every outcome but Removed,
// AlreadyGone and the two of folders kept on purpose (Protected, NotEmpty).
bool leavesListed(Outcome outcome);

struct Step {
    enum class Kind { File, Folder };
    Kind kind = Kind::File;
    std::string path;   // the DOS path as the records name it; a folder's ends in a backslash
    bool listed = true; // named by a record (not: a file of a named folder)
    Outcome outcome = Outcome::Removed;
    int error = 0; // the errno value, with Failed
};

struct RunResult {
    std::vector<Step> steps; // in the run's order
    // The number of steps with that outcome.
    std::size_t count(Outcome outcome) const;
    // Whether anything listed was left (see leavesListed).
    bool anyLeft() const;
};

// The folders whose unlisted files no run deletes and which no run removes: the root of every
// drive, the Windows and system directories, the dust bin, the recent-documents folders and the
// uninstall-file folder. Judged by identity (device and inode), so that no link and no other
// spelling reaches them unnoticed.
class ProtectedFolders {
public:
    ProtectedFolders(const platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                     std::string_view systemDirectory);
    bool contains(const platform::dosfs::FileId& id) const;

private:
    std::vector<platform::dosfs::FileId> ids_;
};

// The uninstall run over records, in three parts: the records in order (with FoldersAndFiles
// first every file directly in each named folder that is not protected, attributes cleared; each
// file record's file, read-only ones left in the other modes and in protected folders); then,
// with FoldersAndFiles and Prune, every named folder once, deepest first (by its depth, not by
// its place in the file), removed when nothing is left in it (with Prune, nothing but Kiv's own
// kiv.dat, which goes with it). A folder record it cannot be sure of (no drive path, off the
// drives, case twins) is refused with all its file records. Every step is tried; a failing one
// is told and the run goes on. With dryRun nothing changes, and the answer is the run's.
RunResult runUninstall(platform::dosfs::FileSystem& fs, const std::vector<Record>& records,
                       Mode mode, const ProtectedFolders& protectedFolders, bool dryRun);

} // namespace kiv::uninstall
