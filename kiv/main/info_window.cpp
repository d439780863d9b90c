/*
 * Builds the fixed-size Info dialog entirely in its constructor, ready for showModal().
 */
#include "kiv/main/info_window.h"

#include "kiv/session/program_icon.h"

namespace kiv::main {

namespace forms = platform::forms;

Info::Info(QWidget* parent) : Form(parent) {
    setCaption("Info");
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(4335, 3990);
    setWindowIcon(programIcon());

    Label1 = new forms::Label(this, {120, 120, 735, 2415});
    Label1->setBackColour(Qt::white);
    // Created after Label1, so it covers that label where they overlap, 1800 to 2535 twips down.
    Picture1 = new forms::PictureBox(this, {120, 1800, 735, 2055}, ":/info.png");
    Label2 = new forms::Label(this, {1080, 120, 2415, 255}, "Kiv");
    Label2->setFont(QFont("MS Sans Serif", 8));
    // QFont's constructor takes whole points only, so the fraction is set afterwards.
    Label2->setPointSize(8.25);
    Label2->setBold(true);
}

} // namespace kiv::main
