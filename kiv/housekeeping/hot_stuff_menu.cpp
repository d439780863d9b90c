/*
 * Ties the items of the hot-stuff popup to their commands. The constructor finds the items by
 * object name, so the main window must have built its menu before. Some commands run directly in
 * their lambda; the drive check and the deletion of all snapshots first test the walk slot.
 */
#include "kiv/housekeeping/hot_stuff_menu.h"

#include "kiv/drivecheck/check_in_drive.h"
#include "kiv/housekeeping/clean_up.h"
#include "kiv/uninstall/uninstaller_window.h"
#include "kiv/untouchable/untouchable_folders.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/system.h"

#include <QAction>
#include <QMenu>

namespace kiv::housekeeping {

namespace forms = platform::forms;

HotStuffMenu::HotStuffMenu(kiv::main::Main& main) : QObject(&main), main_(main) {
    connectItem("mnuCheckInDrive", [this] { mnuCheckInDrive_Click(); });
    connectItem("mnuClearDustBin", [this] { clearDustBin(main_.fileSystem()); });
    connectItem("mnuClearRecent", [this] { clearRecentDocuments(main_.fileSystem()); });
    connectItem("mnuClearClipboard", [] { forms::clearClipboard(); });
    connectItem("mnuDeleteKivDat", [this] { mnuDeleteKivDat_Click(); });
    connectItem("mnuUninstaller", [this] { uninstall::showUninstaller(main_); });
    connectItem("mnuUntouchFolders", [this] { untouchable::showUntouchableFolders(main_); });
}

bool HotStuffMenu::connectItem(const char* objectName, std::function<void()> command) {
    // The name must match the action's object name, case included: "mnuclearrecent" would find
    // nothing and return false.
    auto* item = main_.mnuHotStuff->findChild<QAction*>(QString::fromUtf8(objectName));
    if (item == nullptr) return false;
    // With this as context, Qt drops the connection when this object is destroyed, so no command
    // runs on a dead one.
    connect(item, &QAction::triggered, this, [command = std::move(command)] { command(); });
    return true;
}

void HotStuffMenu::mnuCheckInDrive_Click() {
    // The drive check is a walk too: none starts while another one runs.
    if (main_.walkSlot().busy()) return;
    drivecheck::showCheckInDrive(main_);
}

void HotStuffMenu::mnuDeleteKivDat_Click() {
    // Tested before the question, so nobody confirms a deletion that a running walk would refuse.
    if (main_.walkSlot().busy()) return;
    if (forms::MsgBox(std::string(DeleteAllQuestion), forms::vbYesNo | forms::vbQuestion,
                      std::string(DeleteAllTitle)) != forms::vbYes)
        return;
    main_.walkWholeDrive("Delete");
}

} // namespace kiv::housekeeping
