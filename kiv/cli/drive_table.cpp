#include "kiv/cli/drive_table.h"

#include <filesystem>

namespace kiv::cli {

namespace {
// The lower-case letter of "x:" in either case, or 0.
char driveLetter(std::string_view word) {
    if (word.size() != 2 || word[1] != ':') return 0;
    const char lower = static_cast<char>(word[0] | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower : 0;
}

std::string noLetter(std::string_view word) {
    return "'" + std::string(word) + "' is no drive letter (say it as x:)";
}
} // namespace

std::optional<std::string> addDrive(platform::dosfs::FileSystem& fs, std::string_view letter,
                                    std::string_view hostFolder, std::string_view label) {
    const char lower = driveLetter(letter);
    if (lower == 0) return noLetter(letter);
    const auto drives = fs.drives();
    for (const auto& existing : drives)
        if (existing.letter == lower) return "drive " + std::string(letter) + " exists already";
    std::error_code ec;
    const auto host = std::filesystem::absolute(hostFolder, ec);
    if (ec || !std::filesystem::is_directory(host, ec))
        return "'" + std::string(hostFolder) + "' is no folder";
    // The same folder by any spelling or link: its own root, not one below another drive's.
    for (const auto& existing : drives)
        if (std::filesystem::equivalent(existing.root, host, ec))
            return "'" + std::string(hostFolder) + "' is drive " + existing.letter + ": already";
    if (!fs.addDrive(lower, host, label))
        return "cannot make drive " + std::string(letter) + " (is the letter taken?)";
    return std::nullopt;
}

std::optional<std::string> removeDrive(platform::dosfs::FileSystem& fs, std::string_view letter) {
    const char lower = driveLetter(letter);
    if (lower == 0) return noLetter(letter);
    if (lower == 'c') return "drive c: holds the Windows folder and stays";
    bool known = false;
    for (const auto& existing : fs.drives())
        known = known || existing.letter == lower;
    if (!known) return "no drive " + std::string(letter);
    if (!fs.removeDrive(lower)) return "cannot remove drive " + std::string(letter);
    return std::nullopt;
}

} // namespace kiv::cli
