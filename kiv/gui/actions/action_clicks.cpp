#include "kiv/gui/actions/action_clicks.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/image.h"

namespace kiv::actions {

namespace forms = platform::forms;

namespace {

void run(platform::dosfs::FileSystem& fs, const Services& services, Action action,
         const CheckedFolder* checked, ResultList& lstNew, ResultList& lstDel) {
    const auto file = actionTarget(fs, action, checked, lstNew, lstDel);
    if (!file) return;
    const int index = (action == Action::Recover ? lstDel : lstNew).ListIndex();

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

void runInMain(platform::dosfs::FileSystem& fs, const Services& services, Action action,
               const CheckedFolder& folder, ResultList& lstNew, ResultList& lstDel) {
    run(fs, services, action, &folder, lstNew, lstDel);
}

void runInDriveCheck(platform::dosfs::FileSystem& fs, const Services& services, Action action,
                     ResultList& lstNew, ResultList& lstDel) {
    run(fs, services, action, nullptr, lstNew, lstDel);
}

void connectActionIcons(QObject* window, const std::array<platform::forms::Image*, 4>& icons,
                        std::function<void(Action)> run) {
    constexpr Action Order[] = {Action::Copy, Action::Delete, Action::Execute, Action::Recover};
    for (std::size_t i = 0; i < icons.size(); ++i)
        QObject::connect(icons[i], &forms::Image::Click, window,
                         [run, action = Order[i]] { run(action); });
}

} // namespace kiv::actions
