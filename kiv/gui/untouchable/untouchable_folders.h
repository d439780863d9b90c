#pragma once
// UntouchableFolders: the modeless window that edits the list of untouchable folders. It works on
// lstFolders alone; the file is read when the window loads and written whole when it closes.

#include "kiv/gui/session/session.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_table.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/list_box.h"

#include <array>
#include <span>

namespace kiv::untouchable {

class UntouchableFolders : public platform::forms::Form {
    Q_OBJECT
public:
    // A window of the session's main window (it closes with it); the file lies under the
    // session's Windows directory.
    explicit UntouchableFolders(Session& session);

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    platform::forms::Label* Label1;
    platform::forms::ListBox* lstFolders;
    std::array<platform::forms::Line*, 2> Line1;
    platform::forms::CommandButton* Command1;
    platform::forms::CommandButton* Command2;

protected:
    void onLoad() override;   // Form_Load: the list from the file
    void onUnload() override; // Form_Unload: the file from the list, the focus back to Main

private:
    void Command1_Click();
    void Command2_Click();

    Session& session_;
};

// mnuUntouchFolders Click: shows the main window's UntouchableFolders modeless, loading it when
// it is not open; an open one is only brought to the front. Returns the window.
UntouchableFolders& showUntouchableFolders(Session& session);

} // namespace kiv::untouchable
