#include "kiv/uninstall/uninstall_file.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/untouchable_list.h"
#include "platform/text/cp1252.h"

namespace kiv::uninstall {

namespace dosfs = platform::dosfs;

namespace {
bool isFolderText(std::string_view text) {
    return !text.empty() && text.back() == '\\';
}
} // namespace

bool isUninstallFileName(std::string_view name) {
    if (!dosfs::isOneName(name)) return false;
    // A file of Kiv's own would be taken for it (the next Save walk replaces a kiv.dat).
    for (const std::string_view own :
         {common::SnapshotName, common::folderIndexName(), snapshot::UntouchableFileName})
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

} // namespace kiv::uninstall
