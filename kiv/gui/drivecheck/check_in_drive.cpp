#include "kiv/gui/drivecheck/check_in_drive.h"

#include "kiv/gui/actions/action_clicks.h"
#include "kiv/gui/actions/result_list.h"
#include "kiv/gui/session/program_icon.h"
#include "kiv/gui/uninstall/create_uninstall_file.h"
#include "kiv/startup/start_up.h"
#include "platform/forms/system.h"
#include "platform/text/cp1252.h"
#include "platform/text/shown.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kiv::drivecheck {

namespace forms = platform::forms;
using forms::into;

namespace {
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

// Appends up to step lines of one folder's list from line at on (line 0 the folder line, then a
// line per name, none without names), then selects the last line, as after each folder. Each
// name becomes its line where it stands: a short one needs no new memory.
void appendStep(forms::ListBox* list, const std::string& folder, std::vector<std::string>& names,
                std::size_t& at, std::size_t step) {
    const std::size_t count = names.empty() ? 0 : names.size() + 1;
    if (at >= count) return;
    const std::size_t end = std::min(count, at + step);
    std::vector<std::string> lines;
    lines.reserve(end - at);
    for (std::size_t line = at; line < end; ++line) {
        if (line == 0) {
            lines.push_back(folderLine(folder));
            continue;
        }
        std::string& name = names[line - 1];
        name.insert(name.begin(), '\t');
        lines.push_back(std::move(name));
    }
    list->AddItems(std::move(lines));
    at = end;
    list->setListIndex(list->ListCount() - 1);
}

bool appendedWhole(const std::vector<std::string>& names, std::size_t at) {
    return names.empty() || at > names.size();
}
} // namespace

std::string checkWindowCaption(std::string_view driveText) {
    return "Check movements in drive " + std::string(driveText.substr(0, 2));
}

std::string progressCaption(std::string_view folder) {
    return "Checking " + platform::text::toLower(folder) + " ...";
}

std::string folderLine(std::string_view folder) {
    return platform::text::toLower(folder);
}

std::span<const forms::ControlRow> CheckInDrive::controlTable() {
    return Controls;
}

CheckInDrive::CheckInDrive(Session& session)
    : session_(session), walk_(session.fileSystem(), session.walkSlot()) {
    setBorder(Border::FixedSingle, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(true);
    setCentredOnOpen(true);
    setClientSizeTwips(4575, 4935);
    setWindowIcon(kiv::programIcon());

    forms::buildControls(*this, controlTable());
    // Its caption changes for every folder; at a fixed size that asks for no new layout.
    lblPath->setFixedSize(lblPath->size());
    Timer1 = new forms::Timer(this, 1000, /*enabled=*/false);
    Timer1->setObjectName("Timer1");

    connect(Command1, &forms::CommandButton::Click, this, [this] { unload(); });
    connect(Timer1, &forms::Timer::Tick, this, &CheckInDrive::Timer1_Timer);
    repaintTimer_.setInterval(RepaintMs);
    connect(&repaintTimer_, &QTimer::timeout, this, &CheckInDrive::repaintNow);
    appendTimer_.setSingleShot(true);
    connect(&appendTimer_, &QTimer::timeout, this, &CheckInDrive::appendQueued);
    connect(&walk_, &WalkJob::reportsReady, this, &CheckInDrive::reportsReady);
    connect(&walk_, &WalkJob::ended, this, &CheckInDrive::walkEnded);
    waitTimer_.setSingleShot(true);
    waitTimer_.setInterval(WaitMs);
    connect(&waitTimer_, &QTimer::timeout, this, &CheckInDrive::Timer1_Timer);
    // The file actions and the uninstall file work on the lists as they stand, also while the
    // walk runs: it waits between two folders meanwhile.
    actions::connectActionIcons(
        this, {Image11, Image12, Image13, Image14}, [this](actions::Action action) {
            const snapshot::WalkPause pause(session_.walkSlot());
            actions::ListOf<forms::ListBox> newFiles(*lstNew);
            actions::ListOf<forms::ListBox> deletedFiles(*lstDel);
            actions::runInDriveCheck(session_.fileSystem(), session_.services(), action, newFiles,
                                     deletedFiles);
        });
    connect(Image1, &forms::Image::Click, this, &CheckInDrive::Image1_Click);
}

void CheckInDrive::Image1_Click() {
    const snapshot::WalkPause pause(session_.walkSlot());
    uninstall::createUninstallFile(
        session_.fileSystem(), session_.services(), session_.windowsDirectory(),
        lstNew->ListCount(), [this] { return uninstall::recordsFromDriveCheck(lstNew->Items()); });
}

void CheckInDrive::onLoad() {
    setCaption(checkWindowCaption(session_.currentDrive()));
    Command1->setFocus();
    Timer1->setEnabled(true);
}

void CheckInDrive::onUnload() {
    waitTimer_.stop(); // waiting for another walk: the wait ends
    // What the walk has gathered is never shown; the walk ends between two folders, before the
    // window is gone.
    walk_.end();
}

void CheckInDrive::Timer1_Timer() {
    // Once per opening.
    Timer1->setEnabled(false);
    CheckTree(kiv::main::driveRootFolder(session_.currentDrive()));
}

void CheckInDrive::CheckTree(const std::string& root) {
    if (const auto refusal = walk_.start({.root = root,
                                          .mode = snapshot::WalkMode::Check,
                                          .windowsDirectory = session_.windowsDirectory()},
                                         WalkJob::Reports::Gathered)) {
        waitForWalk(*refusal);
        return;
    }
    if (waiting_) {
        waiting_ = false;
        setCaption(checkWindowCaption(session_.currentDrive()));
        lblPath->setCaption("");
    }
    outcome_.reset();
    appending_.reset();
    taken_.clear();
    newAt_ = deletedAt_ = 0;
    showChanges(false);
    repaintTimer_.start();
}

// Another walk runs: the caption says so, the label names it, and the check starts once that
// walk has ended. A lock that cannot be had at all is named too, and not waited for.
void CheckInDrive::waitForWalk(const snapshot::WalkClaim::Refusal& refusal) {
    if (!isLoaded()) return;
    waiting_ = true;
    if (!refusal.held) {
        std::string reason = refusal.message;
        if (!reason.empty())
            reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        lblPath->setCaption(reason);
        return;
    }
    setCaption(std::string(WaitingCaption));
    lblPath->setCaption(refusal.holder.empty() ? "Another walk is running"
                                               : "Running: " + refusal.holder);
    waitTimer_.start();
}

// The job has reports: taken a moment later, with those that come meanwhile.
void CheckInDrive::reportsReady() {
    if (!appendTimer_.isActive()) appendTimer_.start(AppendEveryMs);
}

void CheckInDrive::appendQueued() {
    // Closed: no line is added and the caption stays.
    if (!isLoaded()) return;
    QElapsedTimer spent;
    spent.start();
    bool begun = false; // a folder was begun: the caption names the last one
    while (spent.elapsed() < AppendMs) {
        if (!appending_) {
            if (taken_.empty()) taken_ = walk_.takeReports();
            if (taken_.empty()) break;
            appending_ = std::move(taken_.front());
            taken_.pop_front();
            newAt_ = deletedAt_ = 0;
            begun = true;
        }
        appendStep(lstNew, appending_->folder, appending_->newFiles, newAt_, StepLines);
        appendStep(lstDel, appending_->folder, appending_->deletedFiles, deletedAt_, StepLines);
        if (appendedWhole(appending_->newFiles, newAt_) &&
            appendedWhole(appending_->deletedFiles, deletedAt_)) {
            lastFolder_ = std::move(appending_->folder);
            appending_.reset();
        }
    }
    // A folder whose name holds a line feed is shown quoted, as in the lists.
    if (begun)
        lblPath->setCaption(
            progressCaption(platform::text::shown(appending_ ? appending_->folder : lastFolder_)));
    if (!allShown()) {
        // More waits: the next portion at the next turn, after the input and paints waiting.
        appendTimer_.start(0);
        return;
    }
    if (outcome_) showDone();
}

bool CheckInDrive::allShown() const {
    return !appending_ && taken_.empty() && !walk_.reportsWaiting();
}

void CheckInDrive::walkEnded(const snapshot::WalkOutcome& outcome) {
    outcome_ = outcome;
    if (!isLoaded()) return;
    // What the walk left is appended at the next turn, not a tick later.
    if (!allShown()) {
        appendTimer_.start(0);
        return;
    }
    showDone();
}

// The walk is over and every line shown.
void CheckInDrive::showDone() {
    repaintTimer_.stop();
    appendTimer_.stop();
    showChanges(true);
    // Closed during the walk: nothing more changes. A walk that could not go on has ended all the
    // same: the window tells nothing of failures.
    if (!isLoaded() ||
        (outcome_->end != snapshot::WalkEnd::Done && outcome_->end != snapshot::WalkEnd::Failed))
        return;
    Command1->setCaption("Close");
    lblPath->setCaption(std::string(DoneCaption));
}

void CheckInDrive::repaintNow() {
    // At once: a repaint merely asked for could wait behind the next portion of lines, which
    // holds the repaints back again.
    showChanges(true);
    for (QWidget* widget : {static_cast<QWidget*>(lblPath), static_cast<QWidget*>(lstNew),
                            static_cast<QWidget*>(lstDel)})
        widget->repaint();
    showChanges(false);
}

void CheckInDrive::showChanges(bool shown) {
    for (QWidget* widget : {static_cast<QWidget*>(lblPath), static_cast<QWidget*>(lstNew),
                            static_cast<QWidget*>(lstDel)})
        if (widget->updatesEnabled() != shown) widget->setUpdatesEnabled(shown);
}

void showCheckInDrive(Session& session) {
    CheckInDrive window(session);
    window.showModal();
}

} // namespace kiv::drivecheck
