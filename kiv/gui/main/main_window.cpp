#include "kiv/gui/main/main_window.h"

#include "common/windows_directory.h"
#include "kiv/gui/actions/action_clicks.h"
#include "kiv/gui/main/info_window.h"
#include "kiv/gui/session/program_icon.h"
#include "kiv/gui/uninstall/create_uninstall_file.h"
#include "kiv/snapshot/folder_read.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/tree_walk.h"
#include "kiv/startup/start_up.h"
#include "platform/dosfs/path_text.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/winapi/user32.h"

#include <utility>

namespace kiv::main {

namespace forms = platform::forms;
using forms::into;
using forms::TwipsRect;

namespace {

constexpr auto Shadow = forms::LineColour::ButtonShadow;
constexpr auto Highlight = forms::LineColour::ButtonHighlight;

// "Other hot stuff": its menu pops up at the button's top-right corner.
constexpr TwipsRect Image6Rect{195, 3405, 630, 660};

// Later rows lie above earlier ones: artwork first, then the click areas on it.
// clang-format off
constexpr forms::ControlRow Controls[] = {
    {"imgTitle", into<&Main::imgTitle>, {0, 0, 7500, 675}, {}, ":/title.png"},
    {"Image4", into<&Main::Image4>, {0, 480, 1005, 5550}, {}, ":/column.png"},
    {"Image10", into<&Main::Image10>, {45, 45, 7410, 360}},
    {"Image9", into<&Main::Image9>, {7140, 120, 255, 225}},
    {"Image1", into<&Main::Image1>, {195, 825, 630, 615}, "Check for movements in this folder"},
    {"Image2", into<&Main::Image2>, {210, 1680, 615, 645}, "Save movements for this folder"},
    {"Image3", into<&Main::Image3>, {210, 2565, 630, 630}, "Save movements for this whole drive"},
    {"Image6", into<&Main::Image6>, Image6Rect, "Other hot stuff"},
    {"Image7", into<&Main::Image7>, {195, 4290, 630, 630}, "Info about this thing"},
    {"Image8", into<&Main::Image8>, {195, 5160, 630, 630}, "Ehmm... quit!"},

    {"Label3", into<&Main::Label3>, {1200, 720, 2775, 255}, "Folder to check"},
    {"Drive1", into<&Main::Drive1>, {1200, 1080, 2775, 315}},
    {"Dir1", into<&Main::Dir1>, {1200, 1560, 2775, 4140}},
    {"lblPath", into<&Main::lblPath>, {4200, 720, 3135, 255}, "Path"},

    forms::lineRow("Line1(0)", into<&Main::Line1, 0>, 4200, 1080, 7320, 1080, Shadow),
    forms::lineRow("Line1(1)", into<&Main::Line1, 1>, 4200, 1095, 7320, 1095, Highlight),
    {"Label1", into<&Main::Label1>, {4200, 1200, 3255, 255}, "New files"},
    {"lstNew", into<&Main::lstNew>, {4200, 1440, 2775, 1815}},
    {"Image11", into<&Main::Image11>, {7080, 1440, 240, 240}, "Copy File", ":/copy.png"},
    {"Image12", into<&Main::Image12>, {7080, 1800, 240, 240}, "Delete File", ":/delete.png"},
    {"Image13", into<&Main::Image13>, {7080, 2160, 240, 240}, "Execute File", ":/execute.png"},
    {"Image5", into<&Main::Image5>, {7080, 2520, 240, 240}, "Create uninstall file",
     ":/uninstall.png"},

    forms::lineRow("Line1(2)", into<&Main::Line1, 2>, 4200, 3480, 7320, 3480, Shadow),
    forms::lineRow("Line1(3)", into<&Main::Line1, 3>, 4200, 3495, 7320, 3495, Highlight),
    {"Label2", into<&Main::Label2>, {4200, 3600, 3255, 255}, "Deleted files"},
    {"lstDel", into<&Main::lstDel>, {4200, 3840, 2775, 1815}},
    {"Image14", into<&Main::Image14>, {7080, 3840, 240, 240}, "Recover file from the dust-bin",
     ":/recover.png"},

    {.name = "File1", .slot = into<&Main::File1>, .rect = {2205, 6015, 1215, 285},
     .visible = false},
    // Below the visible client area: it holds the Windows directory for the other windows.
    {"lblWinDir", into<&Main::lblWinDir>, {150, 6120, 2085, 210}, "windir"},
    {.name = "lblMode", .slot = into<&Main::lblMode>, .rect = {3015, 6390, 2055, 255},
     .caption = "lblMode", .visible = false},
};
// clang-format on

void fill(forms::ListBox* list, std::vector<std::string>&& entries) {
    list->AddItems(std::move(entries));
}

} // namespace

std::span<const forms::ControlRow> Main::controlTable() {
    return Controls;
}

Main::Main(Session& session)
    : session_(session), fs_(session.fileSystem()), walk_(fs_, session.walkSlot()) {
    session_.setMainWindow(this);
    setCaption("");
    setBorder(Border::FixedDialog, /*controlBox=*/false, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(7500, 6000);
    setBackColourRole(QPalette::Window);
    setWindowIcon(programIcon());

    forms::buildControls(*this, controlTable(), &fs_);
    QPalette white = Drive1->palette();
    white.setColor(QPalette::Base, Qt::white);
    Drive1->setPalette(white);
    // One line high: a wrapped path would lose its second line, and with it the folder checked.
    lblPath->setElidedPath(true);
    File1->setShowHidden(true);
    File1->setShowSystem(true);
    buildHotStuffMenu();

    connect(Drive1, &forms::DriveListBox::Change, this, &Main::Drive1_Change);
    connect(Dir1, &forms::DirListBox::Change, this, &Main::Dir1_Change);
    connect(Image1, &forms::Image::Click, this, &Main::Image1_Click);
    connect(Image2, &forms::Image::Click, this, &Main::Image2_Click);
    connect(Image3, &forms::Image::Click, this, &Main::Image3_Click);
    connect(Image5, &forms::Image::Click, this, &Main::Image5_Click);
    connect(Image6, &forms::Image::Click, this, &Main::Image6_Click);
    connect(Image7, &forms::Image::Click, this, &Main::Image7_Click);
    connect(Image8, &forms::Image::Click, this, &Main::quit);
    connect(Image9, &forms::Image::Click, this, &Main::quit);
    connect(Image10, &forms::Image::MouseMove, this, &Main::Image10_MouseMove);
    actions::connectActionIcons(this, {Image11, Image12, Image13, Image14},
                                [this](actions::Action action) { fileAction(action); });
    connect(&walk_, &WalkJob::ended, this, &Main::walkEnded);
}

void Main::buildHotStuffMenu() {
    // Never shown as a menu bar; its items form the popup of "Other hot stuff".
    mnuHotStuff = new QMenu(this);
    mnuHotStuff->setObjectName("mnuHotStuff");
    const auto item = [this](const char* name, const char* caption) {
        QAction* action = mnuHotStuff->addAction(QString::fromUtf8(caption));
        action->setObjectName(name);
        return action;
    };
    const auto separator = [this](const char* name) {
        mnuHotStuff->addSeparator()->setObjectName(name);
    };
    mnuCheckInDrive = item("mnuCheckInDrive", "Check for movements in the whole drive");
    mnuUninstaller = item("mnuUninstaller", "Uninstaller");
    separator("mnuline1");
    mnuClearDustBin = item("mnuClearDustBin", "Clear Dust Bin");
    mnuClearRecent = item("mnuClearRecent", "Clear Recent Documents");
    mnuClearClipboard = item("mnuClearClipboard", "Clear Clipboard");
    separator("mnuLine2");
    mnuUntouchFolders = item("mnuUntouchFolders", "Define untouchable folders");
    mnuDeleteKivDat = item("mnuDeleteKivDat", "Delete all kiv.dat files");
}

void Main::onLoad() {
    // Without a drive c: the window starts on the root of the drive the list shows instead.
    if (!Drive1->setDrive("c:\\")) Drive1_Change();
    // Started in c:\ the folder list already stands there and fires no Change, yet the path label
    // and the file list must show the start folder all the same.
    const std::string before = Dir1->Path();
    if (!Dir1->setPath("c:\\") || Dir1->Path() == before) Dir1_Change();
    session_.setWindowsDirectory(common::windowsDirectory());
    lblWinDir->setCaption(session_.windowsDirectory());
    firstRunTest();
}

void Main::firstRunTest() {
    if (!isFirstRun(fs_)) return;
    session_.services().messageBox(std::string(WelcomeText), forms::vbOKOnly | forms::vbInformation,
                                   std::string(WelcomeTitle));
    walkDrive(driveRootFolder(Drive1->Drive()), snapshot::WalkMode::Save);
}

void Main::onResize() {
    if (isMinimized())
        setCaption("kiv");
    else if (!isMaximized())
        setCaption("");
}

void Main::Drive1_Change() {
    // The folder list reads the drive between two folders of a walk.
    const snapshot::WalkPause pause(session_.walkSlot());
    // A drive that cannot be read leaves the drive list on the drive the folder list and lblPath
    // still show: a whole-drive command must not take a drive the label does not name.
    Dir1->followDrive(*Drive1);
    session_.setCurrentDrive(Drive1->Drive());
}

void Main::Dir1_Change() {
    const snapshot::WalkPause pause(session_.walkSlot());
    session_.setCurrentDrive(Drive1->Drive());
    // Without any drive there is no folder to show, and nothing to check or save.
    if (Dir1->Path().empty()) {
        lblPath->setCaption("");
        return;
    }
    // The folder list has just read the folder: the file list shows its files from that listing.
    File1->setPath(Dir1->Path(), Dir1->takeListing());
    lblPath->setCaption(pathLabelCaption(Dir1->Path()));
}

void Main::Image1_Click() {
    // Between two folders of a walk: the check reads the folder's kiv.dat, and may make it.
    const snapshot::WalkPause pause(session_.walkSlot());
    // An empty path would name the program's working directory, outside every drive.
    if (!isDriveFolder(Dir1->Path())) return;
    lstNew->Clear();
    lstDel->Clear();
    File1->Refresh();
    const auto folder = platform::dosfs::withOneBackslash(Dir1->Path());
    checked_ = actions::checkedFolder(fs_, lblPath->Caption(), folder);
    auto result =
        snapshot::checkFolder(fs_, session_.windowsDirectory(), folder, shownNames(folder));
    fill(lstNew, std::move(result.newFiles));
    fill(lstDel, std::move(result.deletedFiles));
}

void Main::Image2_Click() {
    const snapshot::WalkPause pause(session_.walkSlot());
    if (!isDriveFolder(Dir1->Path())) return;
    forms::setMousePointer(forms::Pointer::Hourglass);
    const auto folder = platform::dosfs::withOneBackslash(Dir1->Path());
    // The folder's files as the file list last showed them, not refreshed: a file made since then
    // is new to the next check.
    const auto outcome =
        snapshot::saveFolder(fs_, session_.windowsDirectory(), folder, shownNames(folder));
    if (outcome != snapshot::SaveOutcome::Untouchable) {
        lstNew->Clear();
        lstDel->Clear();
    }
    restorePointer();
}

std::vector<std::string> Main::shownNames(const std::string& folder) const {
    // The file list follows the folder list at every change; only a folder it could not list
    // leaves it elsewhere, and then the folder's names are the ones it would have shown.
    if (!File1->Path().empty() && File1->Path() == Dir1->Path()) return File1->Items();
    return snapshot::fileListNames(fs_, folder);
}

void Main::Image3_Click() {
    walkWholeDrive(snapshot::WalkMode::Save);
}

bool Main::walkWholeDrive(snapshot::WalkMode mode) {
    // A second walk while one runs would fight over the index and the mode word.
    if (!walkDrive(driveRootFolder(Drive1->Drive()), mode)) return false;
    // Both result lists are emptied when the walk ends (walkEnded).
    emptyListsAfterWalk_ = true;
    return true;
}

void Main::Image6_Click() {
    // The menu and the command picked in it, with any window it opens modally, run between two
    // folders of a walk.
    const snapshot::WalkPause pause(session_.walkSlot());
    // The same place wherever the button was clicked.
    forms::PopupMenu(this, mnuHotStuff, Image6Rect.left + Image6Rect.width, Image6Rect.top);
}

bool Main::walkDrive(const std::string& root, snapshot::WalkMode mode) {
    if (session_.walkSlot().busy() || !isDriveFolder(root)) return false;
    // The walk takes its mode as a value, so a command run during the walk cannot change a walk
    // under way. The job claims the slot before its thread starts, so that a click meanwhile
    // finds it busy.
    if (walk_.start({.root = root, .mode = mode, .windowsDirectory = session_.windowsDirectory()}))
        return false;
    forms::setMousePointer(forms::Pointer::Hourglass);
    // Shown only.
    lblMode->setCaption(mode == snapshot::WalkMode::Save ? "Save" : "Delete");
    emptyListsAfterWalk_ = false;
    return true;
}

void Main::walkEnded(const snapshot::WalkOutcome& outcome) {
    forms::setMousePointer(forms::Pointer::Default);
    // A walk that could not go on has run all the same: the window tells nothing of failures.
    const bool walked =
        outcome.end == snapshot::WalkEnd::Done || outcome.end == snapshot::WalkEnd::Failed;
    if (walked && std::exchange(emptyListsAfterWalk_, false)) {
        lstNew->Clear();
        lstDel->Clear();
    }
    if (showAfterWalk_) {
        showAfterWalk_ = false;
        showModeless();
    }
}

void Main::showAfterStartUp() {
    // The first run's save is done before the window is shown.
    if (walk_.running())
        showAfterWalk_ = true;
    else
        showModeless();
}

void Main::restorePointer() {
    // A command run during a walk must not take the walk's hourglass away.
    forms::setMousePointer(session_.walkSlot().busy() ? forms::Pointer::Hourglass
                                                      : forms::Pointer::Default);
}

void Main::fileAction(actions::Action action) {
    // The action and the questions it asks keep a walk waiting between two folders.
    const snapshot::WalkPause pause(session_.walkSlot());
    actions::ListOf<forms::ListBox> newFiles(*lstNew);
    actions::ListOf<forms::ListBox> deletedFiles(*lstDel);
    actions::runInMain(fs_, session_.services(), action, checked_, newFiles, deletedFiles);
}

void Main::Image5_Click() {
    const snapshot::WalkPause pause(session_.walkSlot());
    uninstall::createUninstallFile(
        fs_, session_.services(), session_.windowsDirectory(), lstNew->ListCount(),
        [this] { return uninstall::recordsFromMain(checked_.caption, lstNew->Items()); });
}

void Main::Image7_Click() {
    // A walk waits while Info is open.
    const snapshot::WalkPause pause(session_.walkSlot());
    Info info;
    info.showModal();
}

void Main::quit() {
    // At once, but never in the middle of a walk's folder.
    const snapshot::WalkPause pause(session_.walkSlot());
    forms::endProgram();
}

void Main::Image10_MouseMove(int button, int /*shift*/, int /*x*/, int /*y*/) {
    if (button != 1) return;
    static const long zero = 0;
    platform::winapi::ReleaseCapture();
    platform::winapi::SendMessageA(this, platform::winapi::WM_NCLBUTTONDOWN,
                                   platform::winapi::HTCAPTION, &zero);
}

} // namespace kiv::main
