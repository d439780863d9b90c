#include "kiv/cli/walks.h"

#include "kiv/drivecheck/check_tree.h"
#include "kiv/snapshot/folder_read.h"
#include "platform/text/shown.h"

namespace kiv::cli {

bool VerbWalk::folder(snapshot::FolderReport& report) {
    if (onFolder_) onFolder_(report);
    return true;
}

bool VerbWalk::between(std::string_view lastFolder) {
    // The folder as the output writes it.
    progress_.step(platform::text::shown(drivecheck::folderLine(lastFolder)));
    return interrupted_ == 0;
}

std::vector<std::string> folderFiles(const platform::dosfs::FileSystem& fs,
                                     std::string_view folder) {
    return snapshot::fileListNames(fs, folder);
}

} // namespace kiv::cli
