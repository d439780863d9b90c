#include "kiv/drivecheck/check_tree.h"

#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/pending_names.h"
#include "platform/text/cp1252.h"

namespace kiv::drivecheck {

namespace text = platform::text;

namespace {
// The drive check's visit of one folder: its files compared with its snapshot. Every spelling of
// kiv.dat is left out of the files, and the new names are shown lower-cased.
class SnapshotCheck : public snapshot::FolderVisitor {
public:
    SnapshotCheck(platform::dosfs::FileSystem& fs,
                  const std::function<bool(FolderResult&)>& onFolder)
        : fs_(fs), onFolder_(onFolder) {}

    bool readsSnapshot() const override { return true; }

    // Where the read holds the snapshot's bytes, or shows there is none, the comparison needs
    // nothing else, so it is done beside the walk; the empty kiv.dat a folder without one is left
    // holding is made after the visit.
    void prepare(snapshot::FolderRead& read) const override {
        if (auto stored = snapshot::snapshotNamesRead(read))
            read.prepared = Prepared{compare(std::move(read.files), std::move(*stored)), false};
        else if (snapshot::snapshotMissing(read))
            read.prepared = Prepared{compare(std::move(read.files), {}), true};
    }

    bool visit(snapshot::FolderRead& read) override {
        snapshot::NameChanges changes;
        if (auto* prepared = std::any_cast<Prepared>(&read.prepared)) {
            changes = std::move(prepared->changes);
        } else {
            // One that could not be read whole reads as the record file reads it.
            if (read.snapshotError != 0)
                read.failures.push_back(
                    {read.path, snapshot::WalkStep::ReadSnapshot, read.snapshotError});
            changes = compare(std::move(read.files), snapshot::snapshotNames(fs_, read));
        }
        FolderResult result{read.path, std::move(changes.added), std::move(changes.removed)};
        return !onFolder_ || onFolder_(result);
    }

    void complete(snapshot::FolderRead& read) const override {
        if (auto* prepared = std::any_cast<Prepared>(&read.prepared);
            prepared && prepared->create && !snapshot::createMissingSnapshot(read))
            read.failures.push_back(
                {read.path, snapshot::WalkStep::CreateSnapshot, platform::dosfs::lastError()});
    }

private:
    struct Prepared {
        snapshot::NameChanges changes;
        bool create; // the folder has no kiv.dat: an empty one is made
    };

    static snapshot::NameChanges compare(std::vector<std::string> files,
                                         std::vector<std::string> stored) {
        auto changes = snapshot::compareWithSnapshot(std::move(files), std::move(stored),
                                                     snapshot::SnapshotSpelling::AnySpelling);
        for (auto& name : changes.added)
            name = text::toLower(name);
        return changes;
    }

    platform::dosfs::FileSystem& fs_;
    const std::function<bool(FolderResult&)>& onFolder_;
};
} // namespace

snapshot::WalkOutcome CheckTree(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot,
                                std::string_view windowsDirectory, std::string_view root,
                                const std::function<bool(FolderResult&)>& onFolder,
                                const std::function<bool()>& yield) {
    const snapshot::WalkClaim claim(slot);
    return CheckTree(fs, claim, windowsDirectory, root, onFolder, yield);
}

snapshot::WalkOutcome CheckTree(platform::dosfs::FileSystem& fs, const snapshot::WalkClaim& claim,
                                std::string_view windowsDirectory, std::string_view root,
                                const std::function<bool(FolderResult&)>& onFolder,
                                const std::function<bool()>& yield) {
    if (!claim.held()) return {snapshot::WalkEnd::Refused, {}, 0, {}};
    SnapshotCheck check(fs, onFolder);
    return snapshot::walkFolders(fs, windowsDirectory, root, check, yield, claim.slot());
}

} // namespace kiv::drivecheck
