#pragma once
// Uninstaller: lists the uninstall files, previews the selected one and removes the files (and on
// request the folders) it names. The uninstall files lie under the session's Windows directory.

#include "kiv/gui/session/session.h"
#include "kiv/uninstall/uninstall_run.h"
#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_table.h"
#include "platform/forms/file_list.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/list_box.h"
#include "platform/forms/option_button.h"

#include <QMenu>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::uninstall {

class Uninstaller : public platform::forms::Form {
    Q_OBJECT
public:
    explicit Uninstaller(Session& session);

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    platform::forms::Label* Label1;
    platform::forms::FileListBox* File1;
    platform::forms::ListBox* lstFile;
    std::array<platform::forms::Line*, 4> Line1;
    platform::forms::OptionButton* Option1;
    platform::forms::OptionButton* Option2;
    platform::forms::CheckBox* Check1;
    platform::forms::CommandButton* Command1;
    platform::forms::CommandButton* Command2;
    platform::forms::FileListBox* File2;
    QMenu* mnuDel;
    QAction* mnuDelete;

protected:
    void onLoad() override; // Form_Load: the uninstall-file folder and the file list

private:
    void File1_Click();
    void File1_MouseUp(int button, int shift, int x, int y);
    void mnuDelete_Click();
    void Command1_Click();
    // The selected uninstall file's path, or empty with none selected.
    std::string selectedFilePath() const;
    std::string folder() const;

    Session& session_;
};

// The preview of an uninstall file: a line per record, in record order, a folder record's text
// as it is and a file record's after a TAB.
std::vector<std::string> previewLines(platform::dosfs::FileSystem& fs, std::string_view path);
// The records the preview's lines show, line for line: a line ending in a backslash is a folder
// record, a TAB and a name a file record.
std::vector<Record> recordsFromPreview(const std::vector<std::string>& lines);

// Shows a new Uninstaller modally over the main window ("Uninstaller" of the hot-stuff menu).
void showUninstaller(Session& session);

} // namespace kiv::uninstall
