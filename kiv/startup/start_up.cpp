#include "kiv/startup/start_up.h"

#include "common/kiv_files.h"
#include "kiv/snapshot/record_file.h"
#include "platform/dosfs/path_text.h"
#include "platform/text/cp1252.h"

namespace kiv::main {

std::string pathLabelCaption(std::string_view folderListPath) {
    return platform::dosfs::withOneBackslash(platform::text::toLower(folderListPath));
}

std::string driveRootFolder(std::string_view driveText) {
    return platform::text::toUpper(driveText.substr(0, 2)) + "\\";
}

bool isDriveFolder(std::string_view path) {
    const auto letter = static_cast<unsigned char>(path.empty() ? 0 : path[0] | 0x20);
    return path.size() >= 3 && letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\';
}

bool isFirstRun(platform::dosfs::FileSystem& fs) {
    snapshot::RecordFile marker;
    // Without a drive c: that can hold the marker (none, or write-protected) there is nothing to
    // greet for: the save the greeting announces could not be made.
    if (!marker.open(fs, "c:\\" + std::string(common::SnapshotName), common::SnapshotRecordLength))
        return false;
    const bool empty = marker.ReadText(1).empty();
    marker.close();
    return empty;
}

} // namespace kiv::main
