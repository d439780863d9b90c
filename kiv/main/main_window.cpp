#include "kiv/main/main_window.h"

#include "common/windows_directory.h"
#include "kiv/actions/action_clicks.h"
#include "kiv/main/info_window.h"
#include "kiv/main/program_icon.h"
#include "kiv/main/start_up.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/tree_walk.h"
#include "kiv/uninstall/create_uninstall_file.h"
#include "kiv/uninstall/uninstall_file.h"
#include "platform/dosfs/path_text.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "platform/winapi/user32.h"

#include <utility>

namespace kiv::main {

namespace forms = platform::forms;
using forms::TwipsRect;

namespace {

forms::Image* clickArea(QWidget* parent, TwipsRect rect, const char* tip) {
    auto* image = new forms::Image(parent, rect);
    image->setTip(tip);
    return image;
}

forms::Image* icon(QWidget* parent, TwipsRect rect, const char* picture, const char* tip) {
    auto* image = new forms::Image(parent, rect, picture);
    image->setTip(tip);
    return image;
}

// "Other hot stuff": its menu pops up at the button's top-right corner.
constexpr TwipsRect Image6Rect{195, 3405, 630, 660};

void fill(forms::ListBox* list, const std::vector<std::string>& entries) {
    for (const auto& entry : entries)
        list->AddItem(entry);
}

} // namespace

Main::Main(platform::dosfs::FileSystem& fs) : fs_(fs) {
    setCaption("");
    setBorder(Border::FixedDialog, /*controlBox=*/false, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(7500, 6000);
    setBackColourRole(QPalette::Window);
    setWindowIcon(programIcon());

    // Children created later lie above earlier ones: artwork first, then the click areas on it.
    imgTitle = new forms::Image(this, {0, 0, 7500, 675}, ":/title.png");
    Image4 = new forms::Image(this, {0, 480, 1005, 5550}, ":/column.png");
    Image10 = new forms::Image(this, {45, 45, 7410, 360});
    Image9 = new forms::Image(this, {7140, 120, 255, 225});
    Image1 = clickArea(this, {195, 825, 630, 615}, "Check for movements in this folder");
    Image2 = clickArea(this, {210, 1680, 615, 645}, "Save movements for this folder");
    Image3 = clickArea(this, {210, 2565, 630, 630}, "Save movements for this whole drive");
    Image6 = clickArea(this, Image6Rect, "Other hot stuff");
    Image7 = clickArea(this, {195, 4290, 630, 630}, "Info about this thing");
    Image8 = clickArea(this, {195, 5160, 630, 630}, "Ehmm... quit!");

    Label3 = new forms::Label(this, {1200, 720, 2775, 255}, "Folder to check");
    Drive1 = new forms::DriveListBox(this, {1200, 1080, 2775, 315}, fs_);
    QPalette white = Drive1->palette();
    white.setColor(QPalette::Base, Qt::white);
    Drive1->setPalette(white);
    Dir1 = new forms::DirListBox(this, {1200, 1560, 2775, 4140}, fs_);
    lblPath = new forms::Label(this, {4200, 720, 3135, 255}, "Path");

    Line1[0] = new forms::Line(this, 4200, 1080, 7320, 1080, forms::LineColour::ButtonShadow);
    Line1[1] = new forms::Line(this, 4200, 1095, 7320, 1095, forms::LineColour::ButtonHighlight);
    Label1 = new forms::Label(this, {4200, 1200, 3255, 255}, "New files");
    lstNew = new forms::ListBox(this, {4200, 1440, 2775, 1815});
    Image11 = icon(this, {7080, 1440, 240, 240}, ":/copy.png", "Copy File");
    Image12 = icon(this, {7080, 1800, 240, 240}, ":/delete.png", "Delete File");
    Image13 = icon(this, {7080, 2160, 240, 240}, ":/execute.png", "Execute File");
    Image5 = icon(this, {7080, 2520, 240, 240}, ":/uninstall.png", "Create uninstall file");

    Line1[2] = new forms::Line(this, 4200, 3480, 7320, 3480, forms::LineColour::ButtonShadow);
    Line1[3] = new forms::Line(this, 4200, 3495, 7320, 3495, forms::LineColour::ButtonHighlight);
    Label2 = new forms::Label(this, {4200, 3600, 3255, 255}, "Deleted files");
    lstDel = new forms::ListBox(this, {4200, 3840, 2775, 1815});
    Image14 = icon(this, {7080, 3840, 240, 240}, ":/recover.png", "Recover file from the dust-bin");

    File1 = new forms::FileListBox(this, {2205, 6015, 1215, 285}, fs_);
    File1->setShowHidden(true);
    File1->setShowSystem(true);
    File1->setVisible(false);
    // Below the visible client area: it holds the Windows directory for the other windows.
    lblWinDir = new forms::Label(this, {150, 6120, 2085, 210}, "windir");
    lblMode = new forms::Label(this, {3015, 6390, 2055, 255}, "lblMode");
    lblMode->setVisible(false);
    buildHotStuffMenu();

    connect(Drive1, &forms::DriveListBox::Change, this, &Main::Drive1_Change);
    connect(Dir1, &forms::DirListBox::Change, this, &Main::Dir1_Change);
    connect(Image1, &forms::Image::Click, this, &Main::Image1_Click);
    connect(Image2, &forms::Image::Click, this, &Main::Image2_Click);
    connect(Image3, &forms::Image::Click, this, &Main::Image3_Click);
    connect(Image5, &forms::Image::Click, this, &Main::Image5_Click);
    connect(Image6, &forms::Image::Click, this, &Main::Image6_Click);
    connect(Image7, &forms::Image::Click, this, &Main::Image7_Click);
    connect(Image8, &forms::Image::Click, this, [] { forms::endProgram(); });
    connect(Image9, &forms::Image::Click, this, [] { forms::endProgram(); });
    connect(Image10, &forms::Image::MouseMove, this, &Main::Image10_MouseMove);
    using actions::Action;
    const std::pair<forms::Image*, Action> fileActions[] = {
        {Image11, Action::Copy},
        {Image12, Action::Delete},
        {Image13, Action::Execute},
        {Image14, Action::Recover},
    };
    for (const auto& [image, action] : fileActions)
        connect(image, &forms::Image::Click, this,
                [this, action] { fileAction(static_cast<int>(action)); });
}

void Main::buildHotStuffMenu() {
    // Never shown as a menu bar; its items form the popup of "Other hot stuff".
    mnuHotStuff = new QMenu(this);
    mnuHotStuff->setObjectName("mnuHotStuff");
    const struct {
        const char* name;
        const char* caption;
    } items[] = {
        {"mnuCheckInDrive", "Check for movements in the whole drive"},
        {"mnuUninstaller", "Uninstaller"},
        {"mnuline1", "-"},
        {"mnuClearDustBin", "Clear Dust Bin"},
        {"mnuClearRecent", "Clear Recent Documents"},
        {"mnuClearClipboard", "Clear Clipboard"},
        {"mnuLine2", "-"},
        {"mnuUntouchFolders", "Define untouchable folders"},
        {"mnuDeleteKivDat", "Delete all kiv.dat files"},
    };
    for (const auto& item : items) {
        QAction* action = std::string_view(item.caption) == "-"
                              ? mnuHotStuff->addSeparator()
                              : mnuHotStuff->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(item.name);
    }
}

void Main::onLoad() {
    // Without a drive c: the window starts on the root of the drive the list shows instead.
    if (!Drive1->setDrive("c:\\")) Drive1_Change();
    // Started in c:\ the folder list already stands there and fires no Change, yet the path label
    // and the file list must show the start folder all the same.
    const std::string before = Dir1->Path();
    if (!Dir1->setPath("c:\\") || Dir1->Path() == before) Dir1_Change();
    lblWinDir->setCaption(common::windowsDirectory());
    firstRunTest();
}

void Main::firstRunTest() {
    if (!isFirstRun(fs_)) return;
    forms::MsgBox(std::string(WelcomeText), forms::vbOKOnly | forms::vbInformation,
                  std::string(WelcomeTitle));
    walkDrive(driveRootFolder(Drive1->Drive()), "Save");
}

void Main::onResize() {
    if (isMinimized())
        setCaption("kiv");
    else if (!isMaximized())
        setCaption("");
}

void Main::Drive1_Change() {
    // The drive text carries the label after the letter and colon ("d: [data]").
    Dir1->setPath(Drive1->Drive().substr(0, 2));
}

void Main::Dir1_Change() {
    // Without any drive there is no folder to show, and nothing to check or save.
    if (Dir1->Path().empty()) {
        lblPath->setCaption("");
        return;
    }
    File1->setPath(Dir1->Path());
    lblPath->setCaption(pathLabelCaption(Dir1->Path()));
}

void Main::Image1_Click() {
    // An empty path would name the program's working directory, outside every drive.
    if (!isDriveFolder(Dir1->Path())) return;
    lstNew->Clear();
    lstDel->Clear();
    File1->Refresh();
    const auto folder = platform::dosfs::withOneBackslash(Dir1->Path());
    checked_ = actions::checkedFolder(fs_, lblPath->Caption(), folder);
    const auto result = snapshot::checkFolder(fs_, lblWinDir->Caption(), folder, File1->Items());
    fill(lstNew, result.newFiles);
    fill(lstDel, result.deletedFiles);
}

void Main::Image2_Click() {
    if (!isDriveFolder(Dir1->Path())) return;
    forms::setMousePointer(forms::Pointer::Hourglass);
    const auto folder = platform::dosfs::withOneBackslash(Dir1->Path());
    const auto outcome = snapshot::saveFolder(fs_, lblWinDir->Caption(), folder, File1->Items());
    if (outcome != snapshot::SaveOutcome::Untouchable) {
        lstNew->Clear();
        lstDel->Clear();
    }
    restorePointer();
}

void Main::Image3_Click() {
    walkWholeDrive("Save");
}

bool Main::walkWholeDrive(const char* modeWord) {
    // A second walk while one runs would fight over the index and the mode word.
    if (!walkDrive(driveRootFolder(Drive1->Drive()), modeWord)) return false;
    lstNew->Clear();
    lstDel->Clear();
    return true;
}

void Main::Image6_Click() {
    // The same place wherever the button was clicked.
    forms::PopupMenu(this, mnuHotStuff, Image6Rect.left + Image6Rect.width, Image6Rect.top);
}

bool Main::walkDrive(const std::string& root, const char* modeWord) {
    if (walks_.busy() || !isDriveFolder(root)) return false;
    forms::setMousePointer(forms::Pointer::Hourglass);
    walkPattern = "*.*";
    lblMode->setCaption(modeWord);
    // The mode is read once: a command run during a yield cannot change a walk under way.
    const auto result = snapshot::WalkTree(fs_, walks_, lblWinDir->Caption(), root,
                                           snapshot::walkModeFromWord(lblMode->Caption()),
                                           walkPattern, [] { forms::DoEvents(); });
    forms::setMousePointer(forms::Pointer::Default);
    return result == snapshot::WalkResult::Done;
}

void Main::restorePointer() {
    // A command run from inside a walk's yield must not take the walk's hourglass away.
    forms::setMousePointer(walks_.busy() ? forms::Pointer::Hourglass : forms::Pointer::Default);
}

void Main::fileAction(int action) {
    actions::ListOf<forms::ListBox> newFiles(*lstNew);
    actions::ListOf<forms::ListBox> deletedFiles(*lstDel);
    actions::runInMain(fs_, static_cast<actions::Action>(action), checked_, newFiles, deletedFiles);
}

void Main::Image5_Click() {
    uninstall::createUninstallFile(fs_, lblWinDir->Caption(), lstNew->ListCount(), [this] {
        return uninstall::recordsFromMain(checked_.caption, lstNew->Items());
    });
}

void Main::Image7_Click() {
    Info info;
    info.showModal();
}

void Main::Image10_MouseMove(int button, int /*shift*/, int /*x*/, int /*y*/) {
    if (button != 1) return;
    static const long zero = 0;
    platform::winapi::ReleaseCapture();
    platform::winapi::SendMessageA(this, platform::winapi::WM_NCLBUTTONDOWN,
                                   platform::winapi::HTCAPTION, &zero);
}

} // namespace kiv::main
