#pragma once
// The glue between the main window's "Other hot stuff" menu and the commands and windows it
// reaches. The program makes one for its main window; each item is one connectItem() line.

#include "kiv/main/main_window.h"

#include <QObject>

#include <functional>

namespace kiv::housekeeping {

class HotStuffMenu : public QObject {
    Q_OBJECT
public:
    // Connects the items of main's mnuHotStuff; main owns the result.
    explicit HotStuffMenu(kiv::main::Main& main);

    // Runs command whenever the item of mnuHotStuff named objectName is chosen. False when the
    // menu has no such item.
    bool connectItem(const char* objectName, std::function<void()> command);

private:
    void mnuCheckInDrive_Click();
    void mnuDeleteKivDat_Click();

    kiv::main::Main& main_;
};

} // namespace kiv::housekeeping
