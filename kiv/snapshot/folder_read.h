#pragma once
// How Kiv reads a folder. For a walk: one listing, split into the files and the plain subfolders,
// with the snapshot found in it, made by readFolder from the open folder alone; the walk's visitors
// see only that (folder_walk.h). For the one-folder check and save and the Uninstaller: the names
// the main window's file list shows.

#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/walk_outcome.h"
#include "platform/dosfs/filesystem.h"

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

// A listed entry that a walk enters: a folder with no attribute but the directory bit (so not
// read-only, hidden, system, archive or a link) whose name is one name (not "." or "..", no "\\":
// its path would name another folder).
inline bool isPlainFolder(const platform::dosfs::Entry& entry) {
    return entry.attributes == platform::dosfs::attr::Directory &&
           platform::dosfs::isOneName(entry.name);
}

// The entry of a folder's listing that the folder's path + "kiv.dat" names, the way a path lookup
// finds it: the exact name first, else the first equal under the name comparison (listing
// order). Null when there is none.
const platform::dosfs::Entry* snapshotEntry(const std::vector<platform::dosfs::Entry>& entries);

// One folder as a walk reads it. It holds all a visitor needs and asks nothing of the walk, so it
// can be made ahead of the walk's order and visited later.
struct FolderRead {
    std::string path;               // ending in a backslash
    platform::dosfs::Folder folder; // not open when it could not be opened
    bool listed = false;            // whether it could be read
    // Every file's name, in listing order: hidden and system ones and every spelling of kiv.dat
    // too, whatever its attributes.
    std::vector<std::string> files;
    std::vector<std::string> subfolders; // the plain subfolders' names, in listing order
    // The entry that path + "kiv.dat" names, if the listing has one.
    std::optional<platform::dosfs::Entry> snapshot;
    // When asked for: the snapshot's bytes, where it is a plain file small enough to be read in
    // one request.
    std::optional<std::string> snapshotBytes;
    // What the walk's visitor made of the read on the thread that read it (FolderVisitor::prepare).
    std::any prepared;
    // Not open, or open and not listed: why (the system's reason, 0 when none was given; for an
    // open folder only a want of memory is told).
    int error = 0;
    // The snapshot's bytes asked for and not read: why (0 when they were, or were not asked for,
    // or it is too large to be read in one request).
    int snapshotError = 0;
    // The steps that failed in this folder, as the visitor met them (see WalkOutcome).
    std::vector<StepFailure> failures;

    // Whether the read came short for want of descriptors or memory rather than of a readable
    // folder: the walk reads it again once it has made room.
    bool cameShort() const {
        return snapshot::shortOfResources(error) || snapshot::shortOfResources(snapshotError);
    }
};

// Reads the folder at path (open as folder, or not: error says why). Reads nothing but the folder's
// listing and, with withSnapshotBytes, its snapshot; changes nothing.
FolderRead readFolder(std::string path, platform::dosfs::Folder folder, bool withSnapshotBytes,
                      int error = 0);

// The names read's kiv.dat stores, up to its first empty record, as a record file reads them (see
// RecordFile::ReadTextList). A missing kiv.dat is created empty (and visible), as every opening
// of a record file does; a link is not followed, a folder of that name stores nothing. A folder
// that could not be opened is reached by its path.
std::vector<std::string> snapshotNames(platform::dosfs::FileSystem& fs, FolderRead& read);
// The same when read already holds them (its snapshot is a plain file read whole), which asks
// nothing of the file system; empty otherwise.
std::optional<std::vector<std::string>> snapshotNamesRead(const FolderRead& read);
// Whether read holds them, so that snapshotNamesRead gives them.
bool snapshotNamesHeld(const FolderRead& read);
// The same two, handing each name to sink as it is read (false when read holds none).
void eachSnapshotName(platform::dosfs::FileSystem& fs, FolderRead& read, const TextSink& sink);
bool eachSnapshotNameRead(const FolderRead& read, const TextSink& sink);
// Whether read's folder, open and listed, has no kiv.dat: snapshotNames stores nothing and
// creates it, which createMissingSnapshot does alone (a kiv.dat that has appeared since stays;
// false, with the reason in dosfs::lastError(), when none could be made).
bool snapshotMissing(const FolderRead& read);
bool createMissingSnapshot(FolderRead& read);

// The files lying directly in folder, hidden and system ones included, in listing order; none for
// a folder that does not exist. The folder's path is taken as written.
std::vector<std::string> filesIn(const platform::dosfs::FileSystem& fs, std::string_view folder);

// The names the main window's file list shows for folder (its hidden and system files shown, the
// pattern "*.*"): filesIn the folder, or none where the list shows none, for a path that names no
// existing folder on a drive, also one holding "*" or "?", which the list reads as a pattern.
std::vector<std::string> fileListNames(const platform::dosfs::FileSystem& fs,
                                       std::string_view folder);

} // namespace kiv::snapshot
