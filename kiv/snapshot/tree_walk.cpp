#include "kiv/snapshot/tree_walk.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/pending_names.h"
#include "kiv/snapshot/record_file.h"
#include "platform/text/cp1252.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;

namespace {
// The saved-folders index, written as the walk goes into a new file beside the old one, which
// takes the old one's place when the walk ends: until then (and for good when the program is
// killed meanwhile) the old index stays whole, and nothing is ever written through a link at
// its name. Only records that were written are counted, so a path that does not fit (or a failed
// write) leaves no gap that would end the list early. The records are appended, which writes
// them in large blocks rather than with one request per folder on the walk's thread.
class FolderIndex {
public:
    explicit FolderIndex(dosfs::FileSystem& fs)
        // Not made (a read-only index, a folder of that name), the index takes no records and
        // the old one stays whole: the walk saves the folders all the same. The name is taken
        // from the start, so the listing of c:\ has it whether or not there was an index before.
        : file_(fs.newFile(common::FolderIndexPath, /*holdName=*/true)),
          error_(file_.isOpen() ? 0 : dosfs::lastError()) {}
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    // False, with the reason in error, for the first folder that could not be listed (the
    // index could not be made, or a write failed); later ones are not told again. A block of
    // records that cannot be written is told at the folder whose record filled it.
    bool add(std::string_view folderPath, int& error) {
        if (!file_.isOpen()) return tell(error_, error);
        // A path longer than a record goes on over several; one that no record can hold (past
        // the code page and holding a NUL) is left out of the index and told.
        const auto record = encodeRecord(folderPath, common::FolderRecordLength);
        if (!record) return tell(ENAMETOOLONG, error);
        return file_.append(*record) || tell(dosfs::lastError(), error);
    }

    // Puts the new index in the old one's place: the folders this walk went through, also when
    // it was stopped before its end. False, with the reason in error, when it could not (and
    // that was not told yet); the old index then stays as it was.
    bool finish(int& error) {
        if (!file_.isOpen()) return tell(error_, error);
        // The records gathered last that cannot be written are left out, as any failed record.
        const bool flushed = file_.flush() || tell(dosfs::lastError(), error);
        const bool committed = file_.commit() || tell(dosfs::lastError(), error);
        return flushed && committed;
    }

private:
    bool tell(int why, int& error) {
        if (told_) return true;
        told_ = true;
        error = why;
        return false;
    }

    dosfs::NewFile file_;
    int error_; // why it could not be made
    bool told_ = false;
};

// The old snapshot goes whatever its attributes, as after clearing them; its name is the one
// the listing gave.
constexpr unsigned OldSnapshot = dosfs::replace::Overwrite | dosfs::replace::AsListed;
// How much of a snapshot is encoded before it is written: a block that stays in the cache.
constexpr std::size_t SnapshotPart = std::size_t{256} * 1024;

// The Save and Delete walks' visit of one folder. A step that fails is skipped: the walk goes on
// with the next folder.
class SnapshotRewrite : public FolderVisitor {
public:
    SnapshotRewrite(dosfs::FileSystem& fs, const WalkRequest& request, FolderIndex* index,
                    WalkSink& sink)
        : fs_(fs), mode_(request.mode), pattern_(request.pattern),
          everyName_(pattern_ == "*.*" || pattern_ == "*" || pattern_.empty()),
          dryRun_(request.dryRun), index_(index), sink_(sink) {}

    // In the walk's order: the index, and which names the snapshot gets.
    bool visit(FolderRead& read) override {
        if (int error = 0; index_ != nullptr && !index_->add(read.path, error))
            read.failures.push_back({read.path, WalkStep::WriteIndex, error});
        FolderReport report{.folder = read.path};
        if (!read.folder.isOpen()) {
            // No folder stands under that name now (a link or a file was put there since its
            // parent was listed): a snapshot its path reaches is another folder's.
            if (read.error == ENOTDIR || read.error == ELOOP) return tell(report, read);
            // Not readable (the walk says so): only its old snapshot can still go, by its path.
            std::string snapshot = read.path + std::string(common::SnapshotName);
            const bool there = mode_ == WalkMode::Delete && fs_.exists(snapshot);
            if (!dryRun_) {
                fs_.setAttributes(snapshot, dosfs::attr::Normal);
                if (!fs_.deleteFile(snapshot) && dosfs::lastError() != ENOENT &&
                    fs_.exists(snapshot))
                    read.failures.push_back(
                        {read.path, WalkStep::RemoveSnapshot, dosfs::lastError()});
            }
            if (there) report.removedSnapshot = common::SnapshotName;
            return tell(report, read);
        }
        const std::optional<dosfs::Entry>& old = read.snapshot;
        // A folder of that name is neither replaced nor removed.
        if (old && !dosfs::isFile(*old)) return tell(report, read);
        if (mode_ == WalkMode::Delete && old) report.removedSnapshot = old->name;
        // Another spelling of kiv.dat is a file like any other.
        if (mode_ == WalkMode::Save) {
            std::erase_if(read.files, [&](const std::string& name) {
                return (old && name == old->name) ||
                       (!everyName_ && !dosfs::matchesPattern(name, pattern_));
            });
            report.saved = read.files;
        }
        return tell(report, read);
    }

    // The folder's own changes, beside the walk: every visited folder loses its old snapshot;
    // Save writes a new one where there are files besides it.
    void complete(FolderRead& read) const override {
        if (!read.folder.isOpen() || dryRun_) return;
        read.folder.removeStaleTemporaries();
        const std::optional<dosfs::Entry>& old = read.snapshot;
        if (old && !dosfs::isFile(*old)) return;
        if (mode_ == WalkMode::Save && !read.files.empty()) {
            // Encoded as it is written, a part at a time: a folder of many files is never held
            // twice over. One that cannot be written leaves the old snapshot as it was.
            std::size_t next = 0;
            const auto part = [&](std::string& bytes) {
                return encodeListPart(read.files, next, common::SnapshotRecordLength, bytes,
                                      SnapshotPart);
            };
            if (!read.folder.replaceFile(old ? old->name : std::string(common::SnapshotName), part,
                                         dosfs::attr::Hidden | dosfs::attr::System, OldSnapshot))
                read.failures.push_back({read.path, WalkStep::WriteSnapshot, dosfs::lastError()});
            return;
        }
        // One gone meanwhile is as good as removed.
        if (old && !read.folder.deleteFile(old->name, OldSnapshot) && dosfs::lastError() != ENOENT)
            read.failures.push_back({read.path, WalkStep::RemoveSnapshot, dosfs::lastError()});
    }

    bool settleBeforeYield() const override { return sink_.settleBetween(); }

private:
    // The report, with the steps failed so far, the visit's last step.
    bool tell(FolderReport& report, const FolderRead& read) {
        report.failures = read.failures;
        return sink_.folder(report);
    }

    dosfs::FileSystem& fs_;
    WalkMode mode_;
    std::string pattern_;
    bool everyName_; // the pattern matches every name
    bool dryRun_;
    FolderIndex* index_;
    WalkSink& sink_;
};

// The drive check's visit of one folder: its files compared with its snapshot. Every spelling of
// kiv.dat is left out of the files, and the new names are shown lower-cased.
class SnapshotCheck : public FolderVisitor {
public:
    SnapshotCheck(dosfs::FileSystem& fs, WalkSink& sink) : fs_(fs), sink_(sink) {}

    bool readsSnapshot() const override { return true; }

    // Where the read holds the snapshot's bytes, or shows there is none, the comparison needs
    // nothing else, so it is done beside the walk; the empty kiv.dat a folder without one is left
    // holding is made after the visit.
    void prepare(FolderRead& read) const override {
        const bool missing = snapshotMissing(read);
        if (!missing && !snapshotNamesHeld(read)) return;
        SnapshotComparison comparison(std::move(read.files), SnapshotSpelling::AnySpelling);
        if (!missing) eachSnapshotNameRead(read, takeInto(comparison));
        read.prepared = Prepared{lowered(std::move(comparison).finish()), missing};
    }

    bool visit(FolderRead& read) override {
        NameChanges changes;
        if (auto* prepared = std::any_cast<Prepared>(&read.prepared)) {
            changes = std::move(prepared->changes);
        } else {
            // One that could not be read whole reads as the record file reads it.
            if (read.snapshotError != 0)
                read.failures.push_back({read.path, WalkStep::ReadSnapshot, read.snapshotError});
            SnapshotComparison comparison(std::move(read.files), SnapshotSpelling::AnySpelling);
            eachSnapshotName(fs_, read, takeInto(comparison));
            changes = lowered(std::move(comparison).finish());
        }
        FolderReport report{.folder = read.path,
                            .newFiles = std::move(changes.added),
                            .deletedFiles = std::move(changes.removed),
                            .failures = read.failures};
        return sink_.folder(report);
    }

    void complete(FolderRead& read) const override {
        if (auto* prepared = std::any_cast<Prepared>(&read.prepared);
            prepared && prepared->create && !createMissingSnapshot(read))
            read.failures.push_back({read.path, WalkStep::CreateSnapshot, dosfs::lastError()});
    }

    bool settleBeforeYield() const override { return sink_.settleBetween(); }

private:
    struct Prepared {
        NameChanges changes;
        bool create; // the folder has no kiv.dat: an empty one is made
    };

    static TextSink takeInto(SnapshotComparison& comparison) {
        return [&comparison](std::string_view record) { comparison.take(record); };
    }

    static NameChanges lowered(NameChanges changes) {
        for (auto& name : changes.added)
            name = platform::text::toLower(name);
        return changes;
    }

    dosfs::FileSystem& fs_;
    WalkSink& sink_;
};

} // namespace

WalkOutcome WalkTree(dosfs::FileSystem& fs, const WalkClaim& claim, const WalkRequest& request,
                     WalkSink& sink) {
    if (!claim.held()) return {WalkEnd::Refused, {}, 0, {}};
    // The folder visited last, for what runs between two folders.
    std::string last = request.root;
    const auto between = [&] { return sink.between(last); };
    // Every visit tells its folder through the sink, which is told last here.
    struct Visited : WalkSink {
        WalkSink& sink;
        std::string& last;
        Visited(WalkSink& to, std::string& folder) : sink(to), last(folder) {}
        bool folder(FolderReport& report) override {
            last = report.folder;
            return sink.folder(report);
        }
        bool settleBetween() const override { return sink.settleBetween(); }
    } visited{sink, last};

    if (request.mode == WalkMode::Check) {
        SnapshotCheck check(fs, visited);
        return walkFolders(fs, request.windowsDirectory, request.root, check, between, claim.slot(),
                           request.threads);
    }
    std::optional<FolderIndex> index;
    if (request.mode == WalkMode::Save && request.writeIndex && !request.dryRun) index.emplace(fs);
    SnapshotRewrite rewrite(fs, request, index ? &*index : nullptr, visited);
    WalkOutcome outcome = walkFolders(fs, request.windowsDirectory, request.root, rewrite, between,
                                      claim.slot(), request.threads);
    // However the walk ended, the index lists the folders it went through.
    if (int error = 0; index && !index->finish(error))
        outcome.failures.push_back({request.root, WalkStep::WriteIndex, error});
    return outcome;
}

} // namespace kiv::snapshot
