#pragma once
// CheckInDrive: the drive-check window. One second after it opens it checks every folder of the
// main window's current drive against its snapshot and lists the new and the deleted files,
// folder by folder; closing it during the check ends the check. While another walk runs (another
// program's on the same prefix, or this program's), it waits for that walk to end, saying so in
// its caption, and then starts; closing it ends the wait.
//
// The check runs on a thread of its own. That thread turns each folder's findings into the
// lines the window shows and queues them; the window appends what is queued in bounded portions,
// one per turn of its event loop, so that no folder, however many files it holds, keeps the
// window from answering.

#include "kiv/drivecheck/check_tree.h"
#include "kiv/gui/session/session.h"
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
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv {
class WalkThread;
}

namespace kiv::drivecheck {

// One checked folder as the window shows it: the folder (for the progress caption) and the lines
// of both lists (each empty, or the folder line followed by the file lines).
struct CheckedLines {
    std::string folder;
    std::vector<std::string> newLines;
    std::vector<std::string> deletedLines;
};
// Takes the result's folder and names.
CheckedLines checkedLines(snapshot::FolderReport& result);

// The caption while another walk runs; the label names that walk ("Running: kiv save -r e:
// (process 4711)").
inline constexpr std::string_view WaitingCaption = "Waiting for another walk ...";

class CheckInDrive : public platform::forms::Form {
    Q_OBJECT
public:
    // Checks the session's current drive, with the untouchable-folders file under its Windows
    // directory, and walks under its walk slot.
    explicit CheckInDrive(Session& session);
    ~CheckInDrive() override;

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
    void onUnload() override; // ends the check at its next folder

private:
    // What the check's thread and the window share.
    struct Queue {
        std::mutex mutex;
        std::deque<CheckedLines> folders; // checked, not yet shown
        std::atomic<bool> stop = false;
    };

    void Timer1_Timer();
    void waitForWalk(const snapshot::WalkClaim::Refusal& refusal);
    void Image1_Click(); // "Create Uninstall File" from the new files, folder lines included
    static bool queueFolder(Queue& queue, snapshot::FolderReport& result);
    void appendQueued();
    bool allShown();
    void repaintNow();
    void showChanges(bool shown);

    Session& session_;
    std::shared_ptr<Queue> queue_;
    WalkThread* walk_ = nullptr;
    // Folders taken from the queue at once, the one being appended and how far its lines are,
    // the last one appended whole.
    std::deque<CheckedLines> taken_;
    std::optional<CheckedLines> appending_;
    std::size_t newAt_ = 0;
    std::size_t deletedAt_ = 0;
    // The window looks for queued folders every AppendEveryMs (a message per folder would cost
    // more than the folder's check), and at every turn of its event loop while more wait; each
    // turn appends lines for at most AppendMs, in steps of StepLines.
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
