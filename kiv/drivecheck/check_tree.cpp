#include "kiv/drivecheck/check_tree.h"

#include "common/kiv_files.h"
#include "kiv/drivecheck/folder_reader.h"
#include "kiv/snapshot/pending_names.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/walk_order.h"
#include "platform/text/cp1252.h"

namespace kiv::drivecheck {

namespace text = platform::text;

namespace {
// The current names are compared under the name comparison, any spelling of kiv.dat left out of
// them, and only the new ones lower-cased (those no record took); a stored name is left out of
// the deleted ones only when it is exactly "kiv.dat".
FolderResult compareWithSnapshot(std::string folder, std::vector<std::string> files,
                                 std::vector<std::string> stored) {
    std::erase_if(
        files, [](const std::string& name) { return text::sameName(name, common::SnapshotName); });
    snapshot::PendingNames pending(std::move(files));
    FolderResult result{std::move(folder), {}, {}};
    for (auto& name : stored)
        if (!pending.take(name) && name != common::SnapshotName)
            result.deletedFiles.push_back(std::move(name));
    result.newFiles = std::move(pending).remaining();
    for (auto& name : result.newFiles)
        name = text::toLower(name);
    return result;
}
} // namespace

CheckOutcome CheckTree(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                       std::string_view windowsDirectory, std::string_view root,
                       const std::function<bool(FolderResult&)>& onFolder,
                       const std::function<bool()>& yield) {
    const snapshot::WalkClaim claim(slot);
    if (!claim.held()) return CheckOutcome::Refused;

    FolderReader reader(fs, std::string(windowsDirectory));
    snapshot::PendingFolders pending;
    std::string folder(root);
    platform::dosfs::Folder open = fs.openFolder(folder);
    do {
        // An untouchable folder is not listed, so nothing below it is ever checked either.
        if (!reader.isUntouchable(folder)) {
            FolderListing listing = reader.list(open);
            auto stored = reader.readSnapshot(folder, open, listing);
            FolderResult result =
                compareWithSnapshot(folder, std::move(listing.files), std::move(stored));
            pending.add(folder, std::move(open), std::move(listing.subfolders));
            if (onFolder && !onFolder(result)) return CheckOutcome::Stopped;
        }
        if (yield && !yield()) return CheckOutcome::Stopped;
    } while (pending.next(folder, open));
    return CheckOutcome::Done;
}

std::string checkWindowCaption(std::string_view driveText) {
    return "Check movements in drive " + std::string(driveText.substr(0, 2));
}

std::string progressCaption(std::string_view folder) {
    return "Checking " + text::toLower(folder) + " ...";
}

std::string folderLine(std::string_view folder) {
    return text::toLower(folder);
}

std::string fileLine(std::string_view name) {
    std::string line;
    line.reserve(name.size() + 1);
    line += '\t';
    line += name;
    return line;
}

} // namespace kiv::drivecheck
