/*
 * Prepares tests of the main window with fixed directory answers and brings the window up through
 * its start-up steps in order.
 */
#include "tests/support/main/main_fixture.h"

#include "platform/forms/system.h"
#include "platform/winapi/kernel32.h"
#include "platform/winapi/user32.h"
#include "tests/support/record_bytes.h"
#include "tests/support/widgets/widget_support.h"

namespace kiv::testing {

namespace forms = platform::forms;

void MainFixture::SetUp() {
    platform::winapi::setDirectoryAnswersForTesting("C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
}

void MainFixture::TearDown() {
    forms::setEndProgramHookForTesting({});
    forms::setPopupMenuHookForTesting({});
    platform::winapi::setSystemMoveHookForTesting({});
    forms::setMousePointer(forms::Pointer::Default);
}

// Call this before startMain(), whose load() makes the first-run test. The record is 100 bytes
// long: 8, 0, 12, 0, the twelve characters of the name, then zeros.
void MainFixture::markNotFirstRun() {
    TempPrefix::writeHostFile(prefix.driveC() / "kiv.dat", record("autoexec.bat", 100));
}

std::unique_ptr<kiv::main::Main> MainFixture::startMain() {
    auto window = std::make_unique<kiv::main::Main>(session);
    window->load();
    window->showModeless();
    showWindow(window.get());
    return window;
}

// An override replaces the base SetUp, so that one is called here explicitly.
void StartedBeforeFixture::SetUp() {
    MainFixture::SetUp();
    markNotFirstRun();
}

} // namespace kiv::testing
