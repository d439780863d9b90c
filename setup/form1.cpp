#include "setup/form1.h"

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

namespace {
std::string text(std::string_view words) {
    return std::string(words);
}
} // namespace

Form1::Form1(platform::dosfs::FileSystem& fs) : fs_(fs) {
    setCaption(text(FormCaption));
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(6990, 3390);
    setBackColourRole(QPalette::Window);
    setWindowIcon(QIcon(QStringLiteral(":/setup_icon.png")));

    Picture1 = new forms::PictureBox(this, {0, 0, 735, 3390}, QStringLiteral(":/setup.png"));
    Label4 = new forms::Label(this, {960, 240, 5775, 495}, text(WelcomeText));
    // Created before the panel, so that the panel lies over them while it is shown.
    // Deeper than the two lines it was drawn for: the install text takes three in this font, and
    // the room down to Label2 is free (and under the panel on the choice page).
    Label1 = new forms::Label(this, {960, 840, 5775, 960}, text(InstallText));
    Label2 = new forms::Label(this, {960, 1920, 2295, 255}, text(InstallFolderLabel));
    txtDir = new forms::TextBox(this, {960, 2160, 5775, 285}, text(DefaultTarget));
    // Hidden under the panel, the box must not take typing either.
    txtDir->setFocusPolicy(Qt::NoFocus);

    Picture2 = new forms::PictureBox(this, {960, 840, 5775, 1695});
    Label5 = new forms::Label(Picture2, {240, 120, 3735, 375}, text(ChoiceQuestion));
    Option1 = new forms::OptionButton(Picture2, {240, 600, 2175, 375}, text(InstallOption));
    Option2 = new forms::OptionButton(Picture2, {240, 960, 2175, 375}, text(UninstallOption));
    Option1->setValue(true);

    Line1[0] = new forms::Line(this, 960, 2640, 6840, 2640, forms::LineColour::GrayText);
    Line1[1] = new forms::Line(this, 960, 2655, 6840, 2655, forms::LineColour::ButtonHighlight);
    Command1 = new forms::CommandButton(this, {960, 2880, 1575, 375}, text(NextCaption));
    Command2 = new forms::CommandButton(this, {2640, 2880, 1575, 375}, text(ExitCaption));
    lblCurDir = new forms::Label(this, {960, 3240, 5055, 255}, "Label3");
    lblCurDir->setVisible(false);

    Command1->setFocus();
    connect(Command1, &forms::CommandButton::Click, this, &Form1::Command1_Click);
    connect(Command2, &forms::CommandButton::Click, this, &Form1::Command2_Click);
}

void Form1::onLoad() {
    lblCurDir->setCaption(startUpFolder(fs_));
}

// Closing the window ends the program at once, without the question that Command2 asks before the
// action has run.
void Form1::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    forms::endProgram();
}

void Form1::Command1_Click() {
    if (Picture2->isVisible())
        showFolderPage();
    else
        runAction();
}

void Form1::showFolderPage() {
    Picture2->setVisible(false);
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
        txtDir->setText(platform::dosfs::withBackslash(fs_.currentDirectory()));
    }
}

void Form1::runAction() {
    Command1->setEnabled(false); // the action runs once
    txtDir->setText(platform::dosfs::withBackslash(txtDir->Text()));
    txtDir->setEnabled(false);
    const std::string systemDir = common::systemDirectory();
    const std::string windowsDir = common::windowsDirectory();

    if (Option1->Value()) {
        install(fs_, lblCurDir->Caption(), txtDir->Text(), systemDir);
        Command2->setCaption(text(FinishCaption));
    }
    if (Option2->Value()) uninstall(systemDir, windowsDir);
}

void Form1::uninstall(const std::string& systemDir, const std::string& windowsDir) {
    removeInstallation(fs_, txtDir->Text(), windowsDir);
    const int answer = forms::MsgBox(text(LibraryQuestion), forms::vbYesNo + forms::vbCritical,
                                     text(LibraryTitle));
    if (answer == forms::vbYes) removeRuntimeLibrary(fs_, systemDir);
    Command2->setCaption(text(FinishCaption));
}

void Form1::Command2_Click() {
    if (Command2->Caption() == ExitCaption) {
        const int answer = forms::MsgBox(text(AbortQuestion), forms::vbYesNo + forms::vbQuestion,
                                         text(AbortTitle));
        if (answer != forms::vbYes) return;
    }
    forms::endProgram();
}

} // namespace setup
