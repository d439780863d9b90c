#include "setup/install.h"

#include "platform/dosfs/path_text.h"

namespace setup {

namespace {

// The part of text before its first "\" (all of it when there is none).
std::string_view beforeBackslash(std::string_view text) {
    return text.substr(0, text.find('\\'));
}

// The part of text after its first "\" (nothing when there is none).
std::string_view afterBackslash(std::string_view text) {
    const auto at = text.find('\\');
    return at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
}

} // namespace

std::string startUpFolder(const platform::dosfs::FileSystem& fs) {
    return platform::dosfs::withBackslash(fs.currentDirectory());
}

void Mk_Dir(platform::dosfs::FileSystem& fs, std::string& bez1) {
    if (bez1.size() < 3) return; // no level behind a drive prefix
    const std::string prefix = bez1.substr(0, 3);
    std::string rest = platform::dosfs::withBackslash(std::string_view(bez1).substr(3));
    std::string current = prefix + std::string(beforeBackslash(rest));
    rest = std::string(afterBackslash(rest));
    while (current.empty() || current.back() != '\\') {
        fs.makeFolder(current); // existing or impossible: the next level is tried anyway
        current += '\\';
        current += beforeBackslash(rest); // nothing once rest is used up
        rest = std::string(afterBackslash(rest));
    }
    bez1 = current;
}

InstallResult install(platform::dosfs::FileSystem& fs, std::string_view startUpFolder,
                      std::string_view targetFolder, std::string_view systemDirectory) {
    std::string path(targetFolder.substr(0, targetFolder.empty() ? 0 : targetFolder.size() - 1));
    Mk_Dir(fs, path);

    const std::string from(startUpFolder);
    const std::string to(targetFolder);
    InstallResult result;
    result.program =
        fs.copyFile(from + std::string(ShippedProgram), to + std::string(InstalledProgram));
    result.readMe =
        fs.copyFile(from + std::string(ShippedReadMe), to + std::string(InstalledReadMe));
    result.library = fs.copyFile(from + std::string(RuntimeLibrary),
                                 std::string(systemDirectory) + std::string(RuntimeLibrary));
    return result;
}

} // namespace setup
