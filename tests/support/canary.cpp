/*
 * Guards files that a test must leave alone by comparing text prints of their folder. The
 * constructor builds the folder and keeps its print in before_; changes() takes a second print and
 * reports the differences. Both prints come from fingerprint(), so what it leaves out, such as
 * file times, can change unnoticed.
 */
#include "tests/support/canary.h"

#include "tests/support/temp_prefix.h"

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace kiv::testing {

namespace fs = std::filesystem;

Canaries::Canaries(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_ / "sub");
    fs::create_directories(folder_ / "empty");
    TempPrefix::writeHostFile(folder_ / "a.txt", "canary a");
    TempPrefix::writeHostFile(folder_ / "kiv.dat", "canary snapshot");
    TempPrefix::writeHostFile(folder_ / "setup.log", "canary log");
    TempPrefix::writeHostFile(folder_ / "sub" / "b.txt", "canary b");
    TempPrefix::writeHostFile(folder_ / "ro.txt", "canary read-only");
    // The mode is lowered only after the text is written, since a user other than root could not
    // open the file for writing afterwards.
    fs::permissions(folder_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    TempPrefix::writeHostFile(folder_ / "hidden.sys", "canary hidden");
    ::lsetxattr((folder_ / "hidden.sys").c_str(), "user.DOSATTRIB", "0x7", 3, 0);
    before_ = fingerprint(folder_);
}

std::map<std::string, std::string> Canaries::fingerprint(const fs::path& folder) {
    std::map<std::string, std::string> prints;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat st {};
        // lstat and lgetxattr describe a symbolic link itself, not its target, so a link's print
        // does not depend on the file it points to.
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::ostringstream print;
        // The octal mode includes the file type bits: ro.txt, at 0440, gives 100440 and ends in
        // [canary read-only].
        print << std::oct << st.st_mode << ' ';
        char value[64];
        const ssize_t size = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
        if (size >= 0) print << std::string(value, static_cast<std::size_t>(size));
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            print << " [" << std::string(std::istreambuf_iterator<char>(in), {}) << ']';
        }
        prints[path.lexically_relative(folder).string()] = print.str();
    }
    return prints;
}

std::string Canaries::changes() const {
    const auto now = fingerprint(folder_);
    std::string changed;
    for (const auto& [name, print] : before_) {
        const auto found = now.find(name);
        if (found == now.end())
            changed += "gone: " + name + "\n";
        else if (found->second != print)
            changed += "changed: " + name + " (" + print + " -> " + found->second + ")\n";
    }
    // A renamed entry shows up twice, as gone under its old name and as new here.
    for (const auto& [name, print] : now)
        if (!before_.contains(name)) changed += "new: " + name + "\n";
    return changed;
}

} // namespace kiv::testing
