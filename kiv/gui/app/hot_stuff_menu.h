#pragma once
// The glue between the main window's "Other hot stuff" menu and the commands and windows it
// reaches. The program makes one for its main window; each item is connected by its own action.

#include "kiv/gui/main/main_window.h"
#include "kiv/gui/session/session.h"

#include <QObject>

namespace kiv::app {

class HotStuffMenu : public QObject {
    Q_OBJECT
public:
    // Connects the items of main's mnuHotStuff; main owns the result.
    HotStuffMenu(Session& session, kiv::main::Main& main);

private:
    void mnuCheckInDrive_Click();
    void mnuDeleteKivDat_Click();

    Session& session_;
    kiv::main::Main& main_;
};

} // namespace kiv::app
