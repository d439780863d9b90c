/*
 * Turns the end of a walk and its failed steps into one line of text, the outcome's operator
 * building on the one for its end and on describe, and sorts out the errno values that mean a
 * shortage.
 */
#include "kiv/snapshot/walk_outcome.h"

#include <cerrno>
#include <ostream>

namespace kiv::snapshot {

// The views point at string literals, so they stay valid after the call.
std::string_view describe(WalkStep step) {
    switch (step) {
    case WalkStep::ReadFolder:
        return "cannot read the folder";
    case WalkStep::ReadSnapshot:
        return "cannot read the snapshot";
    case WalkStep::WriteSnapshot:
        return "cannot write the snapshot";
    case WalkStep::RemoveSnapshot:
        return "cannot remove the old snapshot";
    case WalkStep::CreateSnapshot:
        return "cannot create the empty snapshot";
    case WalkStep::WriteIndex:
        return "cannot list the folder in the saved-folders index";
    }
    return "failed";
}

bool shortOfResources(int error) {
    // EMFILE is the process's own descriptor limit, ENFILE the whole system's.
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::ostream& operator<<(std::ostream& out, WalkEnd end) {
    switch (end) {
    case WalkEnd::Done:
        return out << "Done";
    case WalkEnd::Stopped:
        return out << "Stopped";
    case WalkEnd::Failed:
        return out << "Failed";
    case WalkEnd::Refused:
        return out << "Refused";
    }
    return out << "?";
}

// Two failures in a finished walk give "Done, 2 failed steps, first C:\A\: cannot read the folder
// (errno 13)".
std::ostream& operator<<(std::ostream& out, const WalkOutcome& outcome) {
    out << outcome.end;
    if (!outcome.folder.empty()) out << " at " << outcome.folder;
    if (outcome.error != 0) out << " (errno " << outcome.error << ")";
    // front() needs a non-empty list.
    if (!outcome.failures.empty()) {
        const StepFailure& first = outcome.failures.front();
        out << ", " << outcome.failures.size() << " failed steps, first " << first.folder << ": "
            << describe(first.step) << " (errno " << first.error << ")";
    }
    return out;
}

} // namespace kiv::snapshot
