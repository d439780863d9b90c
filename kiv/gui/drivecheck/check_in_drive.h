#pragma once
// CheckInDrive: the drive-check window. One second after it opens it checks every folder of the
// main window's current drive against its snapshot and lists the new and the deleted files,
// folder by folder; closing it during the check ends the check. While another walk runs (another
// program's on the same prefix, or this program's), it waits for that walk to end, saying so in
// its caption, and then starts; closing it ends the wait.
//
// The check is a WalkJob: it runs on a thread of its own and gathers each folder's report; the
// window takes them in batches and appends their lines in bounded portions, one per turn of its
// event loop, so that no folder, however many files it holds, keeps the window from answering.
// When the walk has ended and every line is shown, the window says "Done ...".

#include "kiv/gui/session/session.h"
#include "kiv/gui/session/walk_job.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_table.h"
#include "platform/forms/form.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/list_box.h"
#include "platform/forms/timer.h"

#include <QTimer>

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::drivecheck {

// The window's texts.
inline constexpr std::string_view DoneCaption = "Done ...";
// "Check movements in drive " and the first two characters of the drive list's text ("c:").
std::string checkWindowCaption(std::string_view driveText);
// "Checking " + the folder lower-cased + " ...".
std::string progressCaption(std::string_view folder);
// A folder line: the folder's path lower-cased. A file line is a TAB and the name.
std::string folderLine(std::string_view folder);

// The caption while another walk runs; the label names that walk ("Running: kiv save -r e:
// (process 4711)").
inline constexpr std::string_view WaitingCaption = "Waiting for another walk ...";

class CheckInDrive : public platform::forms::Form {
    Q_OBJECT
public:
    // Checks the session's current drive, with the untouchable-folders file under its Windows
    // directory, and walks under its walk slot.
    explicit CheckInDrive(Session& session);

    // The check's walk (CheckTree).
    const WalkJob& walkJob() const { return walk_; }

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    // Controls, named as the rest of the program knows them.
    platform::forms::Label* lblPath;
    std::array<platform::forms::Line*, 2> Line3;
    std::array<platform::forms::Line*, 3> Line2;
    platform::forms::Line* Line1;
    platform::forms::Label* Label1;
    platform::forms::ListBox* lstNew;
    platform::forms::Image* Image11;
    platform::forms::Image* Image12;
    platform::forms::Image* Image13;
    platform::forms::Image* Image1;
    platform::forms::Label* Label2;
    platform::forms::ListBox* lstDel;
    platform::forms::Image* Image14;
    platform::forms::CommandButton* Command1;
    platform::forms::Timer* Timer1;

protected:
    void onLoad() override;   // Form_Load: the caption; Timer1 starts
    void onUnload() override; // ends the check between two folders

private:
    void Timer1_Timer();
    // The walk of the drive from root, started as a job; while the slot is taken, the window
    // waits for it.
    void CheckTree(const std::string& root);
    void waitForWalk(const snapshot::WalkClaim::Refusal& refusal);
    void Image1_Click(); // "Create Uninstall File" from the new files, folder lines included
    void reportsReady();
    void appendQueued();
    void walkEnded(const snapshot::WalkOutcome& outcome);
    void showDone();
    bool allShown() const;
    void repaintNow();
    void showChanges(bool shown);

    Session& session_;
    WalkJob walk_;
    std::optional<snapshot::WalkOutcome> outcome_; // the walk has ended
    // Folders taken from the job at once, the one being appended and how far each of its lists
    // is (line 0 the folder line, then a line per name), the last one appended whole.
    std::deque<snapshot::FolderReport> taken_;
    std::optional<snapshot::FolderReport> appending_;
    std::size_t newAt_ = 0;
    std::size_t deletedAt_ = 0;
    // The window takes the job's reports AppendEveryMs after it says there are some (a message
    // per folder would cost more than the folder's check), and at every turn of its event loop
    // while more wait; each turn appends lines for at most AppendMs, in steps of StepLines.
    static constexpr int AppendEveryMs = 5;
    static constexpr int AppendMs = 4;
    static constexpr std::size_t StepLines = 2048;
    // The lines and the progress line change far more often than a screen shows; while the walk
    // runs they are repainted at most every RepaintMs.
    static constexpr int RepaintMs = 25;
    // While it waits for another walk, it tries again every WaitMs.
    static constexpr int WaitMs = 200;
    QTimer waitTimer_;
    bool waiting_ = false;
    QTimer repaintTimer_;
    QTimer appendTimer_;
    std::string lastFolder_;
};

// Shows a new CheckInDrive modally over main and returns when it is closed.
void showCheckInDrive(Session& session);

} // namespace kiv::drivecheck
