#pragma once
// Main: the main window. It runs the one-folder check and save and the whole-drive save, and
// keeps in the session what the other windows need of it (the Windows directory, the current
// drive). Its "Other hot stuff" items are wired by the program (see the app's menu glue).

#include "kiv/actions/file_actions.h"
#include "kiv/gui/session/session.h"
#include "kiv/gui/session/walk_job.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/control_table.h"
#include "platform/forms/dir_list.h"
#include "platform/forms/drive_list.h"
#include "platform/forms/file_list.h"
#include "platform/forms/form.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/list_box.h"

#include <QMenu>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::main {

// The greeting of a first run.
inline constexpr std::string_view WelcomeTitle = "Welcome to kiv.";
inline constexpr std::string_view WelcomeText =
    "Hi and welcome to Kiv. It seems that you're using it for the first time. Kiv will now "
    "automatically check all the file locations on drive c:\\. It is highly recommended, that you "
    "repeat this for all of your drives, so you can watch all file movements on your drives from "
    "now on. I hope you enjoy it. Vosk.";

class Main : public platform::forms::Form {
    Q_OBJECT
public:
    explicit Main(Session& session);

    // A whole-drive command's walk as every such command runs it: the hourglass, the pattern
    // "*.*", the mode's word ("Save" or "Delete") shown in lblMode, WalkTree from the root of
    // Drive1's drive; when it ends, both result lists emptied and the pointer back. False,
    // changing nothing, while another walk runs. Returns once the walk has started.
    bool walkWholeDrive(snapshot::WalkMode mode);
    // Shows the window as the program does after start-up: once the first run's save, when one
    // runs, is done.
    void showAfterStartUp();
    // The window's walk: a whole-drive save or delete, or the first run's save.
    const WalkJob& walkJob() const { return walk_; }

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    // Controls, named as the rest of the program knows them.
    platform::forms::Image* imgTitle;
    platform::forms::Image* Image4;
    platform::forms::Image* Image10;
    platform::forms::Image* Image9;
    platform::forms::Image* Image1;
    platform::forms::Image* Image2;
    platform::forms::Image* Image3;
    platform::forms::Image* Image6;
    platform::forms::Image* Image7;
    platform::forms::Image* Image8;
    platform::forms::Label* Label3;
    platform::forms::DriveListBox* Drive1;
    platform::forms::DirListBox* Dir1;
    platform::forms::Label* lblPath;
    std::array<platform::forms::Line*, 4> Line1;
    platform::forms::Label* Label1;
    platform::forms::ListBox* lstNew;
    platform::forms::Image* Image11;
    platform::forms::Image* Image12;
    platform::forms::Image* Image13;
    platform::forms::Image* Image5;
    platform::forms::Label* Label2;
    platform::forms::ListBox* lstDel;
    platform::forms::Image* Image14;
    platform::forms::FileListBox* File1;
    platform::forms::Label* lblWinDir;
    platform::forms::Label* lblMode;
    QMenu* mnuHotStuff;
    // Its items, in menu order (the separators mnuline1 and mnuLine2 between).
    QAction* mnuCheckInDrive;
    QAction* mnuUninstaller;
    QAction* mnuClearDustBin;
    QAction* mnuClearRecent;
    QAction* mnuClearClipboard;
    QAction* mnuUntouchFolders;
    QAction* mnuDeleteKivDat;

protected:
    void onLoad() override;   // Form_Load: start-up and the first-run test
    void onResize() override; // Form_Resize: the minimised caption

private:
    void buildHotStuffMenu();
    void Drive1_Change();
    void Dir1_Change();
    void Image1_Click();
    void Image2_Click();
    void Image3_Click();
    void Image5_Click();
    void Image6_Click();
    void Image7_Click();
    void Image10_MouseMove(int button, int shift, int x, int y);
    // Image11 to Image14: Copy, Delete, Execute (on lstNew) and Recover (on lstDel).
    void fileAction(actions::Action action);
    void firstRunTest();
    // The calling convention of every whole-drive walk: hourglass, mode word, walk (every file,
    // "*.*").
    // Returns false when the walk was refused because another one runs.
    bool walkDrive(const std::string& root, snapshot::WalkMode mode);
    // The rest of the calling convention, when the walk has ended.
    void walkEnded(const snapshot::WalkOutcome& outcome);
    void quit(); // Image8, Image9: the program ends
    void restorePointer();
    // The names the file list shows for folder (Dir1's, with one backslash), as it last listed
    // the folder: the check refreshes it first, the save does not.
    std::vector<std::string> shownNames(const std::string& folder) const;

    Session& session_;
    platform::dosfs::FileSystem& fs_;
    // The folder the result lists came from: the file actions and the uninstall file act on it.
    actions::CheckedFolder checked_;
    WalkJob walk_;
    bool emptyListsAfterWalk_ = false; // a whole-drive command's walk, not the first run's
    bool showAfterWalk_ = false;       // shown once the first run's save is done
};

} // namespace kiv::main
