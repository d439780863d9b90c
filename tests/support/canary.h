#pragma once
// Files outside every drive that nothing Kiv or Setup does may change: a folder beside the test's
// prefix holding plain, read-only, hidden and nested files, and its fingerprint to compare with.

#include <filesystem>
#include <map>
#include <string>

namespace kiv::testing {

class Canaries {
public:
    // Lays out the canary files in folder (created; it must lie outside the prefix).
    explicit Canaries(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // What changed since they were laid out, one line per entry; empty when nothing did.
    std::string changes() const;

    // Every entry below folder: its kind, mode, stored attributes and content, byte for byte.
    static std::map<std::string, std::string> fingerprint(const std::filesystem::path& folder);

private:
    std::filesystem::path folder_;
    std::map<std::string, std::string> before_;
};

} // namespace kiv::testing
