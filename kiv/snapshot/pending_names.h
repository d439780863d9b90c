#pragma once
// The comparison of a folder's current names with its snapshot, shared by the one-folder check and
// the drive check: every snapshot record takes the first remaining name equal to it under the
// name comparison. That is the outcome of searching the list from its start for every record,
// without the quadratic cost.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv::snapshot {

class PendingNames {
public:
    explicit PendingNames(std::vector<std::string> names);
    // Its index points into its own buffer.
    PendingNames(const PendingNames&) = delete;
    PendingNames& operator=(const PendingNames&) = delete;

    // Removes the first remaining name equal to record; false when there is none.
    bool take(std::string_view record);

    // The names no record took, in their first order.
    std::vector<std::string> remaining() &&;

private:
    void buildIndex();
    // order: how names_[merged_] compares with record (positive when every name is merged).
    bool mergeTake(std::string_view record, int order);

    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::string> names_;
    // A snapshot nearly always lists the folder in the order it is listed now, so records are
    // first matched in step with the names. Until one falls out of step names_[0, inStep_) are
    // taken and the rest are not.
    std::size_t inStep_ = 0;
    // Then, where the remaining names are in listing order (by lower-cased name), records that
    // come in that order too are matched by merging: a name passed over on the way is left for
    // good, since no later record can equal it, and a record that finds no equal name where it
    // belongs has none. Names before merged_ are taken or left, the rest are not; taken_ says
    // which. The index is built only when neither order holds.
    bool merging_ = false;
    std::size_t merged_ = 0;
    std::string lastRecord_; // the record merged last, which the next one must not precede
    bool indexed_ = false;
    std::string lowered_; // the lower-cased names not in step, one after another
    std::unordered_map<std::string_view, std::size_t> first_; // key in lowered_ -> first remaining
    std::vector<std::size_t> next_;                           // the next name equal to this one
    std::vector<bool> taken_;
    std::string key_; // the record being looked up, lower-cased
};

// Which current names are the snapshot itself, left out before the comparison.
enum class SnapshotSpelling {
    Exact,       // only "kiv.dat" as written (the file list shows any other spelling as a file)
    AnySpelling, // every name equal to "kiv.dat" under the name comparison
};

struct NameChanges {
    std::vector<std::string> added;   // current names no record took, in their order, as given
    std::vector<std::string> removed; // records that took no name, in record order, as stored
};

// The same comparison with the records taken one at a time, in record order, as they are read:
// no record need be kept as a text of its own unless it is removed.
class SnapshotComparison {
public:
    SnapshotComparison(std::vector<std::string> current, SnapshotSpelling own);

    void take(std::string_view record);
    [[nodiscard]] NameChanges finish() &&;

private:
    PendingNames pending_;
    std::vector<std::string> removed_;
};

// Compares current names with a snapshot's records. Every record takes the first remaining name
// equal to it (a record "kiv.dat" too, which may so take another spelling of it); a record that
// takes none is removed, unless it is exactly "kiv.dat".
[[nodiscard]] NameChanges compareWithSnapshot(std::vector<std::string> current,
                                              const std::vector<std::string>& stored,
                                              SnapshotSpelling own);

} // namespace kiv::snapshot
