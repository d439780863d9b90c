#pragma once
// CheckInDrive: the drive-check window. One second after it opens it checks every folder of the
// main window's current drive against its snapshot and lists the new and the deleted files,
// folder by folder; closing it during the check ends the check.

#include "kiv/drivecheck/check_tree.h"
#include "kiv/session/session.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_table.h"
#include "platform/forms/form.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/list_box.h"
#include "platform/forms/timer.h"

#include <QElapsedTimer>

#include <array>
#include <span>

namespace kiv::drivecheck {

class CheckInDrive : public platform::forms::Form {
    Q_OBJECT
public:
    // Checks the session's current drive, with the untouchable-folders file under its Windows
    // directory, and walks under its walk slot.
    explicit CheckInDrive(Session& session);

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
    void onLoad() override; // Form_Load: the caption; Timer1 starts

private:
    void Timer1_Timer();
    void Image1_Click(); // "Create Uninstall File" from the new files, folder lines included
    bool publish(FolderResult& result);
    bool yieldToEvents();
    void showChanges(bool shown);

    Session& session_;
    // The lines and the progress line change for every folder, far more often than a screen
    // shows; they are repainted at most every RepaintMs while the walk runs.
    static constexpr int RepaintMs = 25;
    QElapsedTimer sinceRepaint_;
};

// Shows a new CheckInDrive modally over main and returns when it is closed.
void showCheckInDrive(Session& session);

} // namespace kiv::drivecheck
