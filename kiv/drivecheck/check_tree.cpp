/*
 * Builds the short texts of the drive check, lower-casing folder paths but leaving file names as
 * they are.
 */
#include "kiv/drivecheck/check_tree.h"

#include "platform/text/cp1252.h"

namespace kiv::drivecheck {

namespace text = platform::text;

std::string checkWindowCaption(std::string_view driveText) {
    // substr takes what there is, so a text shorter than two characters, even an empty one, does
    // no harm.
    return "Check movements in drive " + std::string(driveText.substr(0, 2));
}

std::string progressCaption(std::string_view folder) {
    return "Checking " + text::toLower(folder) + " ...";
}

std::string folderLine(std::string_view folder) {
    return text::toLower(folder);
}

std::string fileLine(std::string_view name) {
    std::string line;
    line.reserve(name.size() + 1);
    line += '\t';
    line += name;
    return line;
}

} // namespace kiv::drivecheck
