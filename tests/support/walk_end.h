#pragma once
// Window tests that start a walk with a click wait for its end before they read what it did.

#include "kiv/gui/session/walk_job.h"

#include <QTest>

#include <chrono>

namespace kiv::testing {

// Turns the event loop until the job's walk has ended and its end has been handled (at once when
// none runs); false when it has not after most, so that a test fails rather than hangs.
[[nodiscard]] inline bool walkEnded(const WalkJob& job,
                                    std::chrono::milliseconds most = std::chrono::seconds(30)) {
    return QTest::qWaitFor([&] { return !job.running(); }, static_cast<int>(most.count()));
}

} // namespace kiv::testing
