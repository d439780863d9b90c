#include "kiv/snapshot/tree_walk.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/record_file.h"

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
// write) leaves no gap that would end the list early.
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
    // index could not be made, or a write failed); later ones are not told again.
    bool add(std::string_view folderPath, int& error) {
        if (!file_.isOpen()) return tell(error_, error);
        // A path longer than a record goes on over several; one that no record can hold (past
        // the code page and holding a NUL) is left out of the index and told.
        const auto record = encodeRecord(folderPath, common::FolderRecordLength);
        if (!record) return tell(ENAMETOOLONG, error);
        if (!file_.writeAt(written_ * common::FolderRecordLength, *record))
            return tell(dosfs::lastError(), error);
        written_ += record->size() / common::FolderRecordLength;
        return true;
    }

    // Puts the new index in the old one's place: the folders this walk went through, also when
    // it was stopped before its end. False, with the reason in error, when it could not (and
    // that was not told yet); the old index then stays as it was.
    bool finish(int& error) {
        if (!file_.isOpen()) return tell(error_, error);
        return file_.commit() || tell(dosfs::lastError(), error);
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
    std::uint64_t written_ = 0;
    bool told_ = false;
};

// The old snapshot goes whatever its attributes, as after clearing them; its name is the one
// the listing gave.
constexpr unsigned OldSnapshot = dosfs::replace::Overwrite | dosfs::replace::AsListed;

// The Save and Delete walks' visit of one folder. A step that fails is skipped: the walk goes on
// with the next folder.
class SnapshotRewrite : public FolderVisitor {
public:
    SnapshotRewrite(dosfs::FileSystem& fs, WalkMode mode, std::string_view pattern,
                    FolderIndex* index, const WalkOptions& options)
        : fs_(fs), mode_(mode), pattern_(pattern),
          everyName_(pattern == "*.*" || pattern == "*" || pattern.empty()), index_(index),
          options_(options) {}

    // The folder visited last.
    const std::string& current() const { return current_; }

    // In the walk's order: the index, and which names the snapshot gets.
    bool visit(FolderRead& read) override {
        current_ = read.path;
        if (int error = 0; index_ != nullptr && !index_->add(read.path, error))
            read.failures.push_back({read.path, WalkStep::WriteIndex, error});
        if (!read.folder.isOpen()) {
            // Not readable (the walk says so): only its old snapshot can still go, by its path.
            const std::string snapshot = read.path + std::string(common::SnapshotName);
            if (mode_ == WalkMode::Delete && options_.onDeleted && fs_.exists(snapshot))
                options_.onDeleted(read.path, std::string(common::SnapshotName));
            if (options_.dryRun) return true;
            fs_.setAttributes(snapshot, dosfs::attr::Normal);
            if (!fs_.deleteFile(snapshot) && dosfs::lastError() != ENOENT && fs_.exists(snapshot))
                read.failures.push_back({read.path, WalkStep::RemoveSnapshot, dosfs::lastError()});
            return true;
        }
        const std::optional<dosfs::Entry>& old = read.snapshot;
        // A folder of that name is neither replaced nor removed.
        if (old && !dosfs::isFile(*old)) return true;
        if (mode_ == WalkMode::Delete && old && options_.onDeleted)
            options_.onDeleted(read.path, old->name);
        // Another spelling of kiv.dat is a file like any other.
        if (mode_ == WalkMode::Save) {
            std::erase_if(read.files, [&](const std::string& name) {
                return (old && name == old->name) ||
                       (!everyName_ && !dosfs::matchesPattern(name, pattern_));
            });
            if (options_.onSaved) options_.onSaved(read.path, read.files);
        }
        return true;
    }

    // The folder's own changes, beside the walk: every visited folder loses its old snapshot;
    // Save writes a new one where there are files besides it.
    void complete(FolderRead& read) const override {
        if (!read.folder.isOpen() || options_.dryRun) return;
        read.folder.removeStaleTemporaries();
        const std::optional<dosfs::Entry>& old = read.snapshot;
        if (old && !dosfs::isFile(*old)) return;
        if (mode_ == WalkMode::Save && !read.files.empty()) {
            // One that cannot be written leaves the old snapshot as it was.
            if (!read.folder.replaceFile(old ? old->name : std::string(common::SnapshotName),
                                         encodeList(read.files, common::SnapshotRecordLength),
                                         dosfs::attr::Hidden | dosfs::attr::System, OldSnapshot))
                read.failures.push_back({read.path, WalkStep::WriteSnapshot, dosfs::lastError()});
            return;
        }
        // One gone meanwhile is as good as removed.
        if (old && !read.folder.deleteFile(old->name, OldSnapshot) && dosfs::lastError() != ENOENT)
            read.failures.push_back({read.path, WalkStep::RemoveSnapshot, dosfs::lastError()});
    }

    bool settleBeforeYield() const override { return options_.settle && options_.settle(); }

private:
    dosfs::FileSystem& fs_;
    WalkMode mode_;
    std::string pattern_;
    bool everyName_; // the pattern matches every name
    FolderIndex* index_;
    const WalkOptions& options_;
    std::string current_;
};

} // namespace

WalkOutcome WalkTree(dosfs::FileSystem& fs, WalkSlot& slot, std::string_view windowsDirectory,
                     std::string_view startFolder, WalkMode mode, std::string_view pattern,
                     const std::function<void()>& yield) {
    WalkOptions options;
    if (yield) {
        options.keepGoing = [&yield](std::string_view) {
            yield();
            return true;
        };
        // What runs in the yield may look at any snapshot written so far.
        options.settle = [] { return true; };
    }
    return WalkTreeWith(fs, slot, windowsDirectory, startFolder, mode, pattern, options);
}

WalkOutcome WalkTreeWith(dosfs::FileSystem& fs, WalkSlot& slot, std::string_view windowsDirectory,
                         std::string_view startFolder, WalkMode mode, std::string_view pattern,
                         const WalkOptions& options) {
    const WalkClaim claim(slot);
    return WalkTreeWith(fs, claim, windowsDirectory, startFolder, mode, pattern, options);
}

WalkOutcome WalkTreeWith(dosfs::FileSystem& fs, const WalkClaim& claim,
                         std::string_view windowsDirectory, std::string_view startFolder,
                         WalkMode mode, std::string_view pattern, const WalkOptions& options) {
    if (!claim.held()) return {WalkEnd::Refused, {}, 0, {}};

    std::optional<FolderIndex> index;
    if (mode == WalkMode::Save && options.writeIndex && !options.dryRun) index.emplace(fs);
    SnapshotRewrite rewrite(fs, mode, pattern, index ? &*index : nullptr, options);
    WalkOutcome outcome = walkFolders(
        fs, windowsDirectory, startFolder, rewrite,
        [&] { return !options.keepGoing || options.keepGoing(rewrite.current()); }, claim.slot());
    // However the walk ended, the index lists the folders it went through.
    if (int error = 0; index && !index->finish(error))
        outcome.failures.push_back({std::string(startFolder), WalkStep::WriteIndex, error});
    return outcome;
}

} // namespace kiv::snapshot
