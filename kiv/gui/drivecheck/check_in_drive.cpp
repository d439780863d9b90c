#include "kiv/gui/drivecheck/check_in_drive.h"

#include "kiv/actions/result_list.h"
#include "kiv/gui/actions/action_clicks.h"
#include "kiv/gui/session/program_icon.h"
#include "kiv/gui/session/walk_thread.h"
#include "kiv/gui/uninstall/create_uninstall_file.h"
#include "kiv/startup/start_up.h"
#include "kiv/uninstall/uninstall_file.h"
#include "platform/forms/system.h"
#include "platform/text/shown.h"

#include <QElapsedTimer>
#include <QPointer>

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

// A list's lines of one folder: its folder line and a line per name, or none without names.
std::vector<std::string> folderLines(const std::string& folder, std::vector<std::string>&& names) {
    std::vector<std::string> lines;
    if (names.empty()) return lines;
    lines.reserve(names.size() + 1);
    lines.push_back(folderLine(folder));
    // Each name becomes its line where it stands: a short one needs no new memory.
    for (auto& name : names) {
        name.insert(name.begin(), '\t');
        lines.push_back(std::move(name));
    }
    return lines;
}

// Appends up to StepLines of lines from at on, then selects the last line, as after each folder.
void appendStep(forms::ListBox* list, std::vector<std::string>& lines, std::size_t& at,
                std::size_t step) {
    if (at >= lines.size()) return;
    const std::size_t end = std::min(lines.size(), at + step);
    if (at == 0 && end == lines.size()) {
        list->AddItems(std::move(lines));
    } else {
        std::vector<std::string> part(std::make_move_iterator(lines.begin() + at),
                                      std::make_move_iterator(lines.begin() + end));
        list->AddItems(std::move(part));
    }
    at = end;
    list->setListIndex(list->ListCount() - 1);
}
} // namespace

CheckedLines checkedLines(snapshot::FolderReport& result) {
    CheckedLines lines{{},
                       folderLines(result.folder, std::move(result.newFiles)),
                       folderLines(result.folder, std::move(result.deletedFiles))};
    lines.folder = std::move(result.folder);
    return lines;
}

std::span<const forms::ControlRow> CheckInDrive::controlTable() {
    return Controls;
}

CheckInDrive::CheckInDrive(Session& session) : session_(session) {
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
    connect(&appendTimer_, &QTimer::timeout, this, &CheckInDrive::appendQueued);
    waitTimer_.setSingleShot(true);
    waitTimer_.setInterval(WaitMs);
    connect(&waitTimer_, &QTimer::timeout, this, &CheckInDrive::Timer1_Timer);
    // The file actions and the uninstall file work on the lists as they stand, also while the
    // walk runs (it waits between two folders meanwhile).
    actions::connectActionIcons(
        this, {Image11, Image12, Image13, Image14}, [this](actions::Action action) {
            actions::ListOf<forms::ListBox> newFiles(*lstNew);
            actions::ListOf<forms::ListBox> deletedFiles(*lstDel);
            actions::runInDriveCheck(session_.fileSystem(), session_.services(), action, newFiles,
                                     deletedFiles);
        });
    connect(Image1, &forms::Image::Click, this, &CheckInDrive::Image1_Click);
}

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

CheckInDrive::~CheckInDrive() {
    // Gone during its walk: the walk ends at its next folder, and its queued lines with it.
    if (queue_) queue_->stop.store(true, std::memory_order_release);
}

void CheckInDrive::onUnload() {
    waitTimer_.stop(); // waiting for another walk: the wait ends
    // Whatever the walk's thread has queued is never shown; the walk ends at its next folder.
    if (queue_) queue_->stop.store(true, std::memory_order_release);
    if (walk_ != nullptr) walk_->recheck();
}

void CheckInDrive::Timer1_Timer() {
    // Once per opening: the event loop turns during the walk, where the timer would fire again.
    Timer1->setEnabled(false);
    snapshot::WalkSlot& slot = session_.walkSlot();
    // Claimed here, before the walk's thread starts, so that a click meanwhile finds it busy.
    const snapshot::WalkClaim claim(slot);
    if (!claim.held()) {
        waitForWalk(claim.refusal());
        return;
    }
    if (waiting_) {
        waiting_ = false;
        setCaption(checkWindowCaption(session_.currentDrive()));
        lblPath->setCaption("");
    }
    auto& fs = session_.fileSystem();
    const std::string windowsDirectory = session_.windowsDirectory();
    const std::string root = kiv::main::driveRootFolder(session_.currentDrive());
    auto queue = std::make_shared<Queue>();
    queue_ = queue;
    appending_.reset();
    taken_.clear();
    newAt_ = deletedAt_ = 0;
    showChanges(false);
    repaintTimer_.start();
    appendTimer_.start(AppendEveryMs);
    QPointer<CheckInDrive> self(this);
    snapshot::WalkOutcome outcome{snapshot::WalkEnd::Refused, {}, 0, {}};
    {
        WalkThread walk(slot);
        walk_ = &walk;
        walk.start([&, queue] {
            struct Sink : snapshot::WalkSink {
                Queue& queue;
                explicit Sink(Queue& to) : queue(to) {}
                bool folder(snapshot::FolderReport& report) override {
                    return queueFolder(queue, report);
                }
                // Every click or key of the walk's time is handled while the walk stands between
                // two folders (WalkTree pauses there).
                bool between(std::string_view) override {
                    return !queue.stop.load(std::memory_order_acquire);
                }
            } sink(*queue);
            outcome = snapshot::WalkTree(fs, claim,
                                         {.root = root,
                                          .mode = snapshot::WalkMode::Check,
                                          .windowsDirectory = windowsDirectory},
                                         sink);
        });
        walk.exec([self] {
            if (self.isNull() || self->allShown()) return true;
            // The walk is over: what it left is appended at the next turn, not a tick later.
            self->appendTimer_.setInterval(0);
            return false;
        });
        if (self.isNull()) return;
        walk_ = nullptr;
    }
    repaintTimer_.stop();
    appendTimer_.stop();
    showChanges(true);
    queue_.reset();
    // Closed during the walk: nothing more changes. A walk that could not go on has ended all the
    // same: the window tells nothing of failures.
    if (!isLoaded() ||
        (outcome.end != snapshot::WalkEnd::Done && outcome.end != snapshot::WalkEnd::Failed))
        return;
    Command1->setCaption("Close");
    lblPath->setCaption(std::string(DoneCaption));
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

// On the walk's thread: the folder's lines are made there, and queued for the window, which
// looks for them on its own. Of folders in a row without lines only the last is kept: all the
// window shows of them is the progress caption.
bool CheckInDrive::queueFolder(Queue& queue, snapshot::FolderReport& result) {
    CheckedLines lines = checkedLines(result);
    const bool none = lines.newLines.empty() && lines.deletedLines.empty();
    {
        const std::lock_guard lock(queue.mutex);
        if (none && !queue.folders.empty() && queue.folders.back().newLines.empty() &&
            queue.folders.back().deletedLines.empty())
            queue.folders.back().folder = std::move(lines.folder);
        else
            queue.folders.push_back(std::move(lines));
    }
    return !queue.stop.load(std::memory_order_acquire);
}

void CheckInDrive::appendQueued() {
    if (!queue_ || walk_ == nullptr) return;
    // Closed: no line is added and the caption stays.
    if (!isLoaded()) return;
    QElapsedTimer spent;
    spent.start();
    bool begun = false; // a folder was begun: the caption names the last one
    while (spent.elapsed() < AppendMs) {
        if (!appending_) {
            if (taken_.empty()) {
                const std::lock_guard lock(queue_->mutex);
                taken_.swap(queue_->folders);
            }
            if (taken_.empty()) break;
            appending_ = std::move(taken_.front());
            taken_.pop_front();
            newAt_ = deletedAt_ = 0;
            begun = true;
        }
        appendStep(lstNew, appending_->newLines, newAt_, StepLines);
        appendStep(lstDel, appending_->deletedLines, deletedAt_, StepLines);
        if (newAt_ >= appending_->newLines.size() &&
            deletedAt_ >= appending_->deletedLines.size()) {
            lastFolder_ = std::move(appending_->folder);
            appending_.reset();
        }
    }
    // A folder whose name holds a line feed is shown quoted, as in the lists.
    if (begun)
        lblPath->setCaption(
            progressCaption(platform::text::shown(appending_ ? appending_->folder : lastFolder_)));
    if (allShown()) {
        appendTimer_.setInterval(AppendEveryMs);
        walk_->recheck();
        return;
    }
    // More waits: the next portion at the next turn, after the input and paints waiting.
    appendTimer_.setInterval(0);
}

bool CheckInDrive::allShown() {
    if (!isLoaded() || !queue_) return true;
    if (appending_ || !taken_.empty()) return false;
    const std::lock_guard lock(queue_->mutex);
    return queue_->folders.empty();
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
