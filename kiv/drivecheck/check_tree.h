#pragma once
// The texts the drive check shows for its walk (the walk itself is WalkTree's Check mode,
// kiv/snapshot/tree_walk.h).

#include <string>
#include <string_view>

namespace kiv::drivecheck {

// The window's texts.
inline constexpr std::string_view DoneCaption = "Done ...";
// "Check movements in drive " and the first two characters of the drive list's text ("c:").
std::string checkWindowCaption(std::string_view driveText);
// "Checking " + the folder lower-cased + " ...".
std::string progressCaption(std::string_view folder);
// A folder line: the folder's path lower-cased.
std::string folderLine(std::string_view folder);
// A file line: a TAB and the name.
std::string fileLine(std::string_view name);

} // namespace kiv::drivecheck
