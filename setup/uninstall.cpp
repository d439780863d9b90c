#include "setup/uninstall.h"

#include "setup/install.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace setup {

namespace stdfs = std::filesystem;

namespace {

// The host path with every link followed as far as the path exists, so that a folder reached
// through a link is judged where it really lies.
std::optional<stdfs::path> realHostPath(const stdfs::path& host) {
    std::error_code ec;
    stdfs::path real = stdfs::weakly_canonical(host, ec);
    if (ec) return std::nullopt;
    return real;
}

} // namespace

Place placeOf(const platform::dosfs::FileSystem& fs, std::string_view folder) {
    const auto host = fs.resolve(folder);
    if (!host) return Place::OutsideDrives;
    const auto target = realHostPath(*host);
    if (!target) return Place::OutsideDrives;
    Place place = Place::OutsideDrives;
    for (const auto& drive : fs.drives()) {
        const auto root = realHostPath(drive.root);
        if (!root) continue;
        const stdfs::path relative = target->lexically_relative(*root);
        if (relative.empty() || *relative.begin() == "..") continue;
        if (relative == ".") return Place::DriveRoot;
        place = Place::OnDrive;
    }
    return place;
}

UninstallResult removeInstallation(platform::dosfs::FileSystem& fs, std::string_view targetFolder,
                                   std::string_view windowsDirectory) {
    const std::string target(targetFolder);
    const std::string uninstallFolder = std::string(windowsDirectory) + "kiv";
    UninstallResult result;
    result.index = fs.deleteFile(SavedFoldersIndex);
    result.target = placeOf(fs, target);
    if (result.target != Place::OutsideDrives)
        result.targetFiles = fs.deleteMatching(target + "*.*");
    // A drive's root folder can never be removed, also when it is empty.
    if (result.target == Place::OnDrive) result.targetFolder = fs.removeFolder(target);
    result.uninstallFiles = fs.deleteMatching(uninstallFolder + "\\*.*");
    result.uninstallFolder = fs.removeFolder(uninstallFolder);
    return result;
}

bool removeRuntimeLibrary(platform::dosfs::FileSystem& fs, std::string_view systemDirectory) {
    return fs.deleteFile(std::string(systemDirectory) + std::string(RuntimeLibrary));
}

} // namespace setup
