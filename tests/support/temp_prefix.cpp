/*
 * Builds a throwaway prefix on the host and gives tests direct access to its files. The prefix is
 * a child of a unique temporary folder, so a test can put other files beside it and the destructor
 * removes both together. The static helpers work on host paths without going through fs_.
 */
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kiv::testing {

namespace {
std::filesystem::path makeTempFolder() {
    // mkdtemp replaces the six X characters in place, so the string must be modifiable. The
    // "prefix" child returned is only a name until createPrefix lays it out.
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern) / "prefix";
}

// Read-only files and folders must not stop the clean-up, also for a non-root user.
void makeWritable(const std::filesystem::path& root) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped because permissions() follows them and would change the target. A
        // folder gets its rights before the next increment descends into it, so an unreadable one
        // can still be entered.
        if (!it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
}
} // namespace

TempPrefix::TempPrefix() : path_(makeTempFolder()), fs_(path_) {
    // A constructor cannot use gtest's fatal assertions, so the failure is recorded and the test
    // runs on.
    if (!platform::dosfs::FileSystem::createPrefix(path_))
        ADD_FAILURE() << "no prefix at " << path_;
}

TempPrefix::~TempPrefix() {
    std::error_code ec;
    // This comes first because deleting an entry needs write permission on the folder that holds
    // it.
    makeWritable(path_.parent_path());
    std::filesystem::remove_all(path_.parent_path(), ec);
}

std::filesystem::path TempPrefix::addDrive(char letter, std::string_view label) {
    auto root = path_ / (std::string("drive_") + letter);
    std::filesystem::create_directories(root);
    if (!label.empty()) writeHostFile(root / ".windows-label", label);
    // The target is relative to dosdevices, where the link lies: for 'd', dosdevices/d: points to
    // ../drive_d. Adding a letter whose link exists throws.
    std::filesystem::create_directory_symlink(
        std::string("../drive_") + letter, path_ / "dosdevices" / (std::string(1, letter) + ":"));
    return root;
}

void TempPrefix::writeHostFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempPrefix::waitUntilSettled(const std::filesystem::path& folder) {
    constexpr std::int64_t Second = 1'000'000'000;
    const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * Second + t.tv_nsec; };
    const auto now = [&ns] {
        // Linux commonly stamps files from this coarse clock; the precise clock can run ahead of
        // it by up to a tick.
        timespec coarse{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        return ns(coarse);
    };
    struct stat st {};
    // The times are read once, so the folder must not change during the wait. A missing folder
    // returns at once, and after three seconds the wait ends without a report.
    if (::stat(folder.c_str(), &st) != 0) return;
    const std::int64_t giveUp = now() + 3 * Second;
    while (!platform::dosfs::settledListing(now(), ns(st.st_mtim), ns(st.st_ctim)) &&
           now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string TempPrefix::readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// host must be absolute: its leading slash becomes the backslash after "unix".
std::string unixDosPath(const std::filesystem::path& host) {
    std::string path = "\\\\?\\unix" + host.string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace kiv::testing
