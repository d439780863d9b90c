/*
 * Turns a window's list into the records of an uninstall file and runs the command that writes
 * them. createUninstallFile takes the records as a callback, so either converter can supply them,
 * and calls it only once a name has been accepted. Both converters keep the list's order and drop
 * file entries that isOneName refuses, so the result can be shorter than the list.
 */
#include "kiv/gui/uninstall/create_uninstall_file.h"

#include "kiv/uninstall/uninstall_file.h"
#include "platform/forms/system.h"

namespace kiv::uninstall {

namespace forms = platform::forms;

std::vector<std::string> recordsFromMain(std::string_view pathLabel,
                                         const std::vector<std::string>& entries) {
    std::vector<std::string> records;
    records.reserve(entries.size() + 1);
    // Goes in untested, for a path with its backslashes would fail isOneName.
    records.emplace_back(pathLabel);
    for (const auto& entry : entries)
        if (platform::dosfs::isOneName(entry)) records.push_back(entry);
    return records;
}

std::vector<std::string> recordsFromDriveCheck(const std::vector<std::string>& lines) {
    std::vector<std::string> records;
    records.reserve(lines.size());
    for (const auto& line : lines) {
        // Empty is tested first, since front() needs a character. A line without a TAB passes
        // unchanged; a TAB and "a.txt" give "a.txt", a TAB and "a\b" give nothing.
        if (line.empty() || line.front() != '\t')
            records.push_back(line);
        else if (const std::string_view name = std::string_view(line).substr(1);
                 platform::dosfs::isOneName(name))
            records.emplace_back(name);
    }
    return records;
}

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
