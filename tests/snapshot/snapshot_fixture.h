#pragma once
// Fixtures for the snapshot tests, built and checked on the host, independently of the code under
// test: records by their layout (record_bytes.h), and the attribute store read and written with
// the xattr calls themselves.

#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kiv::testing {

// The stored attribute text ("0x6"), empty when none is stored.
inline std::string storedAttributes(const std::filesystem::path& path) {
    char value[64] = {};
    const ssize_t got = lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    return got > 0 ? std::string(value, static_cast<std::size_t>(got)) : std::string();
}

inline void storeAttributes(const std::filesystem::path& path, const std::string& text) {
    ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0), 0) << path;
}

inline std::optional<std::string> hostFile(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    return TempPrefix::readHostFile(path);
}

} // namespace kiv::testing
