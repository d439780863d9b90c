#include "kiv/uninstall/uninstall_file.h"

#include "kiv/snapshot/record_file.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"

namespace kiv::uninstall {

namespace dosfs = platform::dosfs;
namespace forms = platform::forms;

namespace {
constexpr char Tab = '\t';

bool isFolderText(std::string_view text) {
    return !text.empty() && text.back() == '\\';
}
} // namespace

std::string uninstallFolder(std::string_view windowsDirectory) {
    return std::string(windowsDirectory) + "kiv\\";
}

std::vector<std::string> recordsFromMain(std::string_view pathLabel,
                                         const std::vector<std::string>& entries) {
    std::vector<std::string> records;
    records.reserve(entries.size() + 1);
    records.emplace_back(pathLabel);
    for (const auto& entry : entries)
        if (dosfs::isOneName(entry)) records.push_back(entry);
    return records;
}

std::vector<std::string> recordsFromDriveCheck(const std::vector<std::string>& lines) {
    std::vector<std::string> records;
    records.reserve(lines.size());
    for (const auto& line : lines) {
        if (line.empty() || line.front() != Tab)
            records.push_back(line);
        else if (const std::string_view name = std::string_view(line).substr(1);
                 dosfs::isOneName(name))
            records.emplace_back(name);
    }
    return records;
}

bool isUninstallFileName(std::string_view name) {
    if (!dosfs::isOneName(name)) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return true;
}

namespace {
// The records that can be stored, each group whole or not at all.
std::vector<std::string> storableRecords(const std::vector<std::string>& records) {
    std::vector<std::string> kept;
    kept.reserve(records.size());
    bool groupKept = true;
    for (const auto& record : records) {
        const bool fits =
            snapshot::encodeRecord(record, snapshot::UninstallRecordLength).has_value();
        if (isFolderText(record))
            groupKept = fits;
        else if (!groupKept || !fits)
            continue;
        if (fits) kept.push_back(record);
    }
    return kept;
}
} // namespace

bool writeUninstallFile(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view name, const std::vector<std::string>& records) {
    if (!isUninstallFileName(name)) return false;
    const std::vector<std::string> kept = storableRecords(records);
    if (kept.empty()) return false;
    const std::string folder = uninstallFolder(windowsDirectory);
    // Fails when the folder exists already, its usual case.
    fs.makeFolder(folder.substr(0, folder.size() - 1));
    // Replaced whole: a shorter list keeps nothing of an older one, and a failure keeps the old.
    return fs.replaceFile(folder + std::string(name),
                          snapshot::encodeList(kept, snapshot::UninstallRecordLength),
                          dosfs::attr::Normal);
}

void createUninstallFile(dosfs::FileSystem& fs, std::string_view windowsDirectory, int listCount,
                         const std::function<std::vector<std::string>()>& records) {
    if (listCount <= 0) return;
    const std::string name = forms::InputBox(std::string(NamePrompt), std::string(NameTitle));
    if (name.empty()) return;
    // A name the original machine could not create writes nothing, as there.
    if (!isUninstallFileName(name)) return;
    // Back to what it was: a command run during a walk's yield keeps the walk's hourglass.
    const forms::Pointer before = forms::mousePointer();
    forms::setMousePointer(forms::Pointer::Hourglass);
    writeUninstallFile(fs, windowsDirectory, name, records());
    forms::setMousePointer(before);
}

std::vector<std::string> previewLines(dosfs::FileSystem& fs, std::string_view path) {
    auto lines =
        snapshot::RecordFile::ReadTextList(fs, path, snapshot::UninstallRecordLength, PreviewBound);
    for (auto& line : lines)
        if (!isFolderText(line)) line.insert(line.begin(), Tab);
    return lines;
}

FolderLister listerOf(const dosfs::FileSystem& fs) {
    return [&fs](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry :
             fs.listFolder(folder, "*.*", dosfs::list::Hidden | dosfs::list::System))
            if ((entry.attributes & dosfs::attr::Directory) == 0) names.push_back(entry.name);
        return names;
    };
}

void uninstall(dosfs::FileSystem& fs, const std::vector<std::string>& lines, Mode mode,
               const FolderLister& filesIn) {
    std::string folder;
    for (const auto& line : lines) {
        if (isFolderText(line)) {
            // A folder it cannot be sure of takes its file lines with it: none of them is joined
            // to the folder above.
            folder.clear();
            if (!dosfs::isDriveFolderPath(line) || fs.isAmbiguous(line)) continue;
            if (mode == Mode::FoldersAndFiles) {
                for (const auto& name : filesIn(line)) {
                    if (!dosfs::isOneName(name)) continue;
                    fs.setAttributes(line + name, dosfs::attr::Normal);
                    fs.deleteFile(line + name);
                }
                fs.removeFolder(line); // only when nothing is left in it
            }
            folder = line;
            continue;
        }
        // Joined to no folder, the name would address a file of the working directory.
        if (folder.empty() || line.empty()) continue;
        const std::string_view name = std::string_view(line).substr(1);
        if (!dosfs::isOneName(name)) continue;
        const std::string path = folder + std::string(name);
        if (!fs.isAmbiguous(path)) fs.deleteFile(path);
    }
}

} // namespace kiv::uninstall
