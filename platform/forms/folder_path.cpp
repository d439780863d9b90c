/*
 * Joins with a backslash, reusing one at the folder's end; an empty folder gives "\name".
 */
#include "platform/forms/folder_path.h"

namespace platform::forms {

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

} // namespace platform::forms
