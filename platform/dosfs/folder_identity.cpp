// The identity of an open folder, read off its descriptor.

#include "platform/dosfs/filesystem.h"

#include <sys/stat.h>

namespace platform::dosfs {

std::optional<FileId> Folder::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace platform::dosfs
