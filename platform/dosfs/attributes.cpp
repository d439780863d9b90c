// DOS attributes: the stored bits in user.DOSATTRIB, and what the host entry itself says.

#include "platform/dosfs/host.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dosfs {

namespace host {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one reading of the store: get(buffer, size) is lgetxattr or fgetxattr. A value larger than
// the usual few bytes is read again at its full size.
template <typename Get> std::optional<std::string> readValue(Get get) {
    char buffer[128];
    ssize_t size = get(buffer, sizeof buffer);
    if (size >= 0) return std::string(buffer, static_cast<std::size_t>(size));
    if (errno != ERANGE) return std::nullopt;
    const ssize_t needed = get(nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::string large(static_cast<std::size_t>(needed), '\0');
    size = get(large.data(), large.size());
    if (size < 0) return std::nullopt;
    large.resize(static_cast<std::size_t>(size));
    return large;
}
} // namespace

std::optional<std::string> storedValue(const char* path) {
    return readValue([path](char* buffer, std::size_t size) {
        return ::lgetxattr(path, AttributeName, buffer, size);
    });
}

std::optional<std::string> storedValueFollowing(const char* path) {
    return readValue([path](char* buffer, std::size_t size) {
        return ::getxattr(path, AttributeName, buffer, size);
    });
}

std::optional<std::string> storedValue(int fd) {
    return readValue([fd](char* buffer, std::size_t size) {
        return ::fgetxattr(fd, AttributeName, buffer, size);
    });
}

unsigned parseStoredBits(std::string_view value) {
    const std::string_view text = value.substr(0, value.find('\0'));
    if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    std::uint64_t bits = 0;
    for (char c : text.substr(2)) {
        const int digit = hexDigit(c);
        if (digit < 0) return 0;
        bits = bits * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<unsigned>(bits & attr::Stored);
}

std::string storedText(unsigned bits) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), Digits[bits % 16]);
        bits /= 16;
    } while (bits != 0);
    return "0x" + text;
}

namespace {
// The attributes of an entry already lstat-ed: stored() reads its store, target(st) stats what a
// link points at.
template <typename Stored, typename Target>
unsigned attributesFrom(const struct stat& st, std::string_view name, Stored stored,
                        Target target) {
    unsigned value = 0;
    if (name.starts_with('.') && !isDotOrDotDot(name)) value |= attr::Hidden;
    if (S_ISLNK(st.st_mode)) {
        // A link is never read through for stored bits; it only says what it points at.
        struct stat pointed {};
        value |= attr::Link;
        if (target(pointed) && S_ISDIR(pointed.st_mode)) value |= attr::Directory;
        return value;
    }
    if (const auto bits = stored()) value |= parseStoredBits(*bits);
    if ((st.st_mode & S_IWUSR) == 0) value |= attr::ReadOnly;
    if (S_ISDIR(st.st_mode)) value |= attr::Directory;
    return value;
}

// getxattrat (Linux 6.13): the store of an entry of an open folder, reached from the folder
// alone instead of through its whole host path again. One number on every architecture but alpha.
#if defined(SYS_getxattrat)
constexpr long GetXattrAt = SYS_getxattrat;
#elif defined(__linux__) && !defined(__alpha__)
constexpr long GetXattrAt = 464;
#else
constexpr long GetXattrAt = -1;
#endif
std::atomic<bool> haveGetXattrAt{GetXattrAt >= 0};

struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

ssize_t getXattrAt(int fd, const char* name, char* buffer, std::size_t size) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
    return ::syscall(GetXattrAt, fd, name, AT_SYMLINK_NOFOLLOW, AttributeName, &args, sizeof args);
}

// The store of name in the open folder fd (at host path folder), not through a link.
std::optional<std::string> storedValueAt(int fd, const std::string& folder, const char* name) {
    if (haveGetXattrAt.load(std::memory_order_relaxed)) {
        int error = 0;
        auto value = readValue([&](char* buffer, std::size_t size) {
            const ssize_t got = getXattrAt(fd, name, buffer, size);
            error = got < 0 ? errno : 0;
            return got;
        });
        // A host without the call answers ENOSYS, a sandbox that does not know it may answer
        // EPERM, which reading a store never answers otherwise: then by path, from now on.
        if (error != ENOSYS && error != EPERM) return value;
        const std::string path = entryPath(fd, folder, name);
        value = storedValue(path.c_str());
        if (value || errno != error) haveGetXattrAt = false;
        return value;
    }
    const std::string path = entryPath(fd, folder, name);
    return storedValue(path.c_str());
}
} // namespace

unsigned attributesOf(const struct stat& st, std::string_view name, const char* path) {
    return attributesFrom(
        st, name, [path] { return storedValue(path); },
        [path](struct stat& target) { return ::stat(path, &target) == 0; });
}

unsigned attributesAt(int fd, const std::string& folder, const char* name, const struct stat& st) {
    return attributesFrom(
        st, name, [&] { return storedValueAt(fd, folder, name); },
        [&](struct stat& target) { return ::fstatat(fd, name, &target, 0) == 0; });
}

unsigned heldAttributes(const HeldEntry& entry, int folder, const std::string& name) {
    return attributesFrom(
        entry.status(), name, [&] { return entry.storedValue(); },
        [&](struct stat& target) { return ::fstatat(folder, name.c_str(), &target, 0) == 0; });
}

std::optional<unsigned> hostAttributes(const fs::path& host) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) return std::nullopt;
    return attributesOf(st, host.filename().native(), host.c_str());
}

bool storeBits(const char* path, unsigned bits) {
    const unsigned stored = bits & attr::Stored;
    if (stored == 0) {
        // Nothing stored is already the wanted state, also where the host keeps no attributes.
        return ::lremovexattr(path, AttributeName) == 0 || errno == ENODATA || errno == ENOTSUP;
    }
    const std::string text = storedText(stored);
    return ::lsetxattr(path, AttributeName, text.data(), text.size(), 0) == 0;
}

} // namespace host

std::optional<unsigned> FileSystem::attributes(std::string_view path) const {
    const auto host = resolve(path);
    if (!host) return std::nullopt;
    return host::hostAttributes(*host);
}

bool FileSystem::exists(std::string_view path) const {
    const auto host = resolve(path);
    struct stat st {};
    return host && ::lstat(host->c_str(), &st) == 0;
}

} // namespace platform::dosfs
