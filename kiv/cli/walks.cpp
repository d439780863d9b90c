#include "kiv/cli/walks.h"

#include "kiv/cli/report.h"
#include "platform/text/shown.h"

namespace kiv::cli {

bool VerbWalk::folder(snapshot::FolderReport& report) {
    if (onFolder_) onFolder_(report);
    return true;
}

bool VerbWalk::between(std::string_view lastFolder) {
    // The folder as the output writes it.
    if (progress_.step()) progress_.draw(platform::text::shown(folderText(lastFolder)));
    return interrupted_ == 0;
}

} // namespace kiv::cli
