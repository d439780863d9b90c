// Listings: a folder's entries by the original's wildcards and attribute filters, sorted by the
// lower-cased name.

#include "platform/dosfs/host.h"

#include "platform/text/cp1252.h"

#include <algorithm>
#include <cstdint>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::dosfs {

namespace host {

namespace {
bool listedWith(unsigned attributes, unsigned switches) {
    if ((attributes & attr::Directory) != 0 && (switches & list::Folders) == 0) return false;
    if ((attributes & attr::Hidden) != 0 && (switches & list::Hidden) == 0) return false;
    if ((attributes & attr::System) != 0 && (switches & list::System) == 0) return false;
    return true;
}

// "*" any run, "?" exactly one character; both sides already lower-cased.
bool wildcardMatch(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += text::characterLength(name, n);
            ++p;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++n;
            ++p;
        } else if (starPattern != std::string_view::npos) {
            starName += text::characterLength(name, starName);
            n = starName;
            p = starPattern;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool isFileType(unsigned char type) {
    return type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN;
}
} // namespace

// The original's extras on top of the plain wildcards: a pattern ending in ".*" also matches a
// name without an extension ("*.*" every name, "read*.*" "readme"), and one ending in a single
// "." matches only names without a dot.
bool matchesLowered(std::string_view name, std::string_view pattern) {
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    if (wildcardMatch(name, pattern)) return true;
    if (pattern.ends_with(".*")) return wildcardMatch(name, pattern.substr(0, pattern.size() - 2));
    if (pattern.ends_with('.') && !pattern.ends_with("..") &&
        name.find('.') == std::string_view::npos)
        return wildcardMatch(name, pattern.substr(0, pattern.size() - 1));
    return false;
}

std::vector<Entry> listEntries(int fd, bool rewind, const std::string& folder,
                               std::string_view pattern, unsigned switches,
                               std::vector<std::string>* temporaries, bool* failed) {
    if (temporaries != nullptr) temporaries->clear();
    DirectoryReader reader(fd, rewind);
    const std::string loweredPattern = text::toLower(pattern);
    const bool withFolders = (switches & list::Folders) != 0;
    const bool withHidden = (switches & list::Hidden) != 0;
    // Every file is listed anyway: the host need not be asked about one.
    const bool unread = withHidden && (switches & list::System) != 0 &&
                        (switches & list::FileAttributesUnread) != 0;
    struct Item {
        std::string key;
        Entry entry;
    };
    std::vector<Item> items;
    const char* name = nullptr;
    unsigned char type = 0;
    while (reader.next(name, type)) {
        const std::string_view view = name;
        if (isTemporaryName(view)) {
            if (temporaries != nullptr) temporaries->emplace_back(view);
            continue;
        }
        const bool dotName = view.starts_with('.');
        // What the entry's type and name already rule out costs no question to the host.
        if ((type == DT_DIR && !withFolders) || (dotName && !withHidden)) continue;
        std::string key = text::toLower(view);
        if (!matchesLowered(key, loweredPattern)) continue;
        unsigned attributes = dotName ? attr::Hidden : attr::Normal;
        if (!unread || !isFileType(type)) {
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode) && !withFolders) continue;
            if (!unread || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
                const std::string path = entryPath(fd, folder, view);
                attributes = attributesOf(st, view, path.c_str());
            }
            if (!listedWith(attributes, switches)) continue;
        }
        items.push_back({std::move(key), Entry{std::string(view), attributes}});
    }
    if (failed != nullptr) *failed = reader.failed();
    if (reader.failed()) return {};
    // Sorted by position, so that no name moves until each goes to its place once.
    std::vector<std::uint32_t> order(items.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&items](std::uint32_t a, std::uint32_t b) {
        if (const int byKey = items[a].key.compare(items[b].key); byKey != 0) return byKey < 0;
        return items[a].entry.name < items[b].entry.name;
    });

    std::vector<Entry> entries;
    entries.reserve(items.size() + 2);
    if (withFolders) {
        entries.push_back({".", attr::Directory});
        entries.push_back({"..", attr::Directory});
    }
    for (const std::uint32_t i : order)
        entries.push_back(std::move(items[i].entry));
    return entries;
}

} // namespace host

std::vector<Entry> FileSystem::listFolder(std::string_view folder, std::string_view pattern,
                                          unsigned switches) const {
    const auto host = resolve(folder);
    if (!host) return {};
    host::Descriptor fd(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    return host::listEntries(fd.get(), false, host->native(), pattern, switches, nullptr);
}

std::vector<Entry> FileSystem::listPattern(std::string_view patternPath, unsigned switches) const {
    const host::PatternPath split = host::splitPatternPath(patternPath);
    return listFolder(split.folder, split.pattern, switches);
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    return host::matchesLowered(text::toLower(name), text::toLower(pattern));
}

} // namespace platform::dosfs
