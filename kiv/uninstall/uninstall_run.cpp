#include "kiv/uninstall/uninstall_run.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace kiv::uninstall {

namespace dosfs = platform::dosfs;

std::vector<Record> recordsOf(const std::vector<std::string>& texts) {
    std::vector<Record> records;
    records.reserve(texts.size());
    for (const auto& text : texts)
        records.push_back(
            {!text.empty() && text.back() == '\\' ? Record::Kind::Folder : Record::Kind::File,
             text});
    return records;
}

std::vector<Record> readRecords(dosfs::FileSystem& fs, std::string_view path) {
    return recordsOf(snapshot::RecordFile::ReadTextList(fs, path, common::UninstallRecordLength,
                                                        common::PreviewBound));
}

bool leavesListed(Outcome outcome) {
    switch (outcome) {
    case Outcome::Removed:
    case Outcome::AlreadyGone:
    case Outcome::Protected:
    case Outcome::NotEmpty:
        return false;
    default:
        return true;
    }
}

std::size_t RunResult::count(Outcome outcome) const {
    return static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(),
                      [outcome](const Step& step) { return step.outcome == outcome; }));
}

bool RunResult::anyLeft() const {
    return std::any_of(steps.begin(), steps.end(),
                       [](const Step& step) { return leavesListed(step.outcome); });
}

ProtectedFolders::ProtectedFolders(const dosfs::FileSystem& fs, std::string_view windowsDirectory,
                                   std::string_view systemDirectory) {
    std::vector<std::string> paths = {std::string(windowsDirectory),
                                      std::string(systemDirectory),
                                      std::string(common::DustBinFolder),
                                      std::string(common::RecentDocumentsFolder),
                                      std::string(windowsDirectory) + "recent\\",
                                      common::uninstallFolder(windowsDirectory)};
    for (const auto& drive : fs.drives())
        paths.push_back(std::string(1, drive.letter) + ":\\");
    for (const auto& path : paths)
        if (const auto id = fs.identity(path)) ids_.push_back(*id);
}

bool ProtectedFolders::contains(const dosfs::FileId& id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

namespace {

using Key = std::pair<std::uint64_t, std::uint64_t>;
Key keyOf(const dosfs::FileId& id) {
    return {id.device, id.inode};
}

constexpr unsigned EveryEntry = dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System;
constexpr std::string_view SnapshotName = common::SnapshotName;

// A named folder as the run met it.
struct FolderState {
    std::string path; // as its first record names it
    dosfs::FileId id;
    bool isProtected = false;
    std::size_t depth = 0;
    std::set<std::string> gone;                // host names of files removed (dry: would be)
    std::map<std::string, std::size_t> stepOf; // the step of each, by stepKey
};

// The folder of the file records that follow a folder record.
struct Current {
    enum class State { None, Refused, Missing, Open } state = State::None;
    Outcome refusal = Outcome::Removed;
    int refusalError = 0; // with Failed
    std::string path;
    std::size_t index = 0; // into the folders, when Open
    dosfs::Folder folder;
    std::vector<dosfs::Entry> entries;
    std::map<std::string, std::vector<std::size_t>> byName; // lower-cased name -> entries
};

class Run {
public:
    Run(dosfs::FileSystem& fs, Mode mode, const ProtectedFolders& protectedFolders, bool dryRun)
        : fs_(fs), mode_(mode), protected_(protectedFolders), dry_(dryRun) {}

    RunResult run(const std::vector<Record>& records) {
        for (const auto& record : records) {
            if (record.kind == Record::Kind::Folder)
                folderRecord(record.text);
            else
                fileRecord(record.text);
        }
        current_ = {};
        if (mode_ != Mode::FilesOnly) removeFolders();
        return std::move(result_);
    }

private:
    std::size_t add(Step step) {
        result_.steps.push_back(std::move(step));
        return result_.steps.size() - 1;
    }
    void folderStep(const std::string& path, Outcome outcome, int error = 0) {
        add({Step::Kind::Folder, path, true, outcome, error});
    }
    bool hasFolderSteps() const { return mode_ != Mode::FilesOnly; }
    // How a removed file is found again by a later record: by the name comparison, or in the
    // tracked install's mode by its exact spelling (its records may name case twins).
    std::string stepKey(const std::string& name) const {
        return mode_ == Mode::Prune ? name : platform::text::toLower(name);
    }

    void refuse(const std::string& path, Outcome outcome) {
        // Every mode tells a folder record it will not follow: its file records go with it.
        folderStep(path, outcome);
        current_.state = Current::State::Refused;
        current_.refusal = outcome;
    }

    void folderRecord(const std::string& path) {
        current_ = {};
        current_.path = path;
        if (!dosfs::isDriveFolderPath(path)) return refuse(path, Outcome::NotDrivePath);
        if (fs_.isAmbiguous(path)) return refuse(path, Outcome::Ambiguous);
        dosfs::Folder folder = fs_.openFolder(path);
        if (!folder.isOpen()) {
            const auto attributes = fs_.attributes(path);
            if (!attributes) {
                current_.state = Current::State::Missing;
                if (hasFolderSteps()) folderStep(path, Outcome::AlreadyGone);
                return;
            }
            const int error = (*attributes & dosfs::attr::Directory) != 0 ? EACCES : ENOTDIR;
            folderStep(path, Outcome::Failed, error);
            current_.state = Current::State::Refused;
            current_.refusal = Outcome::Failed;
            current_.refusalError = error;
            return;
        }
        if (!folder.onDrive()) return refuse(path, Outcome::OffDrives);
        const auto id = folder.identity();
        if (!id) return refuse(path, Outcome::OffDrives);

        current_.state = Current::State::Open;
        current_.folder = std::move(folder);
        current_.entries = current_.folder.list("*.*", EveryEntry);
        for (std::size_t i = 0; i < current_.entries.size(); ++i)
            current_.byName[platform::text::toLower(current_.entries[i].name)].push_back(i);
        const auto known = byId_.find(keyOf(*id));
        if (known != byId_.end()) { // the same folder again, under another spelling perhaps
            current_.index = known->second;
            return;
        }
        FolderState state;
        state.path = path;
        state.id = *id;
        state.isProtected = protected_.contains(*id);
        state.depth = static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
        folders_.push_back(std::move(state));
        current_.index = folders_.size() - 1;
        byId_.emplace(keyOf(*id), current_.index);

        if (mode_ != Mode::FoldersAndFiles || folders_[current_.index].isProtected) return;
        // Every file directly in it, named or not, whatever its attributes.
        for (const auto& entry : current_.entries) {
            if (entry.name == "." || entry.name == ".." || !dosfs::isFile(entry)) continue;
            if (!dosfs::isOneName(entry.name)) {
                add({Step::Kind::File, path + entry.name, false, Outcome::NotOneName});
                continue;
            }
            deleteEntry(entry, entry.name, true, false);
        }
    }

    void fileRecord(const std::string& name) {
        const std::string path = current_.path + name;
        switch (current_.state) {
        case Current::State::None:
            // Joined to no folder, the name would address a file of the working directory.
            add({Step::Kind::File, name, true, Outcome::NoFolder});
            return;
        case Current::State::Refused:
            add({Step::Kind::File, path, true, current_.refusal, current_.refusalError});
            return;
        case Current::State::Missing:
            add({Step::Kind::File, path, true, Outcome::AlreadyGone});
            return;
        case Current::State::Open:
            break;
        }
        if (!dosfs::isOneName(name)) {
            add({Step::Kind::File, path, true, Outcome::NotOneName});
            return;
        }
        const std::string lower = platform::text::toLower(name);
        FolderState& state = folders_[current_.index];
        // Removed by this run already (with its folder's files, or under another spelling of
        // its folder): that step was this one's.
        if (const auto done = state.stepOf.find(stepKey(name)); done != state.stepOf.end()) {
            result_.steps[done->second].listed = true;
            return;
        }
        const auto found = current_.byName.find(lower);
        if (found == current_.byName.end()) {
            add({Step::Kind::File, path, true, Outcome::AlreadyGone});
            return;
        }
        std::size_t chosen = found->second.front();
        if (mode_ == Mode::Prune) {
            // A tracked install's records spell each name exactly as the host does: only the
            // entry of exactly that spelling is meant, never a namesake of the user's.
            const auto exact =
                std::find_if(found->second.begin(), found->second.end(),
                             [&](std::size_t i) { return current_.entries[i].name == name; });
            if (exact == found->second.end()) {
                add({Step::Kind::File, path, true, Outcome::AlreadyGone});
                return;
            }
            chosen = *exact;
        } else if (found->second.size() > 1) {
            add({Step::Kind::File, path, true, Outcome::Ambiguous});
            return;
        }
        const dosfs::Entry& entry = current_.entries[chosen];
        if (!dosfs::isFile(entry)) {
            add({Step::Kind::File, path, true, Outcome::Failed, EISDIR});
            return;
        }
        const bool clear = mode_ == Mode::FoldersAndFiles && !state.isProtected;
        if (!clear && (entry.attributes & dosfs::attr::ReadOnly) != 0) {
            add({Step::Kind::File, path, true, Outcome::ReadOnly});
            return;
        }
        deleteEntry(entry, name, clear, true);
    }

    // Deletes a listed entry of the current folder, through that folder; shown as the folder
    // record followed by name.
    void deleteEntry(const dosfs::Entry& entry, const std::string& name, bool clearAttributes,
                     bool listed) {
        FolderState& state = folders_[current_.index];
        Step step{Step::Kind::File, current_.path + name, listed, Outcome::Removed};
        if (!dry_ &&
            !current_.folder.deleteFile(entry.name, dosfs::replace::AsListed |
                                                        (clearAttributes ? dosfs::replace::Overwrite
                                                                         : dosfs::replace::Keep))) {
            const int error = dosfs::lastError();
            step.outcome = error == ENOENT ? Outcome::AlreadyGone : Outcome::Failed;
            step.error = error == ENOENT ? 0 : error;
        }
        const std::size_t index = add(std::move(step));
        if (result_.steps[index].outcome == Outcome::Removed) {
            state.gone.insert(entry.name);
            state.stepOf[stepKey(entry.name)] = index;
        }
    }

    // What is left in a named folder that the run did not remove; the entries' names.
    std::vector<dosfs::Entry> leftIn(const FolderState& state) const {
        std::vector<dosfs::Entry> left;
        for (auto& entry : fs_.listFolder(state.path, "*.*", EveryEntry)) {
            if (entry.name == "." || entry.name == "..") continue;
            if (dosfs::isFile(entry) ? state.gone.contains(entry.name)
                                     : removedFolder(state.path + entry.name + "\\"))
                continue;
            left.push_back(std::move(entry));
        }
        return left;
    }
    bool removedFolder(const std::string& path) const {
        // A link to a folder is removed as a link, never as its folder.
        const auto attributes = fs_.attributes(path);
        if (!attributes || (*attributes & dosfs::attr::Link) != 0) return false;
        const auto id = fs_.identity(path);
        return id && removed_.contains(keyOf(*id));
    }

    // Every named folder once, deepest first, after every file.
    void removeFolders() {
        std::vector<std::size_t> order(folders_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return folders_[a].depth > folders_[b].depth;
        });
        for (const std::size_t index : order)
            removeFolder(folders_[index]);
    }

    static bool holdsOnlySnapshot(const std::vector<dosfs::Entry>& left) {
        return left.size() == 1 && left[0].name == SnapshotName && dosfs::isFile(left[0]) &&
               (left[0].attributes & dosfs::attr::Link) == 0;
    }
    // The snapshot of a named folder, listed as name, removed as a step of its own; whether it
    // went (or would go, in a dry run).
    bool removeSnapshot(const FolderState& state, const std::string& name) {
        Step step{Step::Kind::File, state.path + name, false, Outcome::Removed};
        if (!dry_) {
            dosfs::Folder folder = fs_.openFolder(state.path);
            if (folder.identity() != state.id ||
                !folder.deleteFile(SnapshotName,
                                   dosfs::replace::AsListed | dosfs::replace::Overwrite)) {
                step.outcome = Outcome::Failed;
                step.error = folder.identity() != state.id ? ESTALE : dosfs::lastError();
            }
        }
        const bool gone = step.outcome == Outcome::Removed;
        add(std::move(step));
        return gone;
    }

    void removeFolder(FolderState& state) {
        if (state.isProtected) return folderStep(state.path, Outcome::Protected);
        // The path must still name the folder judged: a link swapped in meanwhile is not it.
        const auto now = fs_.identity(state.path);
        if (!now) return folderStep(state.path, Outcome::AlreadyGone);
        if (*now != state.id) return folderStep(state.path, Outcome::Failed, ESTALE);
        // A link is no folder of its own: what it leads to is named by its own path, if at all.
        if (const auto attributes = fs_.attributes(state.path);
            attributes && (*attributes & dosfs::attr::Link) != 0)
            return folderStep(state.path, Outcome::Failed, ENOTDIR);
        std::vector<dosfs::Entry> left = leftIn(state);
        // A folder that holds nothing but Kiv's own snapshot is empty to the one who pruned it.
        if (mode_ == Mode::Prune && holdsOnlySnapshot(left) && removeSnapshot(state, left[0].name))
            left.clear();
        if (!left.empty()) return folderStep(state.path, Outcome::NotEmpty);
        if (!dry_ && !fs_.removeFolder(state.path)) {
            const int error = dosfs::lastError();
            if (error == ENOTEMPTY || error == EEXIST)
                return folderStep(state.path, Outcome::NotEmpty);
            if (error == ENOENT) return folderStep(state.path, Outcome::AlreadyGone);
            return folderStep(state.path, Outcome::Failed, error);
        }
        removed_.insert(keyOf(state.id));
        folderStep(state.path, Outcome::Removed);
    }

    dosfs::FileSystem& fs_;
    Mode mode_;
    const ProtectedFolders& protected_;
    bool dry_;
    RunResult result_;
    Current current_;
    std::vector<FolderState> folders_;
    std::map<Key, std::size_t> byId_;
    std::set<Key> removed_;
};

} // namespace

RunResult runUninstall(dosfs::FileSystem& fs, const std::vector<Record>& records, Mode mode,
                       const ProtectedFolders& protectedFolders, bool dryRun) {
    return Run(fs, mode, protectedFolders, dryRun).run(records);
}

} // namespace kiv::uninstall
