#pragma once
// Form1: Setup's one window. It asks whether to install or uninstall, then for a folder, and
// carries the choice out once: Picture2 shows the choice page, Option1/Option2 the action, txtDir
// the target, lblCurDir the start-up folder; which page is up and whether the action has run are
// the window's own state.

#include "platform/dosfs/filesystem.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_table.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/line.h"
#include "platform/forms/option_button.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"

#include <array>
#include <span>

namespace setup {

class Form1 : public platform::forms::Form {
    Q_OBJECT
public:
    explicit Form1(platform::dosfs::FileSystem& fs);

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    platform::forms::PictureBox* Picture1;
    platform::forms::Label* Label4;
    platform::forms::Label* Label1;
    platform::forms::Label* Label2;
    platform::forms::TextBox* txtDir;
    platform::forms::PictureBox* Picture2;
    platform::forms::Label* Label5;
    platform::forms::OptionButton* Option1;
    platform::forms::OptionButton* Option2;
    std::array<platform::forms::Line*, 2> Line1;
    platform::forms::CommandButton* Command1;
    platform::forms::CommandButton* Command2;
    platform::forms::Label* lblCurDir;

protected:
    void onLoad() override; // Form_Load: the start-up folder
    // The close box ends Setup at once, without a question.
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    void Command2_Click();
    void showFolderPage();
    void runAction();
    void uninstall(const std::string& systemDir, const std::string& windowsDir);
    void finish(); // the action has run: Command2 becomes "Finish"

    platform::dosfs::FileSystem& fs_;
    enum class Page { Choice, Folder };
    Page page_ = Page::Choice;
    bool finished_ = false;
    std::string startUpFolder_; // where the shipped files are read from
};

} // namespace setup
