#include "kiv/gui/main/info_window.h"

#include "kiv/gui/session/program_icon.h"

namespace kiv::main {

namespace forms = platform::forms;
using forms::into;

namespace {
constexpr forms::ControlRow Controls[] = {
    {"Label1", into<&Info::Label1>, {120, 120, 735, 2415}},
    {"Picture1", into<&Info::Picture1>, {120, 1800, 735, 2055}, {}, ":/info.png"},
    {"Label2", into<&Info::Label2>, {1080, 120, 2415, 255}, "Kiv"},
};
} // namespace

std::span<const forms::ControlRow> Info::controlTable() {
    return Controls;
}

Info::Info(QWidget* parent) : Form(parent) {
    setCaption("Info");
    setBorder(Border::FixedDialog, /*controlBox=*/true, /*minButton=*/false, /*maxButton=*/false);
    setShowInTaskbar(false);
    setCentredOnOpen(true);
    setClientSizeTwips(4335, 3990);
    setWindowIcon(programIcon());

    forms::buildControls(*this, controlTable());
    Label1->setBackColour(Qt::white);
    Label2->setFont(QFont("MS Sans Serif", 8));
    Label2->setPointSize(8.25);
    Label2->setBold(true);
}

} // namespace kiv::main
