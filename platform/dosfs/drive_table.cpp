// Removing a drive: its link in dosdevices/ goes, the folder it leads to stays.

#include "platform/dosfs/host.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::dosfs {

bool FileSystem::removeDrive(char letter) {
    if (!host::isDriveName(std::string{letter, ':'})) return false;
    const fs::path dosdevices = prefix_ / "dosdevices";
    bool removed = false;
    for (const char spelling : {host::lowerLetter(letter), host::upperLetter(letter)}) {
        const fs::path link = dosdevices / std::string{spelling, ':'};
        struct stat st {};
        // Only a link is a drive; unlink never follows it.
        if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (::unlink(link.c_str()) != 0) return false;
        removed = true;
    }
    return removed;
}

} // namespace platform::dosfs
