#pragma once
// How a walk over a tree ended, and every step of it that failed, with the folder and the
// system's reason: one type for the Save and Delete walks and the drive check, so that a window
// and the command line alike can tell a failure from "nothing there".

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::snapshot {

// The steps of a walk in one folder that can fail.
enum class WalkStep {
    ReadFolder,     // listing the folder
    ReadSnapshot,   // reading its kiv.dat
    WriteSnapshot,  // writing its new kiv.dat (the old one stays as it was)
    RemoveSnapshot, // removing its old kiv.dat
    CreateSnapshot, // leaving an empty kiv.dat where there was none (the drive check)
    WriteIndex,     // listing it in the saved-folders index
};

// What failed, said as the command line says it ("cannot write the snapshot").
std::string_view describe(WalkStep step);

// A step that failed in one folder. error is the system's reason (an errno value), 0 when none
// was given.
struct StepFailure {
    std::string folder; // as the walk forms it, ending in a backslash
    WalkStep step;
    int error = 0;
};

enum class WalkEnd {
    Done,    // every folder visited (steps may still have failed: see failures)
    Stopped, // a callback ended it (the window closed, Ctrl-C)
    Failed,  // it could not go on: short of descriptors or memory even after backing off
    Refused, // another walk holds the slot; nothing was touched
};

struct WalkOutcome {
    WalkEnd end = WalkEnd::Done;
    // Stopped: the folder visited last; Failed: the folder it could not go on with.
    std::string folder;
    int error = 0;                     // Failed: why
    std::vector<StepFailure> failures; // in walk order

    // Every folder visited and every step done.
    bool clean() const { return end == WalkEnd::Done && failures.empty(); }
    friend bool operator==(const WalkOutcome& outcome, WalkEnd end) { return outcome.end == end; }
};

// For test messages: the end's name, and the outcome with its first failure.
std::ostream& operator<<(std::ostream& out, WalkEnd end);
std::ostream& operator<<(std::ostream& out, const WalkOutcome& outcome);

// Out of descriptors, file-table slots or memory: never a reason to take a folder for unreadable.
bool shortOfResources(int error);

} // namespace kiv::snapshot
