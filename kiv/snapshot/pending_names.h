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

    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::string> names_;
    // A snapshot nearly always lists the folder in the order it is listed now, so records are
    // first matched in step with the names; the index is built only once a record falls out of
    // step. Until then names_[0, inStep_) are taken and the rest are not.
    std::size_t inStep_ = 0;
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

// Compares current names with a snapshot's records. Every record takes the first remaining name
// equal to it (a record "kiv.dat" too, which may so take another spelling of it); a record that
// takes none is removed, unless it is exactly "kiv.dat".
[[nodiscard]] NameChanges compareWithSnapshot(std::vector<std::string> current,
                                              std::vector<std::string> stored,
                                              SnapshotSpelling own);

} // namespace kiv::snapshot
