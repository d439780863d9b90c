#include "platform/forms/folder_path.h"

#include "platform/text/cp1252.h"

#include <cctype>
#include <vector>

namespace platform::forms {

namespace dosfs = platform::dosfs;

namespace {
bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool hasDrive(std::string_view p) {
    return p.size() >= 2 && isLetter(p[0]) && p[1] == ':';
}

std::vector<std::string> splitComponents(std::string_view rest) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : rest) {
        if (c == '\\')
            flush();
        else
            part.push_back(c);
    }
    flush();
    return parts;
}

// The name of the subfolder of folder that name denotes: as written when it exists so, else the
// one folder equal under the name comparison. Empty when there is none.
std::optional<std::string> findFolder(const dosfs::FileSystem& fs, const std::string& folder,
                                      const std::string& name) {
    const auto entries = fs.listFolder(
        folder, "*.*", dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System);
    const dosfs::Entry* caseless = nullptr;
    for (const auto& entry : entries) {
        if ((entry.attributes & dosfs::attr::Directory) == 0) continue;
        if (entry.name == "." || entry.name == "..") continue;
        if (entry.name == name) return entry.name;
        if (caseless == nullptr && platform::text::sameName(entry.name, name)) caseless = &entry;
    }
    if (caseless != nullptr) return caseless->name;
    // An unreadable folder lists nothing; a folder reached as written is still a folder.
    if (fs.isFolder(joinFolder(folder, name))) return name;
    return std::nullopt;
}
} // namespace

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

std::optional<std::string> canonicalFolder(const dosfs::FileSystem& fs, std::string_view dosPath) {
    std::string path(dosPath);
    for (char& c : path)
        if (c == '/') c = '\\';

    char drive = 0;
    std::string rest;
    if (hasDrive(path)) {
        drive = path[0];
        rest = path.substr(2); // "d:" and "d:rel" start at the drive's root
    } else if (path.starts_with("\\\\")) {
        return std::nullopt; // the lists show drives only
    } else {
        const std::string current = fs.currentDirectory();
        if (!hasDrive(current)) return std::nullopt;
        drive = current[0];
        rest = path.starts_with('\\') ? path : current.substr(2) + "\\" + path;
    }
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));

    std::string folder = std::string(1, drive) + ":\\";
    if (!fs.isFolder(folder)) return std::nullopt;
    for (const std::string& part : splitComponents(rest)) {
        if (part.find_first_of("*?") != std::string::npos) return std::nullopt;
        const auto name = findFolder(fs, folder, part);
        if (!name) return std::nullopt;
        folder = joinFolder(folder, *name);
    }
    return folder;
}

} // namespace platform::forms
