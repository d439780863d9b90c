/*
 * Edits the list of untouchable folders in a window that stays open beside the main one. Loading
 * fills lstFolders from the file, the two buttons change only lstFolders, and unloading writes its
 * items back, so the file keeps its old content while the window is open. Opening the folder
 * dialog and saving each hold a WalkPause, since a walk may be running meanwhile.
 */
#include "kiv/gui/untouchable/untouchable_folders.h"

#include "kiv/gui/session/program_icon.h"
#include "kiv/gui/untouchable/choose_folder.h"
#include "kiv/snapshot/untouchable_list.h"

namespace kiv::untouchable {

namespace forms = platform::forms;
using forms::into;

namespace {
constexpr auto Shadow = forms::LineColour::ButtonShadow;
constexpr auto Highlight = forms::LineColour::ButtonHighlight;

// clang-format off
constexpr forms::ControlRow Controls[] = {
    {"Label1", into<&UntouchableFolders::Label1>, {120, 120, 4335, 855},
     "In the list below you can define the folder, that should not be checked for file "
     "movements. Folders like the windows-startmenu folder or the desktop folder should "
     "definitely be included."},
    {"lstFolders", into<&UntouchableFolders::lstFolders>, {120, 1080, 4335, 1815}},
    forms::lineRow("Line1(0)", into<&UntouchableFolders::Line1, 0>, 120, 3000, 4440, 3000, Shadow),
    forms::lineRow("Line1(1)", into<&UntouchableFolders::Line1, 1>, 120, 3015, 4440, 3015,
                   Highlight),
    {"Command1", into<&UntouchableFolders::Command1>, {120, 3240, 1575, 375}, "Add an entry"},
    {"Command2", into<&UntouchableFolders::Command2>, {1800, 3240, 1575, 375}, "Remove entry"},
};
// clang-format on
} // namespace

std::span<const forms::ControlRow> UntouchableFolders::controlTable() {
    return Controls;
}

UntouchableFolders::UntouchableFolders(Session& session)
    : Form(session.mainWindow()), session_(session) {
    setObjectName("UntouchableFolders");
    setCaption("Untouchable folders");
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(4575, 3735);
    setWindowIcon(kiv::programIcon());

    // Sets the control pointers through the table's slots, so it has to come before the connects
    // below, which use Command1 and Command2.
    forms::buildControls(*this, controlTable());

    connect(Command1, &forms::CommandButton::Click, this, &UntouchableFolders::Command1_Click);
    connect(Command2, &forms::CommandButton::Click, this, &UntouchableFolders::Command2_Click);
}

void UntouchableFolders::onLoad() {
    // Without this, a form loaded a second time would list its entries twice, and the next unload
    // would save them so.
    lstFolders->Clear();
    for (const auto& entry :
         snapshot::readUntouchableFolders(session_.fileSystem(), session_.windowsDirectory()))
        lstFolders->AddItem(entry);
    lstFolders->setFocus();
}

void UntouchableFolders::onUnload() {
    // Written between two folders of a walk, which reads the list afresh at the next one. Nothing
    // is reported: a file that cannot be replaced keeps the list it had.
    const snapshot::WalkPause pause(session_.walkSlot());
    snapshot::saveUntouchableFolders(session_.fileSystem(), session_.windowsDirectory(),
                                     lstFolders->Items());
    if (QWidget* main = session_.mainWindow()) main->activateWindow();
}

// OK in the dialog appends to lstFolders directly, so no result is read here. The pause is
// declared before the dialog and so outlives it: the walk goes on only after the dialog is
// destroyed.
void UntouchableFolders::Command1_Click() {
    // A walk waits while the dialog is open.
    const snapshot::WalkPause pause(session_.walkSlot());
    ChooseFolder dialog(session_, *this);
    dialog.showModal();
}

void UntouchableFolders::Command2_Click() {
    // The index is negative when nothing is selected, and the click then does nothing.
    const int selected = lstFolders->ListIndex();
    if (selected >= 0) lstFolders->RemoveItem(selected);
}

UntouchableFolders& showUntouchableFolders(Session& session) {
    UntouchableFolders* window = nullptr;
    // The constructor makes the window a direct child of the main window, which is how an earlier
    // one is found here. Without a main window there is nothing to search, and a new window is
    // made.
    if (QWidget* main = session.mainWindow())
        window = main->findChild<UntouchableFolders*>(QString(), Qt::FindDirectChildrenOnly);
    if (window == nullptr) window = new UntouchableFolders(session);
    window->showModeless(); // an open window is only raised, not loaded again
    return *window;
}

} // namespace kiv::untouchable
