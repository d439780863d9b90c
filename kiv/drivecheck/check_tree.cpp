#include "kiv/drivecheck/check_tree.h"

#include "kiv/drivecheck/folder_reader.h"
#include "kiv/snapshot/pending_names.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/walk_order.h"
#include "platform/text/cp1252.h"

namespace kiv::drivecheck {

namespace text = platform::text;

namespace {
// Every spelling of kiv.dat is left out of the files, and the new names are shown lower-cased.
FolderResult compareWithSnapshot(std::string folder, std::vector<std::string> files,
                                 std::vector<std::string> stored) {
    auto changes = snapshot::compareWithSnapshot(std::move(files), std::move(stored),
                                                 snapshot::SnapshotSpelling::AnySpelling);
    for (auto& name : changes.added)
        name = text::toLower(name);
    return {std::move(folder), std::move(changes.added), std::move(changes.removed)};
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
