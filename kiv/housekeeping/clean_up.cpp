/*
 * Both clean-ups hand a fixed pattern on drive c: to deleteMatching and return its result
 * unchanged.
 */
#include "kiv/housekeeping/clean_up.h"

namespace kiv::housekeeping {

bool clearDustBin(platform::dosfs::FileSystem& fs) {
    return fs.deleteMatching(DustBinFiles);
}

bool clearRecentDocuments(platform::dosfs::FileSystem& fs) {
    return fs.deleteMatching(RecentDocumentsFiles);
}

} // namespace kiv::housekeeping
