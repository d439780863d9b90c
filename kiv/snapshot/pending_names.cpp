#include "kiv/snapshot/pending_names.h"

#include "common/kiv_files.h"
#include "platform/text/cp1252.h"

#include <iterator>

namespace kiv::snapshot {

namespace text = platform::text;

PendingNames::PendingNames(std::vector<std::string> names) : names_(std::move(names)) {}

void PendingNames::buildIndex() {
    indexed_ = true;
    next_.assign(names_.size(), None);
    taken_.assign(names_.size(), false);
    for (std::size_t i = 0; i < inStep_; ++i)
        taken_[i] = true;
    // Every key lower-cased into one buffer (lower-casing keeps the length), filled before any
    // key points into it.
    std::size_t bytes = 0;
    for (std::size_t i = inStep_; i < names_.size(); ++i)
        bytes += names_[i].size();
    lowered_.reserve(bytes);
    for (std::size_t i = inStep_; i < names_.size(); ++i)
        text::appendLower(lowered_, names_[i]);
    first_.reserve(names_.size() - inStep_);
    // From the back, so that each chain of equal names runs in list order.
    std::size_t end = lowered_.size();
    for (std::size_t i = names_.size(); i-- > inStep_;) {
        end -= names_[i].size();
        const std::string_view key(lowered_.data() + end, names_[i].size());
        auto [at, added] = first_.try_emplace(key, i);
        if (!added) {
            next_[i] = at->second;
            at->second = i;
        }
    }
}

bool PendingNames::take(std::string_view record) {
    if (!indexed_) {
        // Every name before the next one in step is taken, so that one is the first remaining
        // name equal to the record whenever it equals it.
        if (inStep_ < names_.size() && text::sameName(names_[inStep_], record)) {
            ++inStep_;
            return true;
        }
        buildIndex();
    }
    key_.clear();
    text::appendLower(key_, record);
    auto found = first_.find(key_);
    if (found == first_.end() || found->second == None) return false;
    taken_[found->second] = true;
    found->second = next_[found->second];
    return true;
}

std::vector<std::string> PendingNames::remaining() && {
    // No record taken (a folder never saved): every name is left, as it stands.
    if (!indexed_ && inStep_ == 0) return std::move(names_);
    std::vector<std::string> left;
    if (!indexed_) {
        left.assign(std::make_move_iterator(names_.begin() + static_cast<std::ptrdiff_t>(inStep_)),
                    std::make_move_iterator(names_.end()));
        return left;
    }
    left.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (!taken_[i]) left.push_back(std::move(names_[i]));
    return left;
}

NameChanges compareWithSnapshot(std::vector<std::string> current, std::vector<std::string> stored,
                                SnapshotSpelling own) {
    if (own == SnapshotSpelling::Exact)
        std::erase(current, common::SnapshotName);
    else
        std::erase_if(current, [](const std::string& name) {
            return text::sameName(name, common::SnapshotName);
        });
    PendingNames pending(std::move(current));
    NameChanges changes;
    for (auto& name : stored)
        if (!pending.take(name) && name != common::SnapshotName)
            changes.removed.push_back(std::move(name));
    changes.added = std::move(pending).remaining();
    return changes;
}

} // namespace kiv::snapshot
