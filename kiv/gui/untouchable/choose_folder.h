#pragma once
// ChooseFolder: the modal dialog that picks a folder from a drive and a folder list, or takes a
// typed path, and appends it to the untouchable-folders window's list.

#include "kiv/gui/session/session.h"
#include "kiv/snapshot/untouchable_list.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_table.h"
#include "platform/forms/dir_list.h"
#include "platform/forms/drive_list.h"
#include "platform/forms/form.h"
#include "platform/forms/line.h"
#include "platform/forms/text_box.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kiv::untouchable {

class UntouchableFolders;

// The message box that refuses an entry a record of the file cannot hold: its text (empty for an
// entry that fits) and its title.
std::string refusalText(const snapshot::EntryCheck& check);
inline constexpr std::string_view RefusalTitle = "Choose folder";

class ChooseFolder : public platform::forms::Form {
    Q_OBJECT
public:
    // The drives and folders are the session's; OK appends to folders' lstFolders.
    ChooseFolder(Session& session, UntouchableFolders& folders);

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    platform::forms::DriveListBox* Drive1;
    platform::forms::DirListBox* Dir1;
    std::array<platform::forms::Line*, 4> Line1;
    platform::forms::TextBox* txtPath;
    platform::forms::CommandButton* Command1;
    platform::forms::CommandButton* Command2;

protected:
    void onLoad() override; // Form_Load: Dir1 on c:\ .

private:
    void Drive1_Change();
    void Dir1_Change();
    void Command1_Click();

    UntouchableFolders& folders_;
};

} // namespace kiv::untouchable
