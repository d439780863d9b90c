#include "kiv/gui/actions/action_clicks.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/image.h"
#include "platform/text/cp1252.h"

#include <string>
#include <string_view>

namespace kiv::actions {

namespace forms = platform::forms;

namespace {

constexpr char Tab = '\t';

constexpr std::string_view CopyTitle = "Copy File";
constexpr std::string_view DeleteTitle = "Delete File";
constexpr std::string_view RecoverTitle = "Sorry...";
constexpr std::string_view RecoverFailure = "File could not be found in the dust bin.";

// The prompts, with the name lower-cased.
std::string copyPrompt(std::string_view name) {
    return "In which folder do you want to copy the file '" + platform::text::toLower(name) + "' ?";
}

std::string deleteQuestion(std::string_view name) {
    return "Are you sure that you want to delete the file '" + platform::text::toLower(name) +
           "' ?";
}

bool isFileLine(std::string_view line) {
    return !line.empty() && line.front() == Tab;
}

// The lists after Delete File moved the selected entry of lstNew (at index): in the main window
// it goes to the end of lstDel, in the drive-check window it only leaves lstNew.
void afterDelete(bool mainWindow, int index, ResultList& lstNew, ResultList& lstDel) {
    if (mainWindow) lstDel.AddItem(lstNew.List(index));
    lstNew.RemoveItem(index);
}

// The selected entry of lstNew (Copy, Delete, Execute) or lstDel (Recover) acts.
void run(platform::dosfs::FileSystem& fs, const Services& services, Action action,
         const CheckedFolder* checked, ResultList& lstNew, ResultList& lstDel) {
    const ResultList& list = action == Action::Recover ? lstDel : lstNew;
    const auto file = actionTarget(
        fs, checked != nullptr ? selectedInMain(list, checked->path) : selectedInDriveCheck(list),
        checked);
    if (!file) return;
    const int index = list.ListIndex();

    switch (action) {
    case Action::Copy:
        copyFile(fs, *file, services.inputBox(copyPrompt(file->name), std::string(CopyTitle)));
        break;
    case Action::Execute:
        executeFile(fs, *file, services.startProgram);
        break;
    case Action::Delete:
        if (services.messageBox(deleteQuestion(file->name), forms::vbYesNo | forms::vbQuestion,
                                std::string(DeleteTitle)) != forms::vbYes)
            return;
        // The lists say "deleted" only when the file has really left its path.
        if (deleteFile(fs, *file) == DeleteOutcome::Gone)
            afterDelete(checked != nullptr, index, lstNew, lstDel);
        break;
    case Action::Recover:
        if (recoverFile(fs, *file))
            lstDel.RemoveItem(index);
        else
            services.messageBox(std::string(RecoverFailure), forms::vbOKOnly | forms::vbCritical,
                                std::string(RecoverTitle));
        break;
    }
}

} // namespace

std::optional<SelectedFile> selectedInMain(const ResultList& list, std::string_view folder) {
    const int index = list.ListIndex();
    if (index < 0 || index >= list.ListCount()) return std::nullopt;
    // Without a folder shown the name alone would be taken from the working directory.
    if (folder.empty()) return std::nullopt;
    return SelectedFile{std::string(folder), list.List(index)};
}

std::optional<SelectedFile> selectedInDriveCheck(const ResultList& list) {
    const int selected = list.ListIndex();
    if (selected < 0 || selected >= list.ListCount()) return std::nullopt;
    const std::string line = list.List(selected);
    if (!isFileLine(line)) return std::nullopt;
    for (int i = selected - 1; i >= 0; --i) {
        std::string above = list.List(i);
        if (!isFileLine(above)) return SelectedFile{std::move(above), line.substr(1)};
    }
    return std::nullopt; // a file line without a folder line above it names no file
}

void runInMain(platform::dosfs::FileSystem& fs, const Services& services, Action action,
               const CheckedFolder& folder, ResultList& lstNew, ResultList& lstDel) {
    run(fs, services, action, &folder, lstNew, lstDel);
}

void runInDriveCheck(platform::dosfs::FileSystem& fs, const Services& services, Action action,
                     ResultList& lstNew, ResultList& lstDel) {
    run(fs, services, action, nullptr, lstNew, lstDel);
}

void connectActionIcons(QObject* window, const std::array<platform::forms::Image*, 4>& icons,
                        const std::function<void(Action)>& run) {
    constexpr Action Order[] = {Action::Copy, Action::Delete, Action::Execute, Action::Recover};
    for (std::size_t i = 0; i < icons.size(); ++i)
        QObject::connect(icons[i], &forms::Image::Click, window,
                         [run, action = Order[i]] { run(action); });
}

} // namespace kiv::actions
