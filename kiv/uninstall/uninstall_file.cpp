#include "kiv/uninstall/uninstall_file.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/folder_read.h"
#include "kiv/snapshot/record_file.h"
#include "platform/text/cp1252.h"

#include <functional>
#include <set>

namespace kiv::uninstall {

namespace dosfs = platform::dosfs;

namespace {
constexpr char Tab = '\t';

bool isFolderText(std::string_view text) {
    return !text.empty() && text.back() == '\\';
}
} // namespace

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
    // A file of Kiv's own would be taken for it (the next Save walk replaces a kiv.dat).
    for (const std::string_view own :
         {common::SnapshotName, common::folderIndexName(), common::UntouchableFileName})
        if (platform::text::sameName(name, own)) return false;
    if (dosfs::isTemporaryName(name)) return false;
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
        const bool fits = snapshot::encodeRecord(record, common::UninstallRecordLength).has_value();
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
    const std::string folder = common::uninstallFolder(windowsDirectory);
    // Fails when the folder exists already, its usual case.
    fs.makeFolder(folder.substr(0, folder.size() - 1));
    // Replaced whole: a shorter list keeps nothing of an older one, and a failure keeps the old.
    return fs.replaceFile(folder + std::string(name),
                          snapshot::encodeList(kept, common::UninstallRecordLength),
                          dosfs::attr::Normal);
}

std::vector<std::string> previewLines(dosfs::FileSystem& fs, std::string_view path) {
    auto lines = snapshot::RecordFile::ReadTextList(fs, path, common::UninstallRecordLength,
                                                    common::PreviewBound);
    for (auto& line : lines)
        if (!isFolderText(line)) line.insert(line.begin(), Tab);
    return lines;
}

namespace {
// The uninstall run's steps, whoever carries them out: the files of a folder line ("folders and
// files" only), then that folder itself, and each file line's file.
struct RunSteps {
    std::function<void(const std::string& path)> folderFile;
    std::function<void(const std::string& folder)> folder;
    std::function<void(const std::string& path)> namedFile;
};

// Goes through the preview's lines as the run does, handing each step to steps.
void runLines(const dosfs::FileSystem& fs, const std::vector<std::string>& lines, Mode mode,
              const RunSteps& steps) {
    std::string folder;
    for (const auto& line : lines) {
        if (isFolderText(line)) {
            // A folder it cannot be sure of takes its file lines with it: none of them is joined
            // to the folder above.
            folder.clear();
            if (!dosfs::isDriveFolderPath(line) || fs.isAmbiguous(line)) continue;
            if (mode == Mode::FoldersAndFiles) {
                for (const auto& name : snapshot::filesIn(fs, line))
                    if (dosfs::isOneName(name)) steps.folderFile(line + name);
                steps.folder(line);
            }
            folder = line;
            continue;
        }
        // Joined to no folder, the name would address a file of the working directory.
        if (folder.empty() || line.empty()) continue;
        const std::string_view name = std::string_view(line).substr(1);
        if (!dosfs::isOneName(name)) continue;
        const std::string path = folder + std::string(name);
        if (!fs.isAmbiguous(path)) steps.namedFile(path);
    }
}
} // namespace

void uninstall(dosfs::FileSystem& fs, const std::vector<std::string>& lines, Mode mode) {
    // Every failing step is skipped.
    runLines(fs, lines, mode,
             {[&fs](const std::string& path) {
                  fs.setAttributes(path, dosfs::attr::Normal);
                  fs.deleteFile(path);
              },
              // Only when nothing is left in it.
              [&fs](const std::string& folder) { fs.removeFolder(folder); },
              [&fs](const std::string& path) { fs.deleteFile(path); }});
}

std::vector<std::string> plannedRemovals(const dosfs::FileSystem& fs,
                                         const std::vector<std::string>& lines, Mode mode) {
    std::vector<std::string> planned;
    std::set<std::string> gone; // lower-cased DOS paths of what the run removes
    const auto key = [](const std::string& path) { return platform::text::toLower(path); };
    const auto removeFile = [&](const std::string& path, bool readOnlyStays) {
        const auto attributes = fs.attributes(path);
        if (!attributes || (*attributes & dosfs::attr::Directory) != 0) return;
        if (readOnlyStays && (*attributes & dosfs::attr::ReadOnly) != 0) return;
        if (gone.insert(key(path)).second) planned.push_back(path);
    };
    const auto removeFolder = [&](const std::string& folder) {
        if (!fs.attributes(folder) || gone.contains(key(folder))) return;
        for (const auto& entry : fs.listFolder(
                 folder, "*.*", dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System))
            if (entry.name != "." && entry.name != ".." &&
                !gone.contains(key(folder + entry.name)) &&
                !gone.contains(key(folder + entry.name + "\\")))
                return; // something is left in it
        gone.insert(key(folder));
        planned.push_back(folder);
    };
    runLines(fs, lines, mode,
             {[&](const std::string& path) { removeFile(path, false); }, removeFolder,
              [&](const std::string& path) { removeFile(path, true); }});
    return planned;
}

} // namespace kiv::uninstall
