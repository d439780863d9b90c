#include "kiv/actions/file_actions.h"

#include "platform/dosfs/path_text.h"
#include "platform/text/cp1252.h"

#include <array>

namespace kiv::actions {

namespace {

constexpr char Tab = '\t';

bool isFileLine(std::string_view line) {
    return !line.empty() && line.front() == Tab;
}

// Copying a file onto itself would "succeed" and the deletion after it would then lose the only
// copy (a file listed in the dust bin itself, or reached there through a link).
bool copyApart(platform::dosfs::FileSystem& fs, std::string_view from, std::string_view to) {
    return !fs.sameFile(from, to) && fs.copyFile(from, to);
}

std::string inDustBin(std::string_view name) {
    return std::string(DustBin) + std::string(name);
}

// Whether the dust bin's file of the name is the one Delete File put there from that path.
bool keptFrom(const platform::dosfs::FileSystem& fs, const std::string& kept,
              const std::string& origin) {
    const auto from = fs.origin(kept);
    return from && *from == origin;
}

} // namespace

CheckedFolder checkedFolder(const platform::dosfs::FileSystem& fs, std::string_view caption,
                            std::string_view path) {
    std::string folder(path);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return CheckedFolder{std::string(caption), folder, fs.identity(folder)};
}

std::optional<SelectedFile> selectedInMain(const ResultList& list, std::string_view folder) {
    const int index = list.ListIndex();
    if (index < 0 || index >= list.ListCount()) return std::nullopt;
    // Without a folder shown the name alone would be taken from the working directory.
    if (folder.empty()) return std::nullopt;
    return SelectedFile{std::string(folder), list.List(index)};
}

std::optional<SelectedFile> selectedInDriveCheck(const std::function<std::string(int)>& lineAt,
                                                 int selected) {
    if (selected < 0) return std::nullopt;
    const std::string line = lineAt(selected);
    if (!isFileLine(line)) return std::nullopt;
    for (int i = selected - 1; i >= 0; --i) {
        std::string above = lineAt(i);
        if (!isFileLine(above)) return SelectedFile{std::move(above), line.substr(1)};
    }
    return std::nullopt; // a file line without a folder line above it names no file
}

std::optional<SelectedFile> selectedInDriveCheck(const ResultList& list) {
    const int index = list.ListIndex();
    if (index >= list.ListCount()) return std::nullopt;
    return selectedInDriveCheck([&list](int i) { return list.List(i); }, index);
}

std::string copyPrompt(std::string_view name) {
    return "In which folder do you want to copy the file '" + platform::text::toLower(name) + "' ?";
}

std::string deleteQuestion(std::string_view name) {
    return "Are you sure that you want to delete the file '" + platform::text::toLower(name) +
           "' ?";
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
    // A namesake from another folder (or of unknown origin) waiting in the dust bin is never
    // replaced: the file stays where it is until that one is recovered or the bin emptied.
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
    // Only the file Delete File put there from this very path: another file's content never
    // takes its place.
    if (!keptFrom(fs, kept, dustBinOrigin(fs, file))) return false;
    return copyApart(fs, kept, file.path()) && fs.deleteFile(kept);
}

std::optional<SelectedFile> actionTarget(const platform::dosfs::FileSystem& fs, Action action,
                                         const CheckedFolder* checked, const ResultList& lstNew,
                                         const ResultList& lstDel) {
    const ResultList& list = action == Action::Recover ? lstDel : lstNew;
    auto file =
        checked != nullptr ? selectedInMain(list, checked->path) : selectedInDriveCheck(list);
    if (!file || !platform::dosfs::isOneName(file->name)) return std::nullopt;
    if (checked != nullptr) {
        // The folder renamed or replaced since the check: its path names another folder now. (A
        // folder gone since is no other folder: the steps then fail as they would.)
        if (const auto now = fs.identity(checked->path); now && now != checked->id)
            return std::nullopt;
    } else if (fs.isAmbiguous(file->path())) {
        return std::nullopt;
    }
    return file;
}

void afterDelete(bool mainWindow, int index, ResultList& lstNew, ResultList& lstDel) {
    if (mainWindow) lstDel.AddItem(lstNew.List(index));
    lstNew.RemoveItem(index);
}

} // namespace kiv::actions
