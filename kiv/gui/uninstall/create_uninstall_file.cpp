#include "kiv/gui/uninstall/create_uninstall_file.h"

#include "kiv/uninstall/uninstall_file.h"
#include "platform/forms/system.h"

namespace kiv::uninstall {

namespace forms = platform::forms;

void createUninstallFile(platform::dosfs::FileSystem& fs, const Services& services,
                         std::string_view windowsDirectory, int listCount,
                         const std::function<std::vector<std::string>()>& records) {
    if (listCount <= 0) return;
    const std::string name = services.inputBox(std::string(NamePrompt), std::string(NameTitle));
    if (name.empty()) return;
    // A name the original machine could not create writes nothing, as there.
    if (!isUninstallFileName(name)) return;
    // Back to what it was: a command run during a walk's yield keeps the walk's hourglass.
    const forms::Pointer before = forms::mousePointer();
    forms::setMousePointer(forms::Pointer::Hourglass);
    writeUninstallFile(fs, windowsDirectory, name, records());
    forms::setMousePointer(before);
}

} // namespace kiv::uninstall
