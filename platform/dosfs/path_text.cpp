/*
 * Builds path text in fresh strings. The other two functions both go through withBackslash, so an
 * empty folder joined to "a" gives "\a", and a folder already ending in a backslash gains no
 * second one.
 */
#include "platform/dosfs/path_text.h"

namespace platform::dosfs {

std::string withBackslash(std::string_view text) {
    std::string out(text);
    if (out.empty() || out.back() != '\\') out += '\\';
    return out;
}

std::string withOneBackslash(std::string_view path) {
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] == '\\')
        path.remove_suffix(1);
    return withBackslash(path);
}

std::string joinFolder(std::string_view folder, std::string_view name) {
    std::string path = withBackslash(folder);
    path += name;
    return path;
}

} // namespace platform::dosfs
