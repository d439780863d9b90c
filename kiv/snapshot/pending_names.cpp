#include "kiv/snapshot/pending_names.h"

#include "common/kiv_files.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace kiv::snapshot {

namespace text = platform::text;

namespace {
// The first position from `from` on (up to size) where the bytes of a and b differ, a word at a
// time.
std::size_t firstDifference(const char* a, const char* b, std::size_t from, std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; from + 8 <= size; from += 8) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + from, 8);
            std::memcpy(&y, b + from, 8);
            if (x != y) return from + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        }
    }
    while (from < size && a[from] == b[from])
        ++from;
    return from;
}

// The order of the lower-cased names (the listing's order), without lower-casing them where they
// differ in plain ASCII only: negative, zero (equal under the name comparison) or positive. Equal
// bytes lower-case alike, and an ASCII byte always starts a character of its own.
int compareLowered(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = firstDifference(a.data(), b.data(), 0, common); i < common;
         i = firstDifference(a.data(), b.data(), i + 1, common)) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) return text::toLower(a).compare(text::toLower(b));
        const int lx = x >= 'A' && x <= 'Z' ? x + 0x20 : x;
        const int ly = y >= 'A' && y <= 'Z' ? y + 0x20 : y;
        if (lx != ly) return lx - ly;
    }
    // One begins the other: the shorter comes first, lower-casing keeping every length.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
} // namespace

PendingNames::PendingNames(std::vector<std::string> names) : names_(std::move(names)) {}

void PendingNames::buildIndex() {
    indexed_ = true;
    merging_ = false;
    next_.assign(names_.size(), None);
    if (taken_.empty()) taken_.assign(names_.size(), false);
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
        if (taken_[i]) continue;
        const std::string_view key(lowered_.data() + end, names_[i].size());
        auto [at, added] = first_.try_emplace(key, i);
        if (!added) {
            next_[i] = at->second;
            at->second = i;
        }
    }
}

bool PendingNames::mergeTake(std::string_view record, int order) {
    for (;;) {
        if (order > 0) return false;
        if (order == 0) {
            taken_[merged_++] = true;
            return true;
        }
        // Left: every later record sorts at or after this one.
        if (++merged_ == names_.size()) return false;
        order = compareLowered(names_[merged_], record);
    }
}

bool PendingNames::take(std::string_view record) {
    if (!indexed_ && !merging_) {
        // Every name before the next one in step is taken, so that one is the first remaining
        // name equal to the record whenever it equals it.
        if (inStep_ < names_.size() && text::sameName(names_[inStep_], record)) {
            ++inStep_;
            return true;
        }
        taken_.assign(names_.size(), false);
        merging_ = true;
        merged_ = inStep_;
        for (std::size_t i = inStep_; i + 1 < names_.size() && merging_; ++i)
            merging_ = compareLowered(names_[i], names_[i + 1]) <= 0;
        if (merging_) lastRecord_.assign(record); // the first merged record follows nothing
    }
    if (merging_) {
        // The name merging stands at sorts at or after the record merged last, so a record that
        // does not sort before that name follows the last one: only one that does is compared
        // with the last record itself.
        const int order = merged_ < names_.size() ? compareLowered(names_[merged_], record) : 1;
        if (order <= 0 || compareLowered(lastRecord_, record) <= 0) {
            lastRecord_.assign(record);
            return mergeTake(record, order);
        }
        buildIndex();
    }
    if (!indexed_) buildIndex();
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
    if (!indexed_ && !merging_ && inStep_ == 0) return std::move(names_);
    std::vector<std::string> left;
    if (!indexed_ && !merging_) {
        left.assign(std::make_move_iterator(names_.begin() + static_cast<std::ptrdiff_t>(inStep_)),
                    std::make_move_iterator(names_.end()));
        return left;
    }
    left.reserve(names_.size());
    for (std::size_t i = inStep_; i < names_.size(); ++i)
        if (!taken_[i]) left.push_back(std::move(names_[i]));
    return left;
}

namespace {
std::vector<std::string> withoutSnapshot(std::vector<std::string> current, SnapshotSpelling own) {
    if (own == SnapshotSpelling::Exact)
        std::erase(current, common::SnapshotName);
    else
        std::erase_if(current, [](const std::string& name) {
            return text::sameName(name, common::SnapshotName);
        });
    return current;
}
} // namespace

SnapshotComparison::SnapshotComparison(std::vector<std::string> current, SnapshotSpelling own)
    : pending_(withoutSnapshot(std::move(current), own)) {}

void SnapshotComparison::take(std::string_view record) {
    if (!pending_.take(record) && record != common::SnapshotName) removed_.emplace_back(record);
}

NameChanges SnapshotComparison::finish() && {
    NameChanges changes;
    changes.removed = std::move(removed_);
    changes.added = std::move(pending_).remaining();
    return changes;
}

NameChanges compareWithSnapshot(std::vector<std::string> current,
                                const std::vector<std::string>& stored, SnapshotSpelling own) {
    SnapshotComparison comparison(std::move(current), own);
    for (const auto& name : stored)
        comparison.take(name);
    return std::move(comparison).finish();
}

} // namespace kiv::snapshot
