#include "platform/dosfs/descriptors.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::dosfs {

namespace {
constexpr std::size_t Unlimited = std::size_t{1} << 20;

std::size_t limitNow() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The entries of /proc/self/fd, less the one reading them; asked of each number below the limit
// where that cannot be read (up to a bound: a larger limit is far from reached then).
std::size_t heldNow(std::size_t limit) {
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        std::size_t held = 0;
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.') ++held;
        ::closedir(folder);
        return held > 0 ? held - 1 : 0;
    }
    // Not even that folder could be opened: perhaps no descriptor is left.
    std::size_t held = 0;
    const int bound = static_cast<int>(std::min<std::size_t>(limit, 65536));
    for (int fd = 0; fd < bound; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++held;
    return held;
}
} // namespace

DescriptorRoom descriptorRoom() {
    const std::size_t limit = limitNow();
    return {limit, heldNow(limit)};
}

bool reserveDescriptors(std::size_t count) {
    count = std::min(count, limitNow());
    if (count == 0) return true;
    const int base = ::open("/", O_PATH | O_CLOEXEC);
    if (base < 0) return false;
    // The lowest free number from count - 1 on: the table grows to hold it, and no open
    // descriptor is touched.
    const int high = ::fcntl(base, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
    ::close(base);
    if (high < 0) return false;
    ::close(high);
    return true;
}

} // namespace platform::dosfs
