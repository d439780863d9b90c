// Whether a watched file's times can tell every change since its last read, by the host's clock.

#include "platform/dosfs/host.h"

namespace platform::dosfs {

bool WatchedFile::settled() const {
    return seen_ && settledListing(seen_->readAtCoarse, seen_->modified, seen_->changed);
}

bool WatchedFile::settledNow() const {
    return seen_ && settledListing(host::coarseClock(), seen_->modified, seen_->changed);
}

} // namespace platform::dosfs
