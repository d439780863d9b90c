#include "kiv/gui/app/hot_stuff_menu.h"

#include "kiv/gui/drivecheck/check_in_drive.h"
#include "kiv/gui/uninstall/uninstaller_window.h"
#include "kiv/gui/untouchable/untouchable_folders.h"
#include "kiv/housekeeping/clean_up.h"
#include "platform/forms/dialogs.h"

#include <QAction>

#include <string>
#include <string_view>

namespace kiv::app {

namespace forms = platform::forms;

namespace {
// The question before every snapshot of the current drive is deleted.
constexpr std::string_view DeleteAllQuestion =
    "Are you really sure that you want to delete all kiv saving files ?";
constexpr std::string_view DeleteAllTitle = "Remove all kiv.dat";
} // namespace

HotStuffMenu::HotStuffMenu(Session& session, kiv::main::Main& main)
    : QObject(&main), session_(session), main_(main) {
    const auto on = [this](QAction* item, auto command) {
        connect(item, &QAction::triggered, this, command);
    };
    on(main.mnuCheckInDrive, [this] { mnuCheckInDrive_Click(); });
    on(main.mnuUninstaller, [this] { uninstall::showUninstaller(session_); });
    on(main.mnuClearDustBin, [this] { housekeeping::clearDustBin(session_.fileSystem()); });
    on(main.mnuClearRecent, [this] { housekeeping::clearRecentDocuments(session_.fileSystem()); });
    on(main.mnuClearClipboard, [this] { session_.services().clearClipboard(); });
    on(main.mnuUntouchFolders, [this] { untouchable::showUntouchableFolders(session_); });
    on(main.mnuDeleteKivDat, [this] { mnuDeleteKivDat_Click(); });
}

void HotStuffMenu::mnuCheckInDrive_Click() {
    // The drive check is a walk too: none starts while another one runs.
    if (session_.walkSlot().busy()) return;
    drivecheck::showCheckInDrive(session_);
}

void HotStuffMenu::mnuDeleteKivDat_Click() {
    if (session_.walkSlot().busy()) return;
    if (session_.services().messageBox(std::string(DeleteAllQuestion),
                                       forms::vbYesNo | forms::vbQuestion,
                                       std::string(DeleteAllTitle)) != forms::vbYes)
        return;
    main_.walkWholeDrive(snapshot::WalkMode::Delete);
}

} // namespace kiv::app
