#include "kiv/cli/drive_table.h"

#include <filesystem>
#include <initializer_list>

#include <sys/stat.h>

namespace kiv::cli {

namespace {
// The lower-case letter of "x:" in either case, or 0.
char driveLetter(std::string_view word) {
    if (word.size() != 2 || word[1] != ':') return 0;
    const char lower = static_cast<char>(word[0] | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower : 0;
}

// The pieces of a message, one after the other (appended, not added: GCC's -Wrestrict takes
// "text" + std::string(...) at -O3 for an overlapping copy).
std::string message(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces)
        text += piece;
    return text;
}

std::string noLetter(std::string_view word) {
    return message({"'", word, "' is no drive letter (say it as x:)"});
}
} // namespace

std::optional<std::string> addDrive(platform::dosfs::FileSystem& fs, std::string_view letter,
                                    std::string_view hostFolder, std::string_view label) {
    const char lower = driveLetter(letter);
    if (lower == 0) return noLetter(letter);
    const auto drives = fs.drives();
    for (const auto& existing : drives)
        if (existing.letter == lower) return message({"drive ", letter, " exists already"});
    const std::string host(hostFolder);
    struct stat folder {};
    if (host.empty() || ::stat(host.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return message({"'", hostFolder, "' is no folder"});
    // The same folder by any spelling or link: its own root, not one below another drive's.
    for (const auto& existing : drives) {
        struct stat root {};
        if (::stat(existing.root.c_str(), &root) == 0 && root.st_dev == folder.st_dev &&
            root.st_ino == folder.st_ino)
            return message({"'", hostFolder, "' is drive ", {&existing.letter, 1}, ": already"});
    }
    if (!fs.addDrive(lower, host, label))
        return message({"cannot make drive ", letter, " (is the letter taken?)"});
    return std::nullopt;
}

std::optional<std::string> removeDrive(platform::dosfs::FileSystem& fs, std::string_view letter) {
    const char lower = driveLetter(letter);
    if (lower == 0) return noLetter(letter);
    if (lower == 'c') return "drive c: holds the Windows folder and stays";
    bool known = false;
    for (const auto& existing : fs.drives())
        known = known || existing.letter == lower;
    if (!known) return message({"no drive ", letter});
    if (!fs.removeDrive(lower)) return message({"cannot remove drive ", letter});
    return std::nullopt;
}

} // namespace kiv::cli
