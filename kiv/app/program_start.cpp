#include "kiv/app/program_start.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>
#include <unistd.h>

namespace kiv::app {

// A walk holds a folder open for each level it has still to finish and for each folder it read
// ahead: more than a shell's usual soft limit allows for a deep tree, well inside the hard one.
void allowWalkDescriptors() {
    constexpr rlim_t Wanted = 16384;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= Wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? Wanted : std::min(Wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string windowProgram(const std::string& relative, std::string& why) {
    // The kernel's own name of the running file: links followed, so `..` below is plain lexical.
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) {
        why = std::string("cannot find the running program (/proc/self/exe): ") +
              (length < 0 ? std::strerror(errno) : "name too long");
        return {};
    }
    self.resize(static_cast<std::size_t>(length));
    const std::filesystem::path program = std::filesystem::path(self).parent_path() / relative;
    return program.lexically_normal().string();
}

int startWindowProgram(char** argv, const std::string& relative) {
    std::string why;
    const std::string program = windowProgram(relative, why);
    if (program.empty()) {
        std::fprintf(stderr, "kiv: cannot start the window: %s\n", why.c_str());
        return CannotStartWindow;
    }
    char fallbackName[] = "kiv";
    char* fallback[] = {fallbackName, nullptr};
    ::execv(program.c_str(), argv[0] != nullptr ? argv : fallback);
    std::fprintf(stderr,
                 "kiv: cannot start the window program %s: %s (the commands run without it: "
                 "see 'kiv --help')\n",
                 program.c_str(), std::strerror(errno));
    return CannotStartWindow;
}

} // namespace kiv::app
