/*
 * Builds the drive-check window and runs the check from inside it. Loading starts Timer1, and its
 * first tick calls CheckTree, which hands results to publish and gives the window its turn through
 * yieldToEvents. Both callbacks answer false once the window is no longer loaded. Between yields
 * showChanges holds back the painting of the path and the two lists, and sinceRepaint_ decides
 * which yields let it through. The walk runs within the tick handler, so buttons and icons respond
 * during it only while events are being handled.
 */
#include "kiv/drivecheck/check_in_drive.h"

#include "kiv/actions/action_clicks.h"
#include "kiv/actions/result_list.h"
#include "kiv/main/start_up.h"
#include "kiv/session/program_icon.h"
#include "kiv/uninstall/create_uninstall_file.h"
#include "kiv/uninstall/uninstall_file.h"
#include "platform/forms/system.h"

#include <QPointer>

namespace kiv::drivecheck {

namespace forms = platform::forms;
using forms::into;

namespace {
// Each separator is a pair of lines, the highlight 15 units below the shadow (480 and 495), which
// together look like an etched groove.
constexpr auto Shadow = forms::LineColour::ButtonShadow;
constexpr auto Highlight = forms::LineColour::ButtonHighlight;

// clang-format off
constexpr forms::ControlRow Controls[] = {
    {"lblPath", into<&CheckInDrive::lblPath>, {120, 120, 4335, 255}},
    forms::lineRow("Line3(1)", into<&CheckInDrive::Line3, 1>, 120, 480, 4440, 480, Shadow),
    forms::lineRow("Line2(2)", into<&CheckInDrive::Line2, 2>, 120, 495, 4440, 495, Highlight),
    {"Label1", into<&CheckInDrive::Label1>, {120, 600, 1455, 255}, "New files"},
    {"lstNew", into<&CheckInDrive::lstNew>, {120, 840, 3975, 1425}},
    {"Image11", into<&CheckInDrive::Image11>, {4200, 840, 240, 240}, "Copy File", ":/copy.png"},
    {"Image12", into<&CheckInDrive::Image12>, {4200, 1200, 240, 240}, "Delete File",
     ":/delete.png"},
    {"Image13", into<&CheckInDrive::Image13>, {4200, 1560, 240, 240}, "Execute File",
     ":/execute.png"},
    {"Image1", into<&CheckInDrive::Image1>, {4200, 1920, 240, 240}, "Create Uninstall File",
     ":/uninstall.png"},
    forms::lineRow("Line1", into<&CheckInDrive::Line1>, 120, 2400, 4440, 2400, Shadow),
    forms::lineRow("Line2(0)", into<&CheckInDrive::Line2, 0>, 120, 2415, 4440, 2415, Highlight),
    {"Label2", into<&CheckInDrive::Label2>, {120, 2640, 1455, 255}, "Deleted files"},
    {"lstDel", into<&CheckInDrive::lstDel>, {120, 2880, 3975, 1230}},
    {"Image14", into<&CheckInDrive::Image14>, {4200, 2880, 240, 240},
     "Recover file from the dust-bin", ":/recover.png"},
    forms::lineRow("Line3(0)", into<&CheckInDrive::Line3, 0>, 120, 4200, 4440, 4200, Shadow),
    forms::lineRow("Line2(1)", into<&CheckInDrive::Line2, 1>, 120, 4215, 4440, 4215, Highlight),
    {"Command1", into<&CheckInDrive::Command1>, {120, 4440, 1455, 375}, "Cancel"},
};
// clang-format on

// Appends a folder's line and its file lines, then selects the last line.
void appendFolder(forms::ListBox* list, const std::string& folder,
                  const std::vector<std::string>& names) {
    // Folders without changes leave no line, so each folder line in a list has at least one file
    // line below it.
    if (names.empty()) return;
    std::vector<std::string> lines;
    lines.reserve(names.size() + 1);
    lines.push_back(folderLine(folder));
    for (const auto& name : names)
        lines.push_back(fileLine(name));
    list->AddItems(std::move(lines));
    list->setListIndex(list->ListCount() - 1);
}
} // namespace

std::span<const forms::ControlRow> CheckInDrive::controlTable() {
    return Controls;
}

CheckInDrive::CheckInDrive(Session& session) : session_(session) {
    setBorder(Border::FixedSingle, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(true);
    setCentredOnOpen(true);
    setClientSizeTwips(4575, 4935);
    setWindowIcon(kiv::programIcon());

    // Fills the control members from the table, so everything below that uses them has to come
    // after it.
    forms::buildControls(*this, controlTable());
    // Its caption changes for every folder; at a fixed size that asks for no new layout.
    lblPath->setFixedSize(lblPath->size());
    // Created stopped; onLoad starts it, so the second is counted from loading and not from
    // construction.
    Timer1 = new forms::Timer(this, 1000, /*enabled=*/false);
    Timer1->setObjectName("Timer1");

    connect(Command1, &forms::CommandButton::Click, this, [this] { unload(); });
    connect(Timer1, &forms::Timer::Tick, this, &CheckInDrive::Timer1_Timer);
    // The file actions and the uninstall file work on the lists as they stand, also while the
    // walk yields.
    actions::connectActionIcons(
        this, {Image11, Image12, Image13, Image14}, [this](actions::Action action) {
            actions::ListOf<forms::ListBox> newFiles(*lstNew);
            actions::ListOf<forms::ListBox> deletedFiles(*lstDel);
            actions::runInDriveCheck(session_.fileSystem(), session_.services(), action, newFiles,
                                     deletedFiles);
        });
    connect(Image1, &forms::Image::Click, this, &CheckInDrive::Image1_Click);
}

// The count is taken at the click, but the lines are read only when the lambda is called, so they
// are the list's content at that moment.
void CheckInDrive::Image1_Click() {
    uninstall::createUninstallFile(
        session_.fileSystem(), session_.services(), session_.windowsDirectory(),
        lstNew->ListCount(), [this] { return uninstall::recordsFromDriveCheck(lstNew->Items()); });
}

void CheckInDrive::onLoad() {
    setCaption(checkWindowCaption(session_.currentDrive()));
    Command1->setFocus();
    Timer1->setEnabled(true);
}

void CheckInDrive::Timer1_Timer() {
    // Once per opening: the walk yields to the event loop, where the timer would fire again.
    Timer1->setEnabled(false);
    const std::string root = kiv::main::driveRootFolder(session_.currentDrive());
    // An invalid timer makes the first yield repaint at once instead of waiting for RepaintMs.
    sinceRepaint_.invalidate();
    const CheckOutcome outcome = CheckTree(
        session_.fileSystem(), session_.walkSlot(), session_.windowsDirectory(), root,
        [this](FolderResult& result) { return publish(result); },
        [this] { return yieldToEvents(); });
    // Closed during the walk: nothing more changes.
    if (outcome == CheckOutcome::Stopped) return;
    // The last yield may have left painting off; without this the final lines and the caption
    // would stay unseen.
    showChanges(true);
    // Any other outcome that gets here keeps the "Cancel" caption and the last path shown.
    if (outcome == CheckOutcome::Done) {
        Command1->setCaption("Close");
        lblPath->setCaption(std::string(DoneCaption));
    }
}

bool CheckInDrive::publish(FolderResult& result) {
    lblPath->setCaption(progressCaption(result.folder));
    appendFolder(lstNew, result.folder, result.newFiles);
    appendFolder(lstDel, result.folder, result.deletedFiles);
    // A window closed in the meantime answers false, though the result has already gone into the
    // lists.
    return isLoaded();
}

bool CheckInDrive::yieldToEvents() {
    // Every yield handles the clicks and keys waiting; only some of them repaint the lines.
    const bool repaint = !sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= RepaintMs;
    // Painting is switched on before the events are handled, as that is when waiting paints are
    // done, and off again afterwards. With yields 10, 20 and 30 ms after the last repaint, the
    // first two handle input only and the third repaints, since 30 reaches the 25 of RepaintMs.
    if (repaint) {
        showChanges(true);
        sinceRepaint_.start();
    }
    // Handling events can close and even destroy the window. The QPointer turns null in that case,
    // so it is tested before isLoaded or any other member is used.
    QPointer<CheckInDrive> self(this);
    forms::DoEvents();
    if (self.isNull() || !isLoaded()) return false;
    if (repaint) showChanges(false);
    return true;
}

// Qt schedules a repaint when updates are switched back on, so a widget already in the wanted
// state is left alone.
void CheckInDrive::showChanges(bool shown) {
    for (QWidget* widget : {static_cast<QWidget*>(lblPath), static_cast<QWidget*>(lstNew),
                            static_cast<QWidget*>(lstDel)})
        if (widget->updatesEnabled() != shown) widget->setUpdatesEnabled(shown);
}

// The window lives on the stack: showModal holds this call until it is closed, and it is destroyed
// on return. The session is kept by reference and must outlive it.
void showCheckInDrive(Session& session) {
    CheckInDrive window(session);
    window.showModal();
}

} // namespace kiv::drivecheck
