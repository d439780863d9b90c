#pragma once
// A new prefix in a temporary folder for one test, removed again afterwards.

#include "platform/dosfs/filesystem.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kiv::testing {

// A host path in the DOS form of a working directory off every drive: "\\?\unix\" and the path
// with backslashes ("/tmp/x" gives "\\?\unix\tmp\x").
std::string unixDosPath(const std::filesystem::path& host);

class TempPrefix {
public:
    TempPrefix();  // a fresh prefix laid out by FileSystem::createPrefix
    ~TempPrefix(); // removes it, read-only files and all
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path driveC() const { return path_ / "drive_c"; }
    platform::dosfs::FileSystem& fs() { return fs_; }

    // Adds drive letter (lower case) as a new host folder drive_<letter>; returns its root.
    std::filesystem::path addDrive(char letter, std::string_view label = {});

    // Host helpers for building trees independently of the code under test.
    static void writeHostFile(const std::filesystem::path& path, std::string_view bytes = "x");
    static std::string readHostFile(const std::filesystem::path& path);
    // Waits until the host's clock has moved far enough past the folder's last change that a
    // listing made now is vouched for by the folder's times (see settledListing): the next tick
    // of the clock where the host keeps times to the nanosecond.
    static void waitUntilSettled(const std::filesystem::path& folder);

private:
    std::filesystem::path path_;
    platform::dosfs::FileSystem fs_;
};

} // namespace kiv::testing
