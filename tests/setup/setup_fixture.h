#pragma once
// A prefix of its own for each Setup test, with the process's current directory set by the test
// and put back afterwards, the standard answers of the directory calls, and a package folder of
// shipped files to install from.

#include "platform/winapi/kernel32.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace setup::testing {

namespace stdfs = std::filesystem;

// Distinct contents, with bytes a text copy would change, so that a copy is checked byte for byte.
inline const std::string ProgramBytes = std::string("\x7f"
                                                    "ELF\x02\x01\x01\0\r\n\x1a kiv\0",
                                                    16);
inline const std::string ReadMeBytes = "Kiv read-me\r\nline two\n";
inline const std::string LibraryBytes = "msvbvm50.dll stands in for a runtime library\n";

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = stdfs::current_path();
        platform::winapi::setDirectoryAnswersForTesting("C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    }
    void TearDown() override {
        stdfs::current_path(saved_);
        platform::winapi::setDirectoryAnswersForTesting("C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
    }

    platform::dosfs::FileSystem& fs() { return prefix.fs(); }
    stdfs::path c() const { return prefix.driveC(); }
    // A host folder beside the prefix, on no drive (removed with the prefix).
    stdfs::path outside(std::string_view name) const {
        return prefix.path().parent_path() / std::string(name);
    }

    // Makes dosPath the current directory, creating its host folder first.
    void enter(std::string_view dosPath) {
        const auto host = fs().resolve(dosPath);
        ASSERT_TRUE(host) << dosPath;
        stdfs::create_directories(*host);
        ASSERT_TRUE(fs().setCurrentDirectory(dosPath)) << dosPath;
    }
    void enterHost(const stdfs::path& folder) {
        stdfs::create_directories(folder);
        stdfs::current_path(folder);
    }

    // The three shipped files in host folder, the program with its run bit.
    static void ship(const stdfs::path& folder) {
        kiv::testing::TempPrefix::writeHostFile(folder / "Kiv.ex_", ProgramBytes);
        stdfs::permissions(folder / "Kiv.ex_", stdfs::perms::owner_exec | stdfs::perms::group_exec,
                           stdfs::perm_options::add);
        kiv::testing::TempPrefix::writeHostFile(folder / "ReadMe.tx_", ReadMeBytes);
        kiv::testing::TempPrefix::writeHostFile(folder / "msvbvm50.dll", LibraryBytes);
    }

    static std::string read(const stdfs::path& path) {
        return kiv::testing::TempPrefix::readHostFile(path);
    }
    static void write(const stdfs::path& path, std::string_view bytes = "x") {
        kiv::testing::TempPrefix::writeHostFile(path, bytes);
    }

    // Every entry below root, as "a/b" paths, folders with a trailing "/".
    static std::set<std::string> tree(const stdfs::path& root) {
        std::set<std::string> entries;
        for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
            std::string name = entry.path().lexically_relative(root).generic_string();
            if (entry.is_directory() && !entry.is_symlink()) name += '/';
            entries.insert(name);
        }
        return entries;
    }

    kiv::testing::TempPrefix prefix;

private:
    stdfs::path saved_;
};

} // namespace setup::testing
