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
    records.insert(records.end(), entries.begin(), entries.end());
    return records;
}

std::vector<std::string> recordsFromDriveCheck(const std::vector<std::string>& lines) {
    std::vector<std::string> records;
    records.reserve(lines.size());
    for (const auto& line : lines)
        records.push_back(!line.empty() && line.front() == Tab ? line.substr(1) : line);
    return records;
}

bool writeUninstallFile(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view name, const std::vector<std::string>& records) {
    const std::string folder = uninstallFolder(windowsDirectory);
    // Fails when the folder exists already, its usual case.
    fs.makeFolder(folder.substr(0, folder.size() - 1));
    // Replaced whole: a shorter list keeps nothing of an older one, and a failure keeps the old.
    return fs.replaceFile(folder + std::string(name),
                          snapshot::encodeList(records, snapshot::UninstallRecordLength),
                          dosfs::attr::Normal);
}

void createUninstallFile(dosfs::FileSystem& fs, std::string_view windowsDirectory, int listCount,
                         const std::function<std::vector<std::string>()>& records) {
    if (listCount <= 0) return;
    const std::string name = forms::InputBox(std::string(NamePrompt), std::string(NameTitle));
    if (name.empty()) return;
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
            if (mode == Mode::FoldersAndFiles) {
                for (const auto& name : filesIn(line)) {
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
        fs.deleteFile(folder + line.substr(1));
    }
}

} // namespace kiv::uninstall
