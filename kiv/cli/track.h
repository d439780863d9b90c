#pragma once
// What `kiv track` makes of the changes an installation made: the lines it prints, the records
// of its uninstall file and what it says on standard error about the rest.

#include "kiv/cli/output.h"
#include "kiv/cli/report.h"
#include "kiv/snapshot/tree_listing.h"

#include <string>
#include <vector>

namespace kiv::cli {

// Prints the changes: per folder its line ("c:\app\", names as the host spells them), then
// "+ name" for a new entry, "~ name" for a changed one and "- name" for a gone one, a folder's
// name ending in a backslash. As JSON, one object per folder with the change and kind of every
// entry. Answers whether anything was printed.
bool printChanges(Output& out, Format format, const snapshot::TreeChanges& changes);

// The uninstall file's records: in the walk's order, a folder record for every folder that holds
// a new file or link and for every new folder (so a folder comes before the folders below it),
// each followed by the names of its new files and links exactly as they are. Changed and gone
// entries are never among them.
std::vector<std::string> trackedRecords(const snapshot::TreeChanges& changes);

// Tells on err what the uninstall file cannot take back: the folders a listing could not read,
// the entries that changed or went, new entries that no record can name. Answers whether a
// listing failed.
bool tellLeftOut(Output& err, const snapshot::TreeChanges& changes);

// A folder path as the lines and records show it: the drive letter in lower case, the names as
// the host spells them.
std::string shownFolder(std::string_view path);

} // namespace kiv::cli
