#pragma once
// The fixture of the tests that start Kiv's main window: a prefix of their own and the session on
// it, the standard answers of the directory calls, and the dialogs answered from a queue. Each
// test's hooks and the pointer are put back when it ends.

#include "kiv/gui/main/main_window.h"
#include "kiv/gui/session/session.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/recording_dialogs.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv::testing {

class MainFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // c:\kiv.dat holds a record: Kiv has been started on this machine before, so no first run.
    void markNotFirstRun();
    // The main window as the program opens it: loaded (start-up and the first-run test), then
    // shown and exposed.
    std::unique_ptr<kiv::main::Main> startMain();

    TempPrefix prefix;
    kiv::Session session{prefix.fs()};
    RecordingDialogs dialogs;
};

// The same on a machine where Kiv has been started before.
class StartedBeforeFixture : public MainFixture {
protected:
    void SetUp() override;
};

} // namespace kiv::testing
