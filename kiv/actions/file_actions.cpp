#include "kiv/actions/file_actions.h"

#include "platform/dosfs/path_text.h"
#include "platform/text/cp1252.h"

#include <array>

namespace kiv::actions {

namespace {

// Copying a file onto itself would "succeed" and the deletion after it would then lose the only
// copy (a file listed in the dust bin itself, or reached there through a link).
bool copyApart(platform::dosfs::FileSystem& fs, std::string_view from, std::string_view to) {
    return !fs.sameFile(from, to) && fs.copyFile(from, to);
}

std::string inDustBin(std::string_view name) {
    return std::string(DustBin) + std::string(name);
}

// Whether the dust bin's file of the name may stand for the file at that path: one that Delete
// File put there from that path, or one that says nothing of where it came from (put there by
// hand, or before copies kept their origin), which is taken as the dust bin always took it. Only
// a copy known to come from elsewhere is another file.
bool keptFrom(const platform::dosfs::FileSystem& fs, const std::string& kept,
              const std::string& origin) {
    const auto from = fs.origin(kept);
    return !from || *from == origin;
}

} // namespace

CheckedFolder checkedFolder(const platform::dosfs::FileSystem& fs, std::string_view caption,
                            std::string_view path) {
    std::string folder(path);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return CheckedFolder{std::string(caption), folder, fs.identity(folder)};
}

void copyFile(platform::dosfs::FileSystem& fs, const SelectedFile& file,
              std::string_view typedFolder) {
    if (typedFolder.empty()) return;
    std::string folder(typedFolder);
    if (folder.back() != '\\') folder += '\\';
    copyApart(fs, file.path(), folder + file.name);
}

std::string dustBinOrigin(const platform::dosfs::FileSystem& fs, const SelectedFile& file) {
    const std::string folder = fs.canonicalFolder(file.folder);
    return platform::text::toLower(
        (folder.empty() ? file.folder : platform::dosfs::withOneBackslash(folder)) + file.name);
}

DeleteOutcome deleteFile(platform::dosfs::FileSystem& fs, const SelectedFile& file) {
    const std::string path = file.path();
    const std::string kept = inDustBin(file.name);
    const std::string origin = dustBinOrigin(fs, file);
    // A namesake that Delete File put there from another folder is never replaced: the file
    // stays where it is until that one is recovered or the bin emptied.
    if (fs.attributes(kept) && !keptFrom(fs, kept, origin)) return DeleteOutcome::StillThere;
    if (copyApart(fs, path, kept)) {
        // A copy that cannot say where it came from could never be recovered: it goes again.
        if (fs.setOrigin(kept, origin))
            fs.deleteFile(path);
        else
            fs.deleteFile(kept);
    }
    return fs.exists(path) ? DeleteOutcome::StillThere : DeleteOutcome::Gone;
}

bool isExecutableName(std::string_view name) {
    static constexpr std::array<std::string_view, 4> Programs = {".exe", ".bat", ".com", ".pif"};
    if (name.size() < 4) return false;
    const std::string_view last = name.substr(name.size() - 4);
    for (const auto program : Programs)
        if (last == program) return true;
    return false;
}

bool executeFile(const platform::dosfs::FileSystem& fs, const SelectedFile& file,
                 const ProgramStarter& start) {
    if (!isExecutableName(file.name) || !start) return false;
    return start(fs, file.path());
}

bool recoverFile(platform::dosfs::FileSystem& fs, const SelectedFile& file) {
    const std::string kept = inDustBin(file.name);
    // Never a file that Delete File put there from another path: another file's content never
    // takes this one's place.
    if (!keptFrom(fs, kept, dustBinOrigin(fs, file))) return false;
    return copyApart(fs, kept, file.path()) && fs.deleteFile(kept);
}

std::optional<SelectedFile> actionTarget(const platform::dosfs::FileSystem& fs,
                                         std::optional<SelectedFile> selected,
                                         const CheckedFolder* checked) {
    if (!selected || !platform::dosfs::isOneName(selected->name)) return std::nullopt;
    if (checked != nullptr) {
        // The folder renamed or replaced since the check: its path names another folder now. (A
        // folder gone since is no other folder: the steps then fail as they would.)
        if (const auto now = fs.identity(checked->path); now && now != checked->id)
            return std::nullopt;
    } else if (fs.isAmbiguous(selected->path())) {
        return std::nullopt;
    }
    return selected;
}

} // namespace kiv::actions
