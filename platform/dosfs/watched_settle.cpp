// Whether a watched file's times can tell every change since its last read, by the host's clock.

#include "platform/dosfs/host.h"

#include <time.h>

namespace platform::dosfs {

std::int64_t host::coarseClock() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool WatchedFile::settled() const {
    return seen_ && settledListing(seen_->readAtCoarse, seen_->modified, seen_->changed);
}

bool WatchedFile::settledNow() const {
    return seen_ && settledListing(host::coarseClock(), seen_->modified, seen_->changed);
}

} // namespace platform::dosfs
