#pragma once
// Whether a process waits on a flock: the kernel lists each waiter in /proc/locks as a line
// "N: -> FLOCK  ADVISORY  WRITE PID ...".

#include <fstream>
#include <sstream>
#include <string>

#include <sys/types.h>

namespace kiv::testing {

inline bool waitsOnFlock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, arrow, kind, advisory, mode;
        long owner = 0;
        if (words >> number >> arrow >> kind >> advisory >> mode >> owner && arrow == "->" &&
            kind == "FLOCK" && owner == pid)
            return true;
    }
    return false;
}

} // namespace kiv::testing
