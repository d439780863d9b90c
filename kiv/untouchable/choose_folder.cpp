#include "kiv/untouchable/choose_folder.h"

#include "kiv/main/main_window.h"
#include "kiv/main/program_icon.h"
#include "kiv/main/start_up.h"
#include "kiv/untouchable/untouchable_file.h"
#include "kiv/untouchable/untouchable_folders.h"
#include "platform/dosfs/path_text.h"
#include "platform/forms/dialogs.h"
#include "platform/text/cp1252.h"

namespace kiv::untouchable {

namespace forms = platform::forms;

ChooseFolder::ChooseFolder(kiv::main::Main& main, UntouchableFolders& folders)
    : Form(&folders), folders_(folders) {
    setObjectName("ChooseFolder");
    setCaption("Choose folder");
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(3750, 4695);
    setWindowIcon(kiv::main::programIcon());

    Drive1 = new forms::DriveListBox(this, {120, 120, 3495, 315}, main.fileSystem());
    Dir1 = new forms::DirListBox(this, {120, 600, 3495, 2565}, main.fileSystem());
    Line1[0] = new forms::Line(this, 120, 3240, 3600, 3240, forms::LineColour::ButtonShadow);
    Line1[1] = new forms::Line(this, 120, 3255, 3600, 3255, forms::LineColour::ButtonHighlight);
    txtPath = new forms::TextBox(this, {120, 3480, 3495, 285});
    Line1[3] = new forms::Line(this, 120, 3960, 3600, 3960, forms::LineColour::ButtonShadow);
    Line1[2] = new forms::Line(this, 120, 3975, 3600, 3975, forms::LineColour::ButtonHighlight);
    Command1 = new forms::CommandButton(this, {120, 4200, 1455, 375}, "OK");
    Command2 = new forms::CommandButton(this, {1680, 4200, 1455, 375}, "Cancel");
    // Only a click or the space bar presses them; Enter and Esc do nothing here.
    Command1->setReactsToEnter(false);
    Command2->setReactsToEnter(false);
    drive_ = Drive1->Drive();

    connect(Drive1, &forms::DriveListBox::Change, this, &ChooseFolder::Drive1_Change);
    connect(Dir1, &forms::DirListBox::Change, this, &ChooseFolder::Dir1_Change);
    connect(Command1, &forms::CommandButton::Click, this, &ChooseFolder::Command1_Click);
    connect(Command2, &forms::CommandButton::Click, this, [this] { unload(); });
}

void ChooseFolder::onLoad() {
    // No Change comes when the list already stood on c:\, so the text follows it here as well.
    Dir1->setPath("c:\\");
    Dir1_Change();
    Drive1->setFocus();
}

void ChooseFolder::Drive1_Change() {
    if (restoring_) return;
    // The drive text carries the label after the letter and colon ("d: [data]").
    if (Dir1->setPath(Drive1->Drive().substr(0, 2))) {
        drive_ = Drive1->Drive();
        return;
    }
    // A drive that cannot be read: the lists stay on the drive and folder they showed.
    restoring_ = true;
    Drive1->setDrive(drive_);
    restoring_ = false;
}

void ChooseFolder::Dir1_Change() {
    // The same form as Main's path label: lower-cased, one trailing backslash.
    if (!Dir1->Path().empty()) txtPath->setText(kiv::main::pathLabelCaption(Dir1->Path()));
}

void ChooseFolder::Command1_Click() {
    if (!txtPath->Text().ends_with('\\'))
        txtPath->setText(platform::dosfs::withBackslash(txtPath->Text()));
    const std::string entry = platform::text::toLower(txtPath->Text());
    // What a record cannot hold would be lost when the window closes.
    if (const auto check = checkEntry(entry); check.fault != EntryFault::None) {
        forms::MsgBox(refusalText(check), forms::vbOKOnly | forms::vbExclamation,
                      std::string(RefusalTitle));
        txtPath->setFocus();
        return;
    }
    folders_.lstFolders->AddItem(entry);
    unload();
}

} // namespace kiv::untouchable
