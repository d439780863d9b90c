/*
 * Drives a two-page window: the first page picks install or uninstall, the second a folder, and
 * the action then runs. Command1 moves from page to page and then starts the work; page_ says what
 * its next click means and never goes back to the choice. Option1 and Option2 are read on the page
 * change and again when the action runs. The file work is left to install and removeInstallation,
 * which get the start-up folder saved in onLoad and the target from txtDir. finish sets finished_,
 * after which Command2 leaves without asking.
 */
#include "setup/gui/form1.h"

#include "common/windows_directory.h"
#include "platform/dosfs/path_text.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"
#include "setup/install.h"
#include "setup/texts.h"
#include "setup/uninstall.h"

#include <QCloseEvent>
#include <QIcon>

namespace setup {

namespace forms = platform::forms;
using forms::into;

namespace {
std::string text(std::string_view words) {
    return std::string(words);
}

// The two colours draw one etched rule: a grey line at 2640 and a light one at 2655, 15 twips
// lower, which is one pixel at 96 dpi.
constexpr auto GrayText = forms::LineColour::GrayText;
constexpr auto Highlight = forms::LineColour::ButtonHighlight;

// Label1, Label2 and txtDir come before the panel, so that the panel lies over them while it is
// shown. Label1 is deeper than the two lines it was drawn for: the install text takes three in
// this font, and the room down to Label2 is free (and under the panel on the choice page).
// clang-format off
constexpr forms::ControlRow Controls[] = {
    {"Picture1", into<&Form1::Picture1>, {0, 0, 735, 3390}, {}, ":/setup.png"},
    {"Label4", into<&Form1::Label4>, {960, 240, 5775, 495}, WelcomeText},
    {"Label1", into<&Form1::Label1>, {960, 840, 5775, 960}, InstallText},
    {"Label2", into<&Form1::Label2>, {960, 1920, 2295, 255}, InstallFolderLabel},
    {"txtDir", into<&Form1::txtDir>, {960, 2160, 5775, 285}, DefaultTarget},

    {"Picture2", into<&Form1::Picture2>, {960, 840, 5775, 1695}},
    {.name = "Label5", .slot = into<&Form1::Label5>, .rect = {240, 120, 3735, 375},
     .caption = ChoiceQuestion, .panel = "Picture2"},
    {.name = "Option1", .slot = into<&Form1::Option1>, .rect = {240, 600, 2175, 375},
     .caption = InstallOption, .panel = "Picture2"},
    {.name = "Option2", .slot = into<&Form1::Option2>, .rect = {240, 960, 2175, 375},
     .caption = UninstallOption, .panel = "Picture2"},

    forms::lineRow("Line1(0)", into<&Form1::Line1, 0>, 960, 2640, 6840, 2640, GrayText),
    forms::lineRow("Line1(1)", into<&Form1::Line1, 1>, 960, 2655, 6840, 2655, Highlight),
    {"Command1", into<&Form1::Command1>, {960, 2880, 1575, 375}, NextCaption},
    {"Command2", into<&Form1::Command2>, {2640, 2880, 1575, 375}, ExitCaption},
    {.name = "lblCurDir", .slot = into<&Form1::lblCurDir>, .rect = {960, 3240, 5055, 255},
     .caption = "Label3", .visible = false},
};
// clang-format on
} // namespace

std::span<const forms::ControlRow> Form1::controlTable() {
    return Controls;
}

Form1::Form1(platform::dosfs::FileSystem& fs) : fs_(fs) {
    setCaption(text(FormCaption));
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(6990, 3390);
    setBackColourRole(QPalette::Window);
    setWindowIcon(QIcon(QStringLiteral(":/setup_icon.png")));

    // Fills the control pointers, which have no initial value, so each use of a control has to
    // come after this call.
    forms::buildControls(*this, controlTable());
    // Hidden under the panel, the box must not take typing either.
    txtDir->setFocusPolicy(Qt::NoFocus);
    // One option must be set from the start: with neither, runAction would disable Command1 and
    // never reach finish.
    Option1->setValue(true);

    Command1->setFocus();
    connect(Command1, &forms::CommandButton::Click, this, &Form1::Command1_Click);
    connect(Command2, &forms::CommandButton::Click, this, &Form1::Command2_Click);
}

void Form1::onLoad() {
    // Kept for the install, which copies the shipped files from here; it has to be filled before
    // runAction is reached.
    startUpFolder_ = startUpFolder(fs_);
    lblCurDir->setCaption(startUpFolder_);
}

void Form1::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    forms::endProgram();
}

void Form1::Command1_Click() {
    if (page_ == Page::Choice)
        showFolderPage();
    else
        runAction();
}

void Form1::showFolderPage() {
    page_ = Page::Folder;
    Picture2->setVisible(false);
    // Undoes the NoFocus set in the constructor, now that the box is uncovered and the user may
    // type a folder.
    txtDir->setFocusPolicy(Qt::StrongFocus);
    if (Option1->Value()) {
        Command1->setCaption(text(InstallCaption));
        Label1->setCaption(text(InstallText));
        Label2->setCaption(text(InstallFolderLabel));
    }
    if (Option2->Value()) {
        Command1->setCaption(text(UninstallCaption));
        Label1->setCaption(text(UninstallText));
        Label2->setCaption(text(UninstallFolderLabel));
        // Only the uninstall replaces the suggested folder; an install keeps DefaultTarget from
        // the table.
        txtDir->setText(platform::dosfs::withBackslash(fs_.currentDirectory()));
    }
}

void Form1::runAction() {
    Command1->setEnabled(false); // the action runs once
    // Both actions need the closing backslash. install cuts the last character off for Mk_Dir and
    // appends file names to the rest: "c:\kiv" must become "c:\kiv\", or it would create "c:\ki"
    // and copy to "c:\kivKiv.exe".
    txtDir->setText(platform::dosfs::withBackslash(txtDir->Text()));
    txtDir->setEnabled(false);
    const std::string systemDir = common::systemDirectory();
    const std::string windowsDir = common::windowsDirectory();

    if (Option1->Value()) {
        install(fs_, startUpFolder_, txtDir->Text(), systemDir);
        finish();
    }
    if (Option2->Value()) uninstall(systemDir, windowsDir);
}

// The installation is removed before the question appears, so answering No spares the runtime
// library alone; finish follows either answer.
void Form1::uninstall(const std::string& systemDir, const std::string& windowsDir) {
    removeInstallation(fs_, txtDir->Text(), windowsDir);
    const int answer = forms::MsgBox(text(LibraryQuestion), forms::vbYesNo + forms::vbCritical,
                                     text(LibraryTitle));
    if (answer == forms::vbYes) removeRuntimeLibrary(fs_, systemDir);
    finish();
}

void Form1::finish() {
    finished_ = true;
    Command2->setCaption(text(FinishCaption));
}

void Form1::Command2_Click() {
    // Before the action has run, leaving is asked about; after it, Command2 is "Finish".
    if (!finished_) {
        const int answer = forms::MsgBox(text(AbortQuestion), forms::vbYesNo + forms::vbQuestion,
                                         text(AbortTitle));
        if (answer != forms::vbYes) return;
    }
    forms::endProgram();
}

} // namespace setup
