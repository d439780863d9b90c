/*
 * Low-level pieces under the DOS file system: name checks, descriptor ownership, complete reads
 * and writes, raw folder reading and host path building. Steps that fail through failed() leave
 * their reason in a slot of the calling thread, which lastError() reads back. DirectoryReader
 * fetches records in blocks into a buffer and hands out names that point into it, and the thread
 * passes that buffer from one reader to the next. The path builders fall back on, or prefer,
 * /proc/self/fd, so such paths work only while the descriptor stays open.
 */
#include "platform/dosfs/host.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::dosfs::host {

bool isBareName(std::string_view name) {
    if (name.empty() || isDotOrDotDot(name)) return false;
    // A NUL is refused because host calls take C strings: "a\0b" would reach them as "a".
    for (char c : name)
        if (isSeparator(c) || c == '\0') return false;
    return true;
}

bool isDriveName(std::string_view name) {
    return name.size() == 2 && name[1] == ':' &&
           ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
// Only failed() writes this and a success does not clear it, so the value means something only
// right after a failure.
thread_local int lastErrorOfThread = 0;
} // namespace

bool failed(int error) {
    lastErrorOfThread = error;
    return false;
}

int lastErrorOf() {
    return lastErrorOfThread;
}

// Writes at the descriptor's own position. A failure leaves its reason in errno alone, not in the
// thread's last error.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The descriptor's position is neither used nor moved. End of file and a host failure both just
// end the loop, so a short count does not tell which it was.
std::size_t readAllAt(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool writeAllAt(int fd, std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        // A short write moves both ends: 4 of 10 bytes written at offset 100 leave 6 to write at
        // 104.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string readWhole(int fd, std::uint64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Cuts the string to what was read if the file has shrunk; bytes beyond the given size are not
    // read.
    bytes.resize(readAllAt(fd, 0, bytes.data(), bytes.size()));
    return bytes;
}

namespace {
// Large enough for a few hundred entries per call, as the C library's own readdir reads.
constexpr std::size_t DirectoryBufferSize = std::size_t{32} * 1024;
// The buffer of the thread's last reader, kept for its next one: a walk reads one folder after
// another.
thread_local std::unique_ptr<char[]> spareBuffer;
} // namespace

DirectoryReader::DirectoryReader(int fd, bool rewind) : fd_(fd) {
    if (fd_ < 0 || (rewind && ::lseek(fd_, 0, SEEK_SET) != 0)) failed_ = true;
}

DirectoryReader::~DirectoryReader() {
    // One spare is kept per thread; with nested readers, a buffer that finds the place taken is
    // freed.
    if (buffer_ && !spareBuffer) spareBuffer = std::move(buffer_);
}

// The name points into the buffer, so it holds only until the next call or the reader's end; copy
// it to keep it. After false, failed() tells an unreadable folder from the end.
bool DirectoryReader::next(std::string_view& name, unsigned char& type) {
    if (failed_) return false;
    for (;;) {
        if (at_ >= size_) {
            // Not cleared first: the host fills what it answers, and only that is read.
            if (!buffer_) {
                buffer_ = spareBuffer ? std::move(spareBuffer)
                                      : std::make_unique_for_overwrite<char[]>(DirectoryBufferSize);
            }
            const ssize_t got = ::getdents64(fd_, buffer_.get(), DirectoryBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
                return false;
            }
            if (got == 0) return false;
            size_ = static_cast<std::size_t>(got);
            at_ = 0;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + at_);
        // Records vary in length, so each one gives the step to the next. Stepping before the dot
        // test lets the skip below move on.
        at_ += entry->d_reclen;
        const std::string_view found(entry->d_name, std::strlen(entry->d_name));
        if (isDotOrDotDot(found)) continue;
        name = found;
        type = entry->d_type;
        return true;
    }
}

bool DirectoryReader::next(const char*& name, unsigned char& type) {
    std::string_view view;
    if (!next(view, type)) return false;
    name = view.data();
    return true;
}

std::string entryPath(int fd, const std::string& folder, std::string_view name) {
    std::string path;
    // The 2 counts the slash and the closing NUL. With a PATH_MAX of 4096, a folder of 4000 and a
    // name of 93 (4095) stay direct, while a name of 94 goes through /proc.
    if (folder.size() + name.size() + 2 < PATH_MAX) {
        path.reserve(folder.size() + name.size() + 1);
        path = folder;
        if (path.empty() || path.back() != '/') path.push_back('/');
    } else {
        path = "/proc/self/fd/" + std::to_string(fd) + "/";
    }
    path.append(name);
    return path;
}

std::string openEntryPath(int fd, const std::string& folder, std::string_view name) {
    static const bool haveProc = ::access("/proc/self/fd", X_OK) == 0;
    if (!haveProc) return entryPath(fd, folder, name);
    std::string path = "/proc/self/fd/" + std::to_string(fd) + "/";
    path.append(name);
    return path;
}

// "/b" gives "/" and "b", and "b" gives "." and "b". A path ending in a slash, "/." or "/.." comes
// back whole with an empty name, since its last part names no entry.
std::pair<std::string, std::string> splitHost(const fs::path& host) {
    const std::string& text = host.native();
    const std::size_t cut = text.find_last_of('/');
    if (cut == std::string::npos) return {".", text};
    std::string name = text.substr(cut + 1);
    if (name.empty() || isDotOrDotDot(name)) return {text, {}};
    return {cut == 0 ? std::string("/") : text.substr(0, cut), std::move(name)};
}

} // namespace platform::dosfs::host

namespace platform::dosfs {

std::string_view operationName(Operation operation) {
    switch (operation) {
    case Operation::Write:
        return "write";
    case Operation::Copy:
        return "copy";
    case Operation::Delete:
        return "delete";
    case Operation::MakeFolder:
        return "mkdir";
    case Operation::RemoveFolder:
        return "rmdir";
    case Operation::SetAttributes:
        return "attrib";
    case Operation::Replace:
        return "replace";
    case Operation::Create:
        return "create";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

int lastError() {
    return host::lastErrorOf();
}

} // namespace platform::dosfs
