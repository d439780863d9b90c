#include "kiv/untouchable/untouchable_folders.h"

#include "kiv/session/program_icon.h"
#include "kiv/untouchable/choose_folder.h"
#include "kiv/untouchable/untouchable_file.h"

namespace kiv::untouchable {

namespace forms = platform::forms;

namespace {
constexpr const char* Label1Caption =
    "In the list below you can define the folder, that should not be checked for file "
    "movements. Folders like the windows-startmenu folder or the desktop folder should "
    "definitely be included.";
} // namespace

UntouchableFolders::UntouchableFolders(Session& session)
    : Form(session.mainWindow()), session_(session) {
    setObjectName("UntouchableFolders");
    setCaption("Untouchable folders");
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(4575, 3735);
    setWindowIcon(kiv::programIcon());

    Label1 = new forms::Label(this, {120, 120, 4335, 855}, Label1Caption);
    lstFolders = new forms::ListBox(this, {120, 1080, 4335, 1815});
    Line1[0] = new forms::Line(this, 120, 3000, 4440, 3000, forms::LineColour::ButtonShadow);
    Line1[1] = new forms::Line(this, 120, 3015, 4440, 3015, forms::LineColour::ButtonHighlight);
    Command1 = new forms::CommandButton(this, {120, 3240, 1575, 375}, "Add an entry");
    Command2 = new forms::CommandButton(this, {1800, 3240, 1575, 375}, "Remove entry");

    connect(Command1, &forms::CommandButton::Click, this, &UntouchableFolders::Command1_Click);
    connect(Command2, &forms::CommandButton::Click, this, &UntouchableFolders::Command2_Click);
}

void UntouchableFolders::onLoad() {
    // Emptied first so that loading again cannot list the same folders twice.
    lstFolders->Clear();
    for (const auto& entry :
         loadUntouchableFolders(session_.fileSystem(), session_.windowsDirectory()))
        lstFolders->AddItem(entry);
    lstFolders->setFocus();
}

void UntouchableFolders::onUnload() {
    // Nothing is reported: a file that cannot be replaced keeps the list it had.
    saveUntouchableFolders(session_.fileSystem(), session_.windowsDirectory(), lstFolders->Items());
    if (QWidget* main = session_.mainWindow()) main->activateWindow();
}

void UntouchableFolders::Command1_Click() {
    ChooseFolder dialog(session_, *this);
    dialog.showModal();
}

void UntouchableFolders::Command2_Click() {
    // With no row selected the index is negative, and the click then does nothing.
    const int selected = lstFolders->ListIndex();
    if (selected >= 0) lstFolders->RemoveItem(selected);
}

UntouchableFolders& showUntouchableFolders(Session& session) {
    UntouchableFolders* window = nullptr;
    // The constructor makes the main window the parent, which is why its direct children are
    // searched. Without a main window there is nothing to search, and a new window is made on
    // every call.
    if (QWidget* main = session.mainWindow())
        window = main->findChild<UntouchableFolders*>(QString(), Qt::FindDirectChildrenOnly);
    if (window == nullptr) window = new UntouchableFolders(session);
    window->showModeless(); // an open window is only raised, not loaded again
    return *window;
}

} // namespace kiv::untouchable
