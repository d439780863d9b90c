#pragma once
// The names of a host tree copied into another: its folders as folders, everything else (files,
// links, devices) as an empty file of its name. The benchmarks' real-tree shapes are made so.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kiv::bench {

struct MirroredNames {
    long folders = 0; // below root
    long files = 0;
};

inline MirroredNames mirrorNames(const std::filesystem::path& root,
                                 const std::filesystem::path& source) {
    namespace stdfs = std::filesystem;
    MirroredNames made;
    std::error_code ec;
    auto it = stdfs::recursive_directory_iterator(
        source, stdfs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        const stdfs::path target = root / stdfs::relative(it->path(), source, ec);
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            stdfs::create_directory(target, ec);
            ++made.folders;
        } else {
            const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            ++made.files;
        }
    }
    return made;
}

} // namespace kiv::bench
