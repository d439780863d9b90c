#pragma once
// The four file actions on the file one entry of a result list names: Copy File, Delete File (into
// the dust bin), Execute File and Recover (from the dust bin). The windows turn their selected
// entry into that file (folder and name) and keep their lists; the logic takes the file.

#include "platform/dosfs/filesystem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::actions {

inline constexpr std::string_view DustBin = "c:\\recycled\\";

// The file an entry stands for: its full path is folder + name. The name is used on disk as
// listed; questions show it lower-cased.
struct SelectedFile {
    std::string folder; // ends in a backslash
    std::string name;
    std::string path() const { return folder + name; }
};

// The folder a check of the main window listed, kept with its lists: the actions and the
// uninstall file act on it, whatever the folder list shows by then.
struct CheckedFolder {
    std::string caption; // the path label's caption at the check (lower case, a backslash last)
    std::string path;    // the folder as the host spells it, ending in a backslash
    std::optional<platform::dosfs::FileId> id; // the folder the check listed
};
// The folder at path (as the folder list gives it) as a check of it now keeps it.
CheckedFolder checkedFolder(const platform::dosfs::FileSystem& fs, std::string_view caption,
                            std::string_view path);

// Copy File, with the folder the user typed: copies the file there under its name (a missing
// trailing backslash added, nothing else changed, nothing created). Nothing for an empty answer.
void copyFile(platform::dosfs::FileSystem& fs, const SelectedFile& file,
              std::string_view typedFolder);

// Where a file in the dust bin came from, as its copy there keeps it (FileSystem::setOrigin): its
// folder as the host spells it, then its name, all lower-cased ("c:\\games\\setup.exe").
std::string dustBinOrigin(const platform::dosfs::FileSystem& fs, const SelectedFile& file);

enum class DeleteOutcome {
    Gone,       // the file is no longer at its path (moved now, or gone before)
    StillThere, // the dust bin or the deletion refused: the file stays where it is
};
// Delete File, once the user said Yes: copies the file into the dust bin with its origin, and
// deletes it only when that copy succeeded. A file of that name already in the bin is replaced
// when it came from this same path or says nothing of its origin; a namesake Delete File put there
// from anywhere else is kept, and the file stays (StillThere) until that one is recovered or the
// bin emptied.
DeleteOutcome deleteFile(platform::dosfs::FileSystem& fs, const SelectedFile& file);

// Whether the name ends exactly in ".exe", ".bat", ".com" or ".pif" (lower case only).
bool isExecutableName(std::string_view name);
// Starts a DOS path as a program without waiting; whether a process was started.
using ProgramStarter =
    std::function<bool(const platform::dosfs::FileSystem& fs, std::string_view dosPath)>;
// Execute File: starts a program through start (the launcher), without waiting. False when the
// name is not a program's or nothing could be started.
bool executeFile(const platform::dosfs::FileSystem& fs, const SelectedFile& file,
                 const ProgramStarter& start);

// Recover: copies the dust bin's file of that name back to the path, then deletes it from the
// dust bin; never a file that Delete File put there from another path (one that says nothing of
// its origin is taken, as the dust bin always took it). False when a step failed or the bin's file
// of that name came from elsewhere (the window then says "Sorry...").
bool recoverFile(platform::dosfs::FileSystem& fs, const SelectedFile& file);

enum class Action { Copy, Delete, Execute, Recover };

// The file a click on an action's icon acts on: the one its window's selection names (nothing
// for no selection or an entry that names no file). In the main window (checked given) the file
// lies in the checked folder; nothing once that path names another folder. In the drive-check
// window (checked null) nothing for a path that names one of several namesakes (its lines are
// lower case). Nothing for a name that is not one name (holding "\" or "/", or "." or ".."):
// joined to its folder it would name another file.
std::optional<SelectedFile> actionTarget(const platform::dosfs::FileSystem& fs,
                                         std::optional<SelectedFile> selected,
                                         const CheckedFolder* checked);

} // namespace kiv::actions
