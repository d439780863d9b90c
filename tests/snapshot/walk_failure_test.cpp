// A step of a walk that fails is told in the walk's outcome, with the folder, the step and the
// system's reason, in walk order; the walk goes on with the next step and changes nothing it
// was not asked to. One table of cases over the Save and Delete walks and the drive check.

#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/read_threads.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using platform::dosfs::Operation;

constexpr const char* WinDir = "c:\\windows\\";

enum class Walk { Save, Delete, Check };

struct Case {
    const char* name;
    Walk walk;
    // Fails this operation on host paths holding this text; none when empty.
    Operation failing;
    const char* failingPath;
    // After the walk has visited this many folders, this folder of the drive is removed.
    int removeAfter;
    const char* removed;
    const char* failures; // as listed below: "folder step errno", one per line
    const char* found;    // the check's findings, "folder +name" / "folder -name" lines
};

// The drive: D:\ with a.txt, D:\A\ with b.txt and a snapshot of it, D:\B\ without files but with
// an old snapshot, D:\C\ with c.txt.
const Case Cases[] = {
    {"SaveOfASnapshotThatCannotBeWritten", Walk::Save, Operation::Replace, "/A/", 0, "",
     "D:\\A\\ 2 5\n", ""},
    {"SaveOfAnOldSnapshotThatCannotGo", Walk::Save, Operation::Delete, "/B/", 0, "",
     "D:\\B\\ 3 5\n", ""},
    {"SaveOfAFolderGoneBeforeItsVisit", Walk::Save, Operation::Write, "", 2, "C", "D:\\C\\ 0 2\n",
     ""},
    {"DeleteOfASnapshotThatCannotGo", Walk::Delete, Operation::Delete, "/A/", 0, "",
     "D:\\A\\ 3 5\n", ""},
    {"CheckThatCannotLeaveAnEmptySnapshot", Walk::Check, Operation::Create, "/C/", 0, "",
     "D:\\C\\ 4 5\n",
     "D:\\ +a.txt\nD:\\A\\ +new.txt\nD:\\A\\ -gone.txt\nD:\\B\\ -old.txt\nD:\\C\\ +c.txt\n"},
    {"CheckOfAFolderGoneBeforeItsVisit", Walk::Check, Operation::Write, "", 2, "C", "D:\\C\\ 0 2\n",
     "D:\\ +a.txt\nD:\\A\\ +new.txt\nD:\\A\\ -gone.txt\nD:\\B\\ -old.txt\n"},
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class WalkFailure : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        TempPrefix::writeHostFile(d / "a.txt", "");
        TempPrefix::writeHostFile(d / "A" / "b.txt", "");
        TempPrefix::writeHostFile(d / "A" / "new.txt", "");
        TempPrefix::writeHostFile(d / "A" / "kiv.dat", records({"b.txt", "gone.txt"}, 100));
        storeAttributes(d / "A" / "kiv.dat", "0x6");
        TempPrefix::writeHostFile(d / "B" / "kiv.dat", records({"old.txt"}, 100));
        TempPrefix::writeHostFile(d / "C" / "c.txt", "");
    }

    TempPrefix prefix;
    fs::path d = prefix.addDrive('d');
};

TEST_P(WalkFailure, IsToldWithItsFolderAndReasonAndTheWalkGoesOn) {
    const Case& c = GetParam();
    const ReadThreads oneThread(1); // the folder removed between two visits is not read ahead
    const std::string failingPath = c.failingPath;
    prefix.fs().setFaultHook([&](Operation operation, const fs::path& path) {
        return !failingPath.empty() && operation == c.failing &&
               path.string().find(failingPath) != std::string::npos;
    });
    const std::string snapshotA = TempPrefix::readHostFile(d / "A" / "kiv.dat");
    const std::string snapshotB = TempPrefix::readHostFile(d / "B" / "kiv.dat");
    int visited = 0;
    auto yield = [&] {
        if (++visited == c.removeAfter) fs::remove_all(d / c.removed);
        return true;
    };
    WalkSlot slot;
    std::string found;
    WalkOutcome outcome;
    std::ostringstream reported; // the failures the folders' reports told
    const auto onFolder = [&](FolderReport& report) {
        for (const auto& name : report.newFiles)
            found += report.folder + " +" + name + "\n";
        for (const auto& name : report.deletedFiles)
            found += report.folder + " -" + name + "\n";
        for (const auto& failure : report.failures)
            reported << failure.folder << ' ' << static_cast<int>(failure.step) << ' '
                     << failure.error << '\n';
        return true;
    };
    const WalkMode mode = c.walk == Walk::Check  ? WalkMode::Check
                          : c.walk == Walk::Save ? WalkMode::Save
                                                 : WalkMode::Delete;
    outcome = walk(prefix.fs(), slot, WinDir, "D:\\", mode,
                   Sink(onFolder, [&](std::string_view) { return yield(); }));
    prefix.fs().setFaultHook(nullptr);

    EXPECT_EQ(outcome.end, WalkEnd::Done);
    std::ostringstream failures;
    for (const auto& failure : outcome.failures)
        failures << failure.folder << ' ' << static_cast<int>(failure.step) << ' ' << failure.error
                 << '\n';
    EXPECT_EQ(failures.str(), c.failures);
    EXPECT_EQ(found, c.found);
    // A folder that could not be read is told in its report too; the steps done beside the walk
    // (writing, removing or making its kiv.dat) only in the outcome.
    const bool atTheVisit = std::string(c.failures).find(" 0 ") != std::string::npos;
    EXPECT_EQ(reported.str(), atTheVisit ? c.failures : "");
    // What failed changed nothing: the old snapshot is there as it was.
    if (std::string(c.failingPath) == "/A/") {
        EXPECT_EQ(TempPrefix::readHostFile(d / "A" / "kiv.dat"), snapshotA);
    }
    if (std::string(c.failingPath) == "/B/") {
        EXPECT_EQ(TempPrefix::readHostFile(d / "B" / "kiv.dat"), snapshotB);
    }
    // The rest went on: the root's snapshot is written (Save), removed (Delete), made (Check).
    if (c.walk == Walk::Save) {
        EXPECT_EQ(decoded(TempPrefix::readHostFile(d / "kiv.dat"), 100),
                  std::vector<std::string>{"a.txt"});
    } else if (c.walk == Walk::Delete) {
        EXPECT_FALSE(fs::exists(d / "kiv.dat"));
    } else {
        EXPECT_TRUE(fs::exists(d / "kiv.dat"));
    }
    // A folder that went before its visit is still listed in the index of a Save.
    if (c.walk == Walk::Save && c.removeAfter != 0) {
        EXPECT_EQ(decoded(TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat"), 128),
                  (std::vector<std::string>{"D:\\", "D:\\A\\", "D:\\B\\", "D:\\C\\"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkFailure, ::testing::ValuesIn(Cases), caseName);

} // namespace
