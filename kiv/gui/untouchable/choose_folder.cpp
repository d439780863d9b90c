#include "kiv/gui/untouchable/choose_folder.h"

#include "kiv/gui/session/program_icon.h"
#include "kiv/gui/untouchable/untouchable_folders.h"
#include "kiv/snapshot/untouchable_list.h"
#include "kiv/startup/start_up.h"
#include "platform/dosfs/path_text.h"
#include "platform/forms/dialogs.h"
#include "platform/text/cp1252.h"

namespace kiv::untouchable {

namespace forms = platform::forms;
using forms::into;

namespace {
constexpr auto Shadow = forms::LineColour::ButtonShadow;
constexpr auto Highlight = forms::LineColour::ButtonHighlight;

constexpr forms::ControlRow Controls[] = {
    {"Drive1", into<&ChooseFolder::Drive1>, {120, 120, 3495, 315}},
    {"Dir1", into<&ChooseFolder::Dir1>, {120, 600, 3495, 2565}},
    forms::lineRow("Line1(0)", into<&ChooseFolder::Line1, 0>, 120, 3240, 3600, 3240, Shadow),
    forms::lineRow("Line1(1)", into<&ChooseFolder::Line1, 1>, 120, 3255, 3600, 3255, Highlight),
    {"txtPath", into<&ChooseFolder::txtPath>, {120, 3480, 3495, 285}},
    forms::lineRow("Line1(3)", into<&ChooseFolder::Line1, 3>, 120, 3960, 3600, 3960, Shadow),
    forms::lineRow("Line1(2)", into<&ChooseFolder::Line1, 2>, 120, 3975, 3600, 3975, Highlight),
    {"Command1", into<&ChooseFolder::Command1>, {120, 4200, 1455, 375}, "OK"},
    {"Command2", into<&ChooseFolder::Command2>, {1680, 4200, 1455, 375}, "Cancel"},
};
} // namespace

std::span<const forms::ControlRow> ChooseFolder::controlTable() {
    return Controls;
}

ChooseFolder::ChooseFolder(Session& session, UntouchableFolders& folders)
    : Form(&folders), folders_(folders) {
    setObjectName("ChooseFolder");
    setCaption("Choose folder");
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(3750, 4695);
    setWindowIcon(kiv::programIcon());

    forms::buildControls(*this, controlTable(), &session.fileSystem());
    // Only a click or the space bar presses them; Enter and Esc do nothing here.
    Command1->setReactsToEnter(false);
    Command2->setReactsToEnter(false);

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
    // A drive that cannot be read: the lists stay on the drive and folder they showed.
    Dir1->followDrive(*Drive1);
}

void ChooseFolder::Dir1_Change() {
    // The same form as Main's path label: lower-cased, one trailing backslash.
    if (!Dir1->Path().empty()) txtPath->setText(kiv::main::pathLabelCaption(Dir1->Path()));
}

std::string refusalText(const snapshot::EntryCheck& check) {
    using snapshot::EntryCapacity;
    switch (check.fault) {
    case snapshot::EntryFault::None:
        return {};
    case snapshot::EntryFault::TooLong:
        // A path stored as its own bytes has no fixed count of characters that fit.
        if (check.ownBytes)
            return "This path is too long: its characters take " + std::to_string(check.bytes) +
                   " bytes, and an untouchable folder can take at most " +
                   std::to_string(EntryCapacity) + ".";
        return "This path is too long: it has " + std::to_string(check.bytes) +
               " characters, and an untouchable folder can have at most " +
               std::to_string(EntryCapacity) + ".";
    case snapshot::EntryFault::NotStorable:
        return "This path contains a NUL character, which cannot be stored in the list of "
               "untouchable folders.";
    }
    return {};
}

void ChooseFolder::Command1_Click() {
    if (!txtPath->Text().ends_with('\\'))
        txtPath->setText(platform::dosfs::withBackslash(txtPath->Text()));
    const std::string entry = platform::text::toLower(txtPath->Text());
    // What a record cannot hold would be lost when the window closes.
    if (const auto check = snapshot::checkEntry(entry); check.fault != snapshot::EntryFault::None) {
        forms::MsgBox(refusalText(check), forms::vbOKOnly | forms::vbExclamation,
                      std::string(RefusalTitle));
        txtPath->setFocus();
        return;
    }
    folders_.lstFolders->AddItem(entry);
    unload();
}

} // namespace kiv::untouchable
