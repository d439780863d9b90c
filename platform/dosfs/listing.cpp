// Listings: a folder's entries by the original's wildcards and attribute filters, sorted by the
// lower-cased name.

#include "platform/dosfs/host.h"

#include "platform/text/cp1252.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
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

bool matchesEveryName(std::string_view pattern) {
    return pattern.empty() || pattern == "*" || pattern == "*.*";
}

bool isFileType(unsigned char type) {
    return type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN;
}
} // namespace

// The original's extras on top of the plain wildcards: a pattern ending in ".*" also matches a
// name without an extension ("*.*" every name, "read*.*" "readme"), and one ending in a single
// "." matches only names without a dot.
bool matchesLowered(std::string_view name, std::string_view pattern) {
    if (matchesEveryName(pattern)) return true;
    if (wildcardMatch(name, pattern)) return true;
    if (pattern.ends_with(".*")) return wildcardMatch(name, pattern.substr(0, pattern.size() - 2));
    if (pattern.ends_with('.') && !pattern.ends_with("..") &&
        name.find('.') == std::string_view::npos)
        return wildcardMatch(name, pattern.substr(0, pattern.size() - 1));
    return false;
}

namespace {
// Asks the host to back the room at data with huge pages where it is large, as a hint only: a
// large listing's arrays are then made with a few faults rather than one per page, and are walked
// in sorted order with fewer misses of the address cache. Room the host cannot so back stays as
// it is.
void preferHugePages(void* data, std::size_t bytes) {
    constexpr std::size_t Huge = std::size_t{2} << 20;
    if (bytes < 2 * Huge) return;
    const std::size_t skip = (Huge - reinterpret_cast<std::uintptr_t>(data) % Huge) % Huge;
    const std::size_t length = (bytes - skip) / Huge * Huge;
    if (length > 0) ::madvise(static_cast<char*>(data) + skip, length, MADV_HUGEPAGE);
}
} // namespace

namespace {
// An entry while its listing is read: its name in the listing's one buffer (a name past ASCII
// with its lower-cased key beside it), and eight bytes of the key as a number while it is sorted.
struct Item {
    std::uint64_t head;
    std::uint32_t at; // the name at buffer[at]
    std::uint32_t size;
    unsigned attributes;
    bool regular;
    // An ASCII name, whose key is the name with its capitals lowered as it is read; any other's
    // key follows it in the buffer (lower-casing keeps lengths).
    bool ascii;

    std::uint32_t keyAt() const { return ascii ? at : at + size; }
};

constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t High = 0x8080808080808080;

// Eight ASCII bytes with their capitals lowered: for bytes below 0x80, adding 0x80 - 'A' sets
// the high bit from 'A' up, adding 0x80 - 'Z' - 1 from past 'Z' up, and no byte carries into the
// next; the case bit is the high bit shifted down twice.
std::uint64_t loweredAscii(std::uint64_t word) {
    const std::uint64_t fromA = word + Ones * (0x80 - 'A');
    const std::uint64_t pastZ = word + Ones * (0x80 - 'Z' - 1);
    return word | ((fromA & ~pastZ & High) >> 2);
}

unsigned char loweredAscii(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 0x20) : byte;
}

// An item's key as it is read: where it lies, and whether its bytes are lowered on the way.
struct Key {
    const char* bytes;
    bool lower;

    Key(const char* base, const Item& item) : bytes(base + item.keyAt()), lower(item.ascii) {}
    std::uint64_t word(std::size_t at) const {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        return lower ? loweredAscii(word) : word;
    }
    unsigned char byte(std::size_t at) const {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        return lower ? loweredAscii(byte) : byte;
    }
};

// The eight bytes of key (size bytes long) from at, big-endian and zero-padded past its end:
// ordered as the bytes themselves, shorter first (no name holds a NUL).
std::uint64_t chunkOf(const Key& key, std::size_t size, std::size_t at) {
    if (at + 8 <= size) {
        std::uint64_t chunk = key.word(at);
        if constexpr (std::endian::native == std::endian::little) chunk = __builtin_bswap64(chunk);
        return chunk;
    }
    std::uint64_t chunk = 0;
    for (std::size_t i = at; i < size; ++i)
        chunk |= std::uint64_t{key.byte(i)} << (56 - 8 * (i - at));
    return chunk;
}

// How many bytes the keys a and b have in common from `from` on, up to size, a word at a time.
std::size_t commonFrom(const Key& a, const Key& b, std::size_t from, std::size_t size) {
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t x = a.word(at);
            const std::uint64_t y = b.word(at);
            if (x != y) return at + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8) - from;
        }
    }
    while (at < size && a.byte(at) == b.byte(at))
        ++at;
    return at - from;
}
} // namespace

namespace {
// What a listing lets through, worked out once for all its entries.
struct ListRules {
    std::string loweredPattern;
    unsigned switches = 0;
    bool withFolders = false;
    bool withHidden = false;
    bool unread = false;       // every file is listed anyway: the host need not be asked about one
    bool foldersShort = false; // a folder only as far as it can be a plain one
    bool everyName = false;
};

ListRules rulesFor(std::string_view pattern, unsigned switches) {
    ListRules rules;
    rules.loweredPattern = text::toLower(pattern);
    rules.switches = switches;
    rules.withFolders = (switches & list::Folders) != 0;
    rules.withHidden = (switches & list::Hidden) != 0;
    rules.unread = rules.withHidden && (switches & list::System) != 0 &&
                   (switches & list::FileAttributesUnread) != 0;
    rules.foldersShort = rules.unread && (switches & list::FolderAttributesShort) != 0;
    rules.everyName = matchesEveryName(rules.loweredPattern);
    return rules;
}

// Adds the entry view (of the listing's type) to items when the rules list it: its name, and its
// lowered key where that differs, go to the end of buffer. An entry left out leaves nothing there.
void addWhenListed(int fd, const std::string& folder, const ListRules& rules, std::string_view view,
                   unsigned char type, std::string& buffer, std::vector<Item>& items) {
    const char* const name = view.data(); // ends in a NUL
    const bool dotName = view.starts_with('.');
    // What the entry's type and name already rule out costs no question to the host.
    if ((type == DT_DIR && !rules.withFolders) || (dotName && !rules.withHidden)) return;
    const std::size_t at = buffer.size();
    buffer.append(view);
    const bool ascii = text::isAscii(view);
    if (!ascii) text::appendLower(buffer, view);
    if (!rules.everyName && !matchesLowered(text::toLower(view), rules.loweredPattern)) {
        buffer.resize(at);
        return;
    }
    unsigned attributes = dotName ? attr::Hidden : attr::Normal;
    bool regular = type == DT_REG;
    // A folder (as the listing's type says) that its name keeps from being a plain one.
    if (rules.foldersShort && type == DT_DIR && dotName) {
        attributes |= attr::Directory;
    } else if (!rules.unread || !isFileType(type)) {
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            (S_ISDIR(st.st_mode) && !rules.withFolders)) {
            buffer.resize(at);
            return;
        }
        regular = S_ISREG(st.st_mode);
        if (rules.foldersShort && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
            attributes |= attr::ReadOnly | attr::Directory;
        else if (!rules.unread || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
            attributes = attributesAt(fd, folder, name, st);
        if (!listedWith(attributes, rules.switches)) {
            buffer.resize(at);
            return;
        }
    }
    items.push_back({0, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(view.size()),
                     attributes, regular, ascii});
}

// Below this many items a comparison sort is the quicker.
constexpr std::size_t RadixFrom = 512;

unsigned byteOf(const Item& item, int shift) {
    return static_cast<unsigned>(item.head >> shift) & 0xFF;
}

using Counts = std::array<std::size_t, 256>;

// Deals [first, last) in place into one run per value of the byte of head at shift, each item
// swapped straight to its run, given how many items have each value; answers where each run
// starts (and turns counts into where each ends).
Counts dealBy(Item* first, int shift, Counts& counts) {
    Counts next{};
    std::size_t at = 0;
    for (std::size_t value = 0; value < counts.size(); ++value) {
        next[value] = at;
        at += counts[value];
        counts[value] = at;
    }
    const Counts starts = next;
    for (unsigned value = 0; value < counts.size(); ++value) {
        while (next[value] < counts[value]) {
            Item item = first[next[value]];
            for (unsigned belongs = byteOf(item, shift); belongs != value;
                 belongs = byteOf(item, shift))
                std::swap(item, first[next[belongs]++]);
            first[next[value]++] = item;
        }
    }
    return starts;
}

// Sorts [first, last) by the bytes of head from the one at shift down, in place: dealt into runs
// by that byte, then each run by the next. Equal heads end in no particular order.
void sortHeadsFrom(Item* first, Item* last, int shift) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count < RadixFrom) {
        std::sort(first, last, [](const Item& a, const Item& b) { return a.head < b.head; });
        return;
    }
    Counts counts{};
    for (; shift >= 0; shift -= 8) {
        counts.fill(0);
        for (const Item* item = first; item != last; ++item)
            ++counts[byteOf(*item, shift)];
        // A byte that every head shares sorts nothing.
        if (counts[byteOf(*first, shift)] != count) break;
    }
    if (shift < 0) return;
    const Counts starts = dealBy(first, shift, counts);
    if (shift == 0) return;
    for (std::size_t value = 0; value < counts.size(); ++value)
        if (counts[value] - starts[value] > 1)
            sortHeadsFrom(first + starts[value], first + counts[value], shift - 8);
}

// Sorts [first, last) by head. Where nearly every head has one first byte (a few names beside
// many alike), the items are only dealt by that byte: answers false then, and the runs of one
// first byte are left to sort on their own, from the first byte where their keys differ.
bool sortByHead(Item* first, Item* last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count >= RadixFrom) {
        Counts counts{};
        for (const Item* item = first; item != last; ++item)
            ++counts[byteOf(*item, 56)];
        if (*std::max_element(counts.begin(), counts.end()) >= count - count / 8) {
            dealBy(first, 56, counts);
            return false;
        }
    }
    sortHeadsFrom(first, last, 56);
    return true;
}

// Sorts [first, last) in the listing order: by key, ties by the exact name. Every key there is the
// same up to depth (or all are one key). Keys are compared as numbers, eight bytes at a time from
// the first byte where they differ, so names with a long common start (file-0000001.txt,
// file-0000002.txt, ...) cost no byte-by-byte comparison.
void sortFrom(Item* first, Item* last, const char* base, std::size_t depth) {
    if (last - first < 2) return;
    const Key lead(base, *first);
    std::size_t common = first->size; // how far every key has the lead key's bytes
    for (const Item* item = first + 1; item != last; ++item) {
        const std::size_t bound = std::min<std::size_t>(common, item->size);
        common = bound <= depth ? bound : depth + commonFrom(lead, Key(base, *item), depth, bound);
    }
    if (std::all_of(first, last, [common](const Item& item) { return item.size == common; })) {
        std::sort(first, last, [base](const Item& a, const Item& b) {
            return std::string_view(base + a.at, a.size) < std::string_view(base + b.at, b.size);
        });
        return;
    }
    for (Item* item = first; item != last; ++item)
        item->head = chunkOf(Key(base, *item), item->size, common);
    if (!sortByHead(first, last)) {
        // Sorted by their first byte from common on only: keys of one such byte are the same up
        // to there (those that end at common are one key).
        for (Item* run = first; run != last;) {
            Item* end = run + 1;
            while (end != last && end->head >> 56 == run->head >> 56)
                ++end;
            if (end - run > 1) sortFrom(run, end, base, common + 1);
            run = end;
        }
        return;
    }
    // Keys of equal eight bytes either go on past them, or end there alike and are one key.
    for (Item* run = first; run != last;) {
        Item* end = run + 1;
        while (end != last && end->head == run->head)
            ++end;
        if (end - run > 1) sortFrom(run, end, base, common + 8);
        run = end;
    }
}

// The listed entries in the listing order, "." and ".." first when folders are listed.
std::vector<Entry> inListingOrder(std::vector<Item>& items, const std::string& buffer,
                                  bool withFolders) {
    const char* const base = buffer.data();
    sortFrom(items.data(), items.data() + items.size(), base, 0);

    std::vector<Entry> entries;
    entries.reserve(items.size() + 2);
    preferHugePages(entries.data(), entries.capacity() * sizeof(Entry));
    if (withFolders) {
        entries.push_back({".", attr::Directory});
        entries.push_back({"..", attr::Directory});
    }
    // Sorted, the names lie all over the buffer: each is fetched a few entries ahead of its copy.
    constexpr std::size_t Ahead = 16;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i + Ahead < items.size()) __builtin_prefetch(base + items[i + Ahead].at);
        const Item& item = items[i];
        entries.push_back({std::string(base + item.at, item.size), item.attributes, item.regular});
    }
    return entries;
}
} // namespace

namespace {
// A listing that reaches this many entries asks the host how large the folder is.
constexpr std::size_t LargeFolder = 4096;

// Has the host start reading the regular file name of the folder fd, as a hint only: nothing is
// read here, and a link, a missing file or anything but a regular file is left alone.
void startReading(int fd, std::string_view name) {
    if (name.empty() || !isBareName(name)) return;
    const std::string spelled(name);
    // Looked at before it is opened, so that no pipe or device is ever opened for a hint.
    struct stat st {};
    if (::fstatat(fd, spelled.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    const Descriptor file(
        ::openat(fd, spelled.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::posix_fadvise(file.get(), 0, st.st_size, POSIX_FADV_WILLNEED);
}

// Reserves room for about as many entries as the folder's size allows, so that a large listing
// is not copied over and over as it grows: reserved room that stays unused costs no memory.
// Only a guess from what a host folder holds per entry; a listing that outgrows it grows as
// before.
void makeRoom(int fd, std::vector<Item>& items, std::string& buffer) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return;
    constexpr std::size_t BytesPerEntry = 16; // a host entry of a short name takes about as much
    constexpr std::size_t Most = std::size_t{1} << 24;
    const std::size_t expected =
        std::min(static_cast<std::size_t>(st.st_size) / BytesPerEntry, Most);
    if (expected <= items.size()) return;
    const std::size_t perEntry = buffer.size() / items.size() + 1;
    items.reserve(expected);
    buffer.reserve(expected * perEntry);
    preferHugePages(items.data(), items.capacity() * sizeof(Item));
    preferHugePages(buffer.data(), buffer.capacity());
}
} // namespace

std::vector<Entry> listEntries(int fd, bool rewind, const std::string& folder,
                               std::string_view pattern, unsigned switches,
                               std::vector<std::string>* temporaries, bool* failed,
                               std::string_view readAhead) {
    if (temporaries != nullptr) temporaries->clear();
    DirectoryReader reader(fd, rewind);
    const ListRules rules = rulesFor(pattern, switches);
    std::vector<Item> items;
    items.reserve(64);
    std::string buffer;
    buffer.reserve(2048);
    std::string_view view;
    unsigned char type = 0;
    bool large = false;
    while (reader.next(view, type)) {
        if (isTemporaryName(view)) {
            if (temporaries != nullptr) temporaries->emplace_back(view);
            continue;
        }
        addWhenListed(fd, folder, rules, view, type, buffer, items);
        if (!large && items.size() >= LargeFolder) {
            large = true;
            startReading(fd, readAhead);
            makeRoom(fd, items, buffer);
        }
    }
    if (failed != nullptr) *failed = reader.failed();
    if (reader.failed()) return {};
    return inListingOrder(items, buffer, rules.withFolders);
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
