#include "kiv/snapshot/tree_listing.h"

#include "platform/text/cp1252.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;

namespace {

std::string reason(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("cannot be read");
}

// What a read made of its folder, on the thread that read it.
struct Listed {
    std::vector<HostEntry> entries;
    bool listed = false;
    std::string failure;
    std::vector<ListedFolder> notEntered; // subfolders whose names no path can hold
};

class ListingVisitor final : public FolderVisitor {
public:
    explicit ListingVisitor(TreeListing& out) : out_(out) {}

    bool readsListing() const override { return false; }
    bool leavesUntouchable() const override { return false; }

    void prepare(FolderRead& read) const override {
        Listed listed;
        const auto expected = expectedIdentity(read.path);
        if (!read.folder.isOpen()) {
            listed.failure = reason(read.error);
        } else if (expected && read.folder.identity() != expected) {
            // Its parent listed another folder, or a link now stands there: not entered.
            listed.failure = "changed while it was listed";
        } else if (auto entries = read.folder.hostEntries()) {
            listed.listed = true;
            read.listed = true;
            listed.entries = std::move(*entries);
            for (const auto& entry : listed.entries) {
                if (entry.kind != HostEntry::Kind::Folder) continue;
                std::string path = read.path + entry.name + '\\';
                if (!dosfs::isOneName(entry.name)) {
                    listed.notEntered.push_back(
                        {std::move(path), {}, false, "its name cannot be part of a path"});
                    continue;
                }
                read.subfolders.push_back(entry.name);
                expect(std::move(path), entry.id);
            }
        } else {
            listed.failure = reason(dosfs::lastError());
        }
        read.prepared = std::move(listed);
    }

    bool visit(FolderRead& read) override {
        auto* listed = std::any_cast<Listed>(&read.prepared);
        if (listed == nullptr) return false;
        out_.folders.push_back(
            {read.path, std::move(listed->entries), listed->listed, std::move(listed->failure)});
        for (auto& folder : listed->notEntered)
            out_.folders.push_back(std::move(folder));
        return true;
    }

private:
    // The identity a folder's parent listed it with, taken once by the folder's own read.
    std::optional<dosfs::FileId> expectedIdentity(const std::string& path) const {
        const std::lock_guard lock(mutex_);
        const auto found = expected_.find(path);
        if (found == expected_.end()) return std::nullopt;
        const dosfs::FileId id = found->second;
        expected_.erase(found);
        return id;
    }
    void expect(std::string path, dosfs::FileId id) const {
        const std::lock_guard lock(mutex_);
        expected_.insert_or_assign(std::move(path), id);
    }

    TreeListing& out_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, dosfs::FileId> expected_;
};

// The folder a folder path lies in ("c:\a\b\" -> "c:\a\"); empty for a root.
std::string_view parentOf(std::string_view path) {
    if (path.size() < 2) return {};
    const std::size_t cut = path.find_last_of('\\', path.size() - 2);
    if (cut == std::string_view::npos) return {};
    return path.substr(0, cut + 1);
}

bool sameEntry(const HostEntry& a, const HostEntry& b) {
    if (a.kind != b.kind || !(a.id == b.id)) return false;
    if (a.kind == HostEntry::Kind::Folder) return true;
    return a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// The listings' order of names: lower-cased, ties by the exact name.
bool listedBefore(const std::string& a, const std::string& b) {
    const std::string la = platform::text::toLower(a);
    const std::string lb = platform::text::toLower(b);
    return la != lb ? la < lb : a < b;
}

// The changes between two listings of one folder, both in listing order.
std::vector<EntryChange> entryChanges(const std::vector<HostEntry>& before,
                                      const std::vector<HostEntry>& after) {
    std::vector<EntryChange> changes;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < before.size() || j < after.size()) {
        if (j < after.size() && i < before.size() && before[i].name == after[j].name) {
            if (!sameEntry(before[i], after[j])) changes.push_back({Change::Changed, after[j]});
            ++i, ++j;
        } else if (j >= after.size() ||
                   (i < before.size() && listedBefore(before[i].name, after[j].name))) {
            changes.push_back({Change::Gone, before[i++]});
        } else {
            changes.push_back({Change::New, after[j++]});
        }
    }
    return changes;
}

std::vector<EntryChange> allAs(Change change, const std::vector<HostEntry>& entries) {
    std::vector<EntryChange> changes;
    changes.reserve(entries.size());
    for (const auto& entry : entries)
        changes.push_back({change, entry});
    return changes;
}

// Whether a listed folder holds a folder of that name.
bool holdsFolder(const ListedFolder& folder, std::string_view name) {
    for (const auto& entry : folder.entries)
        if (entry.kind == HostEntry::Kind::Folder && entry.name == name) return true;
    return false;
}

using FoldersByPath = std::unordered_map<std::string_view, const ListedFolder*>;

FoldersByPath byPath(const TreeListing& listing) {
    FoldersByPath folders;
    folders.reserve(listing.folders.size());
    for (const auto& folder : listing.folders)
        folders.emplace(folder.path, &folder);
    return folders;
}

// How each folder of the after listing compares: with its listing before, as a new folder
// (all it holds is new), or not at all (a listing could not read it or a folder above it).
enum class Judged { Compared, New, Unknown };
using Judgements = std::unordered_map<std::string_view, Judged>;

// The walk's first folder (first), or one below a folder that both listings read: new when
// its parent held no folder of its name before, compared when both listings read it.
Judged judgeBelowCompared(const ListedFolder& folder, std::string_view parentPath, bool first,
                          const FoldersByPath& was, std::vector<UnreadFolder>& unread) {
    const bool listedBefore =
        first || holdsFolder(*was.at(parentPath),
                             folder.path.substr(parentPath.size(),
                                                folder.path.size() - parentPath.size() - 1));
    if (!listedBefore) return Judged::New;
    const auto old = was.find(folder.path);
    if (old == was.end())
        unread.push_back({folder.path, true, "not listed"});
    else if (!old->second->listed)
        unread.push_back({folder.path, true, old->second->failure});
    else if (folder.listed)
        return Judged::Compared;
    return Judged::Unknown;
}

// A folder of the after listing, judged by its parent's judgement; what a listing could not
// read goes to unread.
Judged judge(const ListedFolder& folder, const FoldersByPath& was, const Judgements& judged,
             std::vector<UnreadFolder>& unread) {
    const std::string_view parentPath = parentOf(folder.path);
    const auto parent = judged.find(parentPath);
    if (parent != judged.end() && parent->second == Judged::Unknown) return Judged::Unknown;
    Judged judgement = Judged::New;
    if (parent == judged.end() || parent->second == Judged::Compared)
        judgement = judgeBelowCompared(folder, parentPath, parent == judged.end(), was, unread);
    if (!folder.listed) unread.push_back({folder.path, false, folder.failure});
    return judgement;
}

// Folders that are gone, below folders both listings read: every entry of theirs is gone.
void addGoneFolders(const TreeListing& before, const FoldersByPath& is, const Judgements& judged,
                    TreeChanges& changes) {
    std::unordered_map<std::string_view, bool> goneFolders;
    for (const auto& folder : before.folders) {
        if (is.contains(folder.path)) continue;
        const std::string_view parent = parentOf(folder.path);
        const auto judgedParent = judged.find(parent);
        const bool gone = (judgedParent != judged.end() &&
                           judgedParent->second == Judged::Compared && is.at(parent)->listed) ||
                          goneFolders.contains(parent);
        if (!gone) continue;
        goneFolders.emplace(folder.path, true);
        if (!folder.listed) {
            changes.unread.push_back({folder.path, true, folder.failure});
            continue;
        }
        if (!folder.entries.empty())
            changes.folders.push_back({folder.path, false, allAs(Change::Gone, folder.entries)});
    }
}

} // namespace

TreeListing listTree(dosfs::FileSystem& fs, std::string_view root,
                     const std::function<bool(std::string_view folder)>& keepGoing) {
    TreeListing listing;
    ListingVisitor visitor(listing);
    // No untouchable-folders file is asked: the visitor enters every folder.
    const auto outcome = walkFolders(fs, "", root, visitor, [&] {
        return !keepGoing || listing.folders.empty() || keepGoing(listing.folders.back().path);
    });
    listing.end = outcome.end;
    listing.endFolder = outcome.folder;
    listing.error = outcome.error;
    return listing;
}

TreeChanges compareListings(const TreeListing& before, const TreeListing& after) {
    TreeChanges changes;
    const FoldersByPath was = byPath(before);
    Judgements judged;
    judged.reserve(after.folders.size());
    for (const auto& folder : after.folders) {
        const Judged judgement = judge(folder, was, judged, changes.unread);
        judged.emplace(folder.path, judgement);
        if (judgement == Judged::Compared) {
            auto entries = entryChanges(was.at(folder.path)->entries, folder.entries);
            if (!entries.empty())
                changes.folders.push_back({folder.path, false, std::move(entries)});
        } else if (judgement == Judged::New) {
            changes.folders.push_back({folder.path, true, allAs(Change::New, folder.entries)});
        }
    }
    addGoneFolders(before, byPath(after), judged, changes);
    return changes;
}

} // namespace kiv::snapshot
