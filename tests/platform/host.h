#pragma once
// Host-side checks for the platform tests, independent of the code under test.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kiv::testing::host {

inline constexpr const char* AttributeName = "user.DOSATTRIB";

// The raw attribute-store value of a host entry, or empty when it has none.
inline std::optional<std::string> storedValue(const std::filesystem::path& path) {
    char buffer[512];
    const ssize_t size = ::lgetxattr(path.c_str(), AttributeName, buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(size));
}

inline bool setStoredValue(const std::filesystem::path& path, std::string_view value) {
    return ::lsetxattr(path.c_str(), AttributeName, value.data(), value.size(), 0) == 0;
}

inline unsigned mode(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a host folder, sorted bytewise; all of them, temporaries included.
inline std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> result;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

// Restores the process's working directory when a test that changes it ends.
class WorkingDirectoryGuard {
public:
    WorkingDirectoryGuard() : saved_(std::filesystem::current_path()) {}
    ~WorkingDirectoryGuard() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

private:
    std::filesystem::path saved_;
};

} // namespace kiv::testing::host
