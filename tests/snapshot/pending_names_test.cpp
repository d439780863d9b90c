/*
 * Holds PendingNames to a slow reference search and compareWithSnapshot to written-out results. In
 * the first three tests the same names and records go through linear() and matched(), and both the
 * names left over and the outcome of each record must agree. A hand-written table covers known
 * turns in the matching, then two seeded random tests cover lists that mostly follow each other,
 * unsorted and sorted. The last test compares the added and removed lists with expected ones for
 * each choice of SnapshotSpelling.
 */
#include "kiv/snapshot/pending_names.h"
#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using kiv::snapshot::compareWithSnapshot;
using kiv::snapshot::PendingNames;
using kiv::snapshot::SnapshotSpelling;
using Names = std::vector<std::string>;

// Both parts are compared because the leftovers alone can hide a wrong match. For names {"a"} and
// records {"a", "a"}, nothing remains whichever record took the name, but took must be {true,
// false}.
struct Outcome {
    Names remaining;
    std::vector<bool> took; // per record
};

// The plain linear search: each record removes the first remaining name equal to it under the
// name comparison.
Outcome linear(Names names, const Names& records) {
    Outcome out;
    for (const auto& r : records) {
        auto hit = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return platform::text::sameName(n, r);
        });
        out.took.push_back(hit != names.end());
        // Erasing makes a name available to one record only and keeps the rest in order, so equal
        // names are used up from the front. The hit is recorded first because erase invalidates
        // the iterators it was compared with.
        if (hit != names.end()) names.erase(hit);
    }
    out.remaining = std::move(names);
    return out;
}

Outcome matched(const Names& names, const Names& records) {
    PendingNames pending(names);
    Outcome out;
    for (const auto& r : records)
        out.took.push_back(pending.take(r));
    // Taking the leftovers consumes the matcher, so it comes after the last take().
    out.remaining = std::move(pending).remaining();
    return out;
}

TEST(PendingNames, MatchesTheLinearSearchWhenRecordsFollowTheNamesAndWhenTheyLeaveThem) {
    // In "equal names before the step point" the first record "a" takes the second name, "x" goes
    // back for the first, the next "a" takes "A" and the last finds nothing: took is {true, true,
    // true, false} and no name remains.
    const struct {
        const char* what;
        Names names, records;
    } cases[] = {
        {"in step throughout", {"a", "b", "c"}, {"a", "b", "c"}},
        {"case-only changes stay in step", {"A.TXT", "b"}, {"a.txt", "B"}},
        {"a new name in the middle", {"a", "new", "b"}, {"a", "b"}},
        {"a deleted name in the middle", {"a", "c"}, {"a", "gone", "c"}},
        {"two equal names, the later record first", {"a", "A", "b"}, {"b", "A", "a"}},
        {"equal names before the step point", {"x", "a", "A"}, {"a", "x", "a", "a"}},
        {"more records than names", {"a"}, {"a", "a", "b"}},
        // Only the code page's letters fold, in step and out of it alike.
        {"mixed scripts in step",
         {"\xC3\x84\xE6\x97\xA5.TXT", "\xD0\x94"},
         {"\xC3\xA4\xE6\x97\xA5.txt", "\xD0\xB4"}},
        {"mixed scripts out of step",
         {"x", "\xD0\x94", "\xC3\x84\xE6\x97\xA5.TXT", "CAF\xC9"},
         {"\xC3\xA4\xE6\x97\xA5.txt", "caf\xC9", "\xD0\xB4", "x"}},
        {"no records", {"a", "b"}, {}},
        {"no names", {}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome expected = linear(c.names, c.records);
        const Outcome got = matched(c.names, c.records);
        EXPECT_EQ(got.remaining, expected.remaining);
        EXPECT_EQ(got.took, expected.took);
    }
}

TEST(PendingNames, MatchesTheLinearSearchOnSnapshotsThatMostlyFollowTheListing) {
    // The fixed seed gives the same sequence on every run, so the round number printed on a
    // failure is enough to find the case again.
    std::mt19937 random(11);
    // The pool is small so that equal names and names differing only in case often meet in one
    // list.
    Names pool = {"a", "A", "b", "B", "c", "d.txt", "D.TXT", "e"};
    // Names mixing another script with the code page's letters, and names that are not UTF-8.
    for (const char* name : {"\xC3\x84\xE6\x97\xA5.TXT", "\xC3\xA4\xE6\x97\xA5.txt", "\xD0\x94",
                             "\xD0\xB4", "caf\xE9", "CAF\xE9", "CAF\xC9"})
        pool.push_back(name);
    for (int round = 0; round < 500; ++round) {
        Names names;
        for (std::size_t i = random() % 10; i > 0; --i)
            names.push_back(pool[random() % pool.size()]);
        // The snapshot as the listing was, with a few names added, dropped or re-cased.
        Names records;
        for (const auto& n : names) {
            // About one name in six gets no record and one in six is preceded by a random one; the
            // rest follow in step. The random record may equal a name further on and take it
            // before that name's own record arrives, which then has to find another or fail.
            switch (random() % 6) {
            case 0:
                break; // new since the save
            case 1:
                records.push_back(pool[random() % pool.size()]);
                [[fallthrough]];
            default:
                records.push_back(n);
            }
        }
        const Outcome expected = linear(names, records);
        const Outcome got = matched(names, records);
        ASSERT_EQ(got.remaining, expected.remaining) << round;
        ASSERT_EQ(got.took, expected.took) << round;
    }
}

// Names in listing order (by lower-cased name, then exactly) and a snapshot of them saved in that
// order: matched by merging the two orders until a record comes out of order.
TEST(PendingNames, MatchesTheLinearSearchOnNamesInListingOrder) {
    std::mt19937 random(23);
    Names pool = {"a", "A", "b", "B", "c", "d.txt", "D.TXT", "e", "ab", "AB", "a b"};
    for (const char* name :
         {"\xC3\x84\xE6\x97\xA5.TXT", "\xC3\xA4\xE6\x97\xA5.txt", "\xD0\x94", "\xD0\xB4", "caf\xE9",
          "CAF\xE9", "CAF\xC9", "a\xC3\x84", "A\xC3\xA4", "\xC3\x84x", "\xC3\x84X", "\xC3\xA4y",
          "\xC3x", "\xC3X", "long name 0001.txt", "Long Name 0001.TXT", "long name 0002.txt"})
        pool.push_back(name);
    // The exact comparison settles ties between names that fold alike: "A" and "a" both lower to
    // "a", and "A" goes first because 0x41 is below 0x61. Only identical strings are left
    // equivalent, so the sorted order is fully determined.
    const auto listingOrder = [](const std::string& x, const std::string& y) {
        const auto lx = platform::text::toLower(x), ly = platform::text::toLower(y);
        return lx != ly ? lx < ly : x < y;
    };
    for (int round = 0; round < 2000; ++round) {
        Names names;
        for (std::size_t i = random() % 12; i > 0; --i)
            names.push_back(pool[random() % pool.size()]);
        std::sort(names.begin(), names.end(), listingOrder);
        Names records;
        for (const auto& n : names) {
            // One name in eight gets no record, one in eight gets a random record and then its
            // upper-cased form, one in eight just the upper-cased form, and the others an exact
            // copy. Upper-casing can move a record among its namesakes in the exact order, while
            // the lower-cased order still holds.
            switch (random() % 8) {
            case 0:
                break; // new since the save
            case 1:
                records.push_back(pool[random() % pool.size()]); // gone since, or a namesake
                [[fallthrough]];
            case 2:
                records.push_back(platform::text::toUpper(n));
                break;
            default:
                records.push_back(n);
            }
        }
        // Now and then a record out of order, so that the merge gives way to the index.
        if (records.size() > 2 && random() % 4 == 0)
            std::swap(records[random() % records.size()], records[random() % records.size()]);
        const Outcome expected = linear(names, records);
        const Outcome got = matched(names, records);
        ASSERT_EQ(got.remaining, expected.remaining) << round;
        ASSERT_EQ(got.took, expected.took) << round;
    }
}

TEST(CompareWithSnapshot, LeavesOutTheSnapshotAsEachCallerSpellsIt) {
    // Added holds the current names that no record took, in the order of current; removed holds
    // the records that took nothing, in the order of stored.
    struct Case {
        const char* what;
        Names current, stored;
        // Decides which unmatched current names are left out of added: with Exact just "kiv.dat",
        // with AnySpelling "KIV.DAT" and "Kiv.Dat" too. It does not widen what is left out of
        // removed, where a record "KIV.DAT" is still reported under AnySpelling.
        SnapshotSpelling own;
        Names added, removed;
    };
    // Matching counts before the leaving out: a record "kiv.dat" takes the current name "KIV.DAT",
    // which under Exact would otherwise be added. In the twins case two records use up two of
    // three equal names, so one "a" is left as added.
    const Case cases[] = {
        {"names in step", {"a", "b"}, {"a", "b"}, SnapshotSpelling::Exact, {}, {}},
        {"new and deleted, in their orders",
         {"b", "c", "A"},
         {"x", "a", "y"},
         SnapshotSpelling::Exact,
         {"b", "c"},
         {"x", "y"}},
        {"names kept as given", {"Read Me.TXT"}, {}, SnapshotSpelling::Exact, {"Read Me.TXT"}, {}},
        {"exact: another spelling is a file",
         {"kiv.dat", "KIV.DAT", "a"},
         {"a"},
         SnapshotSpelling::Exact,
         {"KIV.DAT"},
         {}},
        {"any spelling: none is a file",
         {"kiv.dat", "KIV.DAT", "Kiv.Dat", "a"},
         {"a"},
         SnapshotSpelling::AnySpelling,
         {},
         {}},
        {"a record kiv.dat takes another spelling",
         {"KIV.DAT", "a"},
         {"kiv.dat", "a"},
         SnapshotSpelling::Exact,
         {},
         {}},
        {"a record kiv.dat that takes nothing is never deleted",
         {"a"},
         {"kiv.dat", "a"},
         SnapshotSpelling::AnySpelling,
         {},
         {}},
        {"another spelling of it as a record is",
         {"a"},
         {"KIV.DAT", "a"},
         SnapshotSpelling::AnySpelling,
         {},
         {"KIV.DAT"}},
        {"twins: each record takes one",
         {"a", "A", "a"},
         {"A", "a"},
         SnapshotSpelling::Exact,
         {"a"},
         {}},
    };
    for (const auto& c : cases) {
        // The current names go first and the stored ones second; swapped, additions would come out
        // as removals.
        const auto changes = compareWithSnapshot(c.current, c.stored, c.own);
        EXPECT_EQ(changes.added, c.added) << c.what;
        EXPECT_EQ(changes.removed, c.removed) << c.what;
    }
}

} // namespace
