/*
 * Tests folder listings and wildcard matching. Each listing test writes real files into a
 * temporary prefix on the host, lists them by their DOS path and compares the names in order.
 * Small folders are checked against lists written out by hand, large ones against a plain sort
 * that follows the definition of the order. Attributes are written directly to the host's
 * attribute store, so the listing is checked against values that the file system under test did
 * not write itself.
 */
#include "platform/dosfs/filesystem.h"
#include "platform/text/cp1252.h"
#include "tests/platform/host.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace attr = platform::dosfs::attr;
namespace list = platform::dosfs::list;
using kiv::testing::TempPrefix;
using kiv::testing::host::setStoredValue;
using platform::dosfs::Entry;
using platform::dosfs::matchesPattern;

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> namesOf(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const Entry& entry : entries)
        names.push_back(entry.name);
    return names;
}

using Names = std::vector<std::string>;

// "_" lies between the capitals and the small letters in ASCII, so "_x" comes first only if the
// names are lower-cased before they are compared. "Ä" comes last because its first UTF-8 byte is
// above all of ASCII.
TEST(Listing, SortedByLowerCasedNameThenExactName) {
    TempPrefix prefix;
    const fs::path folder = prefix.driveC() / "order";
    for (const char* name : {"b", "A", "a", "C", "Ä", "a.txt", "_x"})
        TempPrefix::writeHostFile(folder / name);
    EXPECT_EQ(namesOf(prefix.fs().listFolder("c:\\ORDER", "*.*", list::FilesOnly)),
              (Names{"_x", "A", "a", "a.txt", "b", "C", "Ä"}));
    // Long names alike in their first bytes and in all but case, capitals beyond ASCII.
    const fs::path alike = prefix.driveC() / "alike";
    for (const char* name : {"Setup-Files.b", "setup-files.a", "SETUP-FILES.A", "setup-files",
                             "Setup-Files.A.long", "setup-fileS", "ÉTÉ-2024", "été-2024", "ét"})
        TempPrefix::writeHostFile(alike / name);
    // Ties go to the capital, as "S" is a smaller byte than "s": "setup-fileS" precedes
    // "setup-files". A name that is the start of another comes before it, so "ét" precedes both
    // spellings of "été-2024".
    EXPECT_EQ(namesOf(prefix.fs().listFolder("c:\\alike", "*.*", list::FilesOnly)),
              (Names{"setup-fileS", "setup-files", "SETUP-FILES.A", "setup-files.a",
                     "Setup-Files.A.long", "Setup-Files.b", "ét", "ÉTÉ-2024", "été-2024"}));
}

// The listing order by its definition: the lower-cased names, ties by the exact name.
Names inDefinedOrder(Names names) {
    // Strings compare by unsigned bytes, so bytes past ASCII sort after it. Lower-casing uses the
    // platform's own function, which makes this a reference for the ordering and not for the case
    // rules.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string lowerA = platform::text::toLower(a);
        const std::string lowerB = platform::text::toLower(b);
        return lowerA != lowerB ? lowerA < lowerB : a < b;
    });
    return names;
}

// Names that meet where the sort compares keys in eight-byte steps: ends and differences at and
// around the step boundaries, one name the start of another, case twins that are equal keys,
// letters beyond ASCII and the code page's own, bytes that are no UTF-8, and a folder large
// enough to be sized from the host.
TEST(Listing, OrderHoldsWhereKeysMeetAtEveryLength) {
    TempPrefix prefix;
    const fs::path folder = prefix.driveC() / "keys";
    // "abcdefgh" fills exactly one step, and "abcdefgh0" reaches one byte into the second. The two
    // names of 16 letters fill two steps and differ only in the last byte, "p" against "q".
    Names names{"abcdefg",
                "abcdefgh",
                "abcdefgH0",
                "ABCDEFGH",
                "abcdefgh0",
                "abcdefghi",
                "abcdefghijklmnop",
                "ABCDEFGHIJKLMNOP",
                "abcdefghijklmnoq",
                "abcdefghijklmnopq",
                "abcdefghijklmnop!",
                "abcdefgh\x7f",
                "Šablon",
                "šablon",
                "ŠABLON-1",
                "Œuvre",
                "œuvre",
                "Ÿes",
                "ÿes",
                "Žal",
                "žal",
                "ß",
                "Ä",
                "ä",
                "abcdefgh\xff",
                "abcdefgh\xc3",
                "\xff\xfe",
                "\x81mark",
                "mark\x81",
                "MixedCase-00000001",
                "mixedcase-00000001",
                "mIXEDcASE-00000001",
                "a",
                "A",
                "aa",
                "a.txt"};
    // Many alike at their start, in mixed case, so most comparisons happen past the first eight
    // bytes, and as many as make a large folder.
    for (int i = 0; i < 5000; ++i) {
        // Each name is 16 bytes long, two full steps. The number goes up to 34993, so the first
        // eight bytes take only four lower-cased values, "file-000" to "file-003". Every third
        // name has capitals, which must not affect its place.
        char name[32];
        std::snprintf(name, sizeof name, i % 3 == 0 ? "File-%07d.TXT" : "file-%07d.txt", i * 7);
        names.emplace_back(name);
        // Ten names also get a twin with "~" added, which begins a third step just where the
        // shorter name ends.
        if (i % 500 == 0) names.emplace_back(std::string(name) + "~");
    }
    for (const auto& name : names)
        TempPrefix::writeHostFile(folder / name);
    EXPECT_EQ(namesOf(prefix.fs().listFolder("c:\\keys", "*.*", list::FilesOnly)),
              inDefinedOrder(names));
}

// Large folders sorted by their keys' bytes rather than by comparisons: names that differ in
// one byte, in a few, or in all eight of a step, names that share one first letter but for a
// few, random names of every length in mixed case and past ASCII, and case twins.
TEST(Listing, LargeFoldersKeepTheOrderWhateverTheirNames) {
    TempPrefix prefix;
    // A fixed seed gives the same names on each run, so a failure can be repeated. The generator's
    // output is set by the C++ standard, and taking remainders avoids the library's distributions,
    // whose results may differ between implementations.
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {
        "a", "A", "b", "B", "z",        "Z",        "0",        "9",       ".",
        "_", "-", "~", " ", "\xC3\x84", "\xC3\xA4", "\xC5\xA0", "\xC5\xA1"};
    const auto randomName = [&] {
        std::string name = "r"; // no dot first: a hidden name is not listed here
        // Adds 0 to 19 pieces of one or two bytes, so a name has between 1 and 39 bytes.
        for (std::size_t i = random() % 20; i > 0; --i)
            name += pieces[random() % pieces.size()];
        return name;
    };
    // The function is called with 0 up to count - 1 and may return the same name more than once.
    struct Case {
        const char* folder;
        std::function<std::string(int)> name;
        int count;
    };
    // Shared by the lambdas below. Each one returns a copy as a string, so the next call may
    // overwrite it.
    char buffer[64];
    const Case cases[] = {
        {"onebyte",
         [&](int i) {
             // Numbers 0 to 699 occur twice, first bare and then with an "X": i = 5 gives "n005"
             // and i = 705 gives "n005X". Every bare name is thus the start of another.
             std::snprintf(buffer, sizeof buffer, "n%03d", i % 700);
             return std::string(buffer) + (i < 700 ? "" : "X");
         },
         1400},
        {"threebytes",
         [&](int i) {
             // The last index, 1999, gives "Doc 073963.Txt". The first eight bytes end after four
             // of the six digits, so close numbers are told apart only in the second step.
             std::snprintf(buffer, sizeof buffer, "Doc %06d.Txt", i * 37);
             return std::string(buffer);
         },
         2000},
        {"fewapart",
         [&](int i) {
             // Twenty names start with "Zz", and the other 1980 all share the eight bytes "Report
             // 0", so the first step hardly separates anything.
             std::snprintf(buffer, sizeof buffer, i % 100 == 0 ? "Zz%05d" : "Report %05d", i);
             return std::string(buffer);
         },
         2000},
        {"random", [&](int) { return randomName(); }, 3000},
        {"twins",
         [&](int i) {
             // Indexes 2k and 2k + 1 give the same name in capitals and in small letters. The 600
             // pairs have equal keys, and only the exact name decides, capitals first.
             std::snprintf(buffer, sizeof buffer, i % 2 == 0 ? "TWIN-%04d" : "twin-%04d", i / 2);
             return std::string(buffer);
         },
         1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // A folder holds a name only once, so repeats have to go before the expected list is
        // built. The random case does repeat: a count of zero gives plain "r", about one time in
        // twenty.
        std::set<std::string> unique;
        for (int i = 0; i < c.count; ++i)
            unique.insert(c.name(i));
        const Names names(unique.begin(), unique.end());
        // Makes sure that dropping the repeats has not left a folder too small to be of use here.
        ASSERT_GT(names.size(), 600u);
        for (const auto& name : names)
            TempPrefix::writeHostFile(prefix.driveC() / c.folder / name);
        // The set holds the names in plain byte order, capitals first, so the expected list has to
        // be sorted again by the listing's rule.
        EXPECT_EQ(
            namesOf(prefix.fs().listFolder(std::string("c:\\") + c.folder, "*.*", list::FilesOnly)),
            inDefinedOrder(names));
    }
}

// Reading a file ahead is a hint that changes no listing: not for a regular file, a link to a
// file off the drive (left as it is) or a pipe (which the listing never waits on).
TEST(Listing, ReadingAheadLeavesTheListingAsItIs) {
    TempPrefix prefix;
    const kiv::testing::Canaries canaries(prefix.path().parent_path() / "outside");
    const fs::path folder = prefix.driveC() / "large";
    for (int i = 0; i < 5000; ++i)
        TempPrefix::writeHostFile(folder / ("f" + std::to_string(i)));
    const unsigned every = list::Folders | list::Hidden | list::System;
    const auto plain = prefix.fs().openFolder("c:\\large\\").list("*.*", every);
    // The 5000 files plus "." and "..".
    ASSERT_EQ(plain.size(), 5002u);
    // Lists the folder again, this time naming the file to be read ahead.
    const auto ahead = [&](const char* name) {
        return namesOf(prefix.fs().openFolder("c:\\large\\").list("*.*", every, name));
    };
    EXPECT_EQ(ahead("f17"), namesOf(plain));
    // A name that is not in the folder is accepted and makes no difference.
    EXPECT_EQ(ahead("missing"), namesOf(plain));
    fs::create_symlink(canaries.folder() / "a.txt", folder / "link");
    // Opening a pipe for reading normally blocks until something opens it for writing. Nothing
    // does here, so a read-ahead that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Taken anew because the link and the pipe are now entries themselves, so the earlier listing
    // no longer applies.
    const auto withBoth = namesOf(prefix.fs().openFolder("c:\\large\\").list("*.*", every));
    EXPECT_EQ(ahead("link"), withBoth);
    EXPECT_EQ(ahead("pipe"), withBoth);
    EXPECT_EQ(canaries.changes(), "");
}

TEST(Listing, EntriesSayWhichAreRegularFiles) {
    TempPrefix prefix;
    const fs::path folder = prefix.driveC() / "kinds";
    TempPrefix::writeHostFile(folder / "file");
    TempPrefix::writeHostFile(folder / "Upper.TXT");
    fs::create_directory(folder / "sub");
    fs::create_symlink("file", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    const unsigned every = list::Folders | list::Hidden | list::System;
    // The flag must come out the same when the files' attributes are left unread. A link is not
    // regular even though its target is, and neither is a pipe.
    for (unsigned switches : {every, every | list::FileAttributesUnread}) {
        std::vector<std::pair<std::string, bool>> regular;
        for (const Entry& entry : prefix.fs().listFolder("c:\\kinds", "*.*", switches))
            regular.emplace_back(entry.name, entry.regular);
        EXPECT_EQ(regular, (std::vector<std::pair<std::string, bool>>{{".", false},
                                                                      {"..", false},
                                                                      {"file", true},
                                                                      {"link", false},
                                                                      {"pipe", false},
                                                                      {"sub", false},
                                                                      {"Upper.TXT", true}}))
            << switches;
    }
}

TEST(Listing, SwitchesFilterAsTheAttributeFilters) {
    TempPrefix prefix;
    const fs::path folder = prefix.driveC() / "mixed";
    for (const char* name :
         {"plain.txt", "hidden.txt", "system.txt", "both.txt", "ro.txt", "archive.txt"})
        TempPrefix::writeHostFile(folder / name);
    // The values are bits: 2 is hidden, 4 is system and 6 is both. The test stops here if the
    // host's file system refuses the attribute, since the filters would then have nothing to act
    // on.
    ASSERT_TRUE(setStoredValue(folder / "hidden.txt", "0x2"));
    ASSERT_TRUE(setStoredValue(folder / "system.txt", "0x4"));
    ASSERT_TRUE(setStoredValue(folder / "both.txt", "0x6"));
    ASSERT_TRUE(setStoredValue(folder / "ro.txt", "0x1"));
    ASSERT_TRUE(setStoredValue(folder / "archive.txt", "0x20"));
    fs::create_directory(folder / "sub");
    // Gets no stored value. It counts as hidden because of its leading dot.
    fs::create_directory(folder / ".git");
    fs::create_directory_symlink("sub", folder / "sublink");

    struct Case {
        unsigned switches;
        Names names;
    };
    // A file with both bits needs both switches, so "both.txt" is missing when only one is given.
    // The read-only and archive bits never keep a file out. A link to a folder is listed with the
    // folders.
    const Case cases[] = {
        {list::FilesOnly, {"archive.txt", "plain.txt", "ro.txt"}},
        {list::Hidden, {"archive.txt", "hidden.txt", "plain.txt", "ro.txt"}},
        {list::System, {"archive.txt", "plain.txt", "ro.txt", "system.txt"}},
        {list::Hidden | list::System,
         {"archive.txt", "both.txt", "hidden.txt", "plain.txt", "ro.txt", "system.txt"}},
        {list::Folders, {".", "..", "archive.txt", "plain.txt", "ro.txt", "sub", "sublink"}},
        {list::Folders | list::Hidden | list::System,
         {".", "..", ".git", "archive.txt", "both.txt", "hidden.txt", "plain.txt", "ro.txt", "sub",
          "sublink", "system.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(prefix.fs().listFolder("c:\\mixed\\", "*.*", c.switches)), c.names)
            << "switches " << c.switches;

    const auto all = prefix.fs().listFolder("c:\\mixed", "*", list::Folders | list::Hidden);
    // The nine are ".", "..", ".git", "archive.txt", "hidden.txt", "plain.txt", "ro.txt", "sub"
    // and "sublink". The indexes below rely on that order, and the two files with the system bit
    // are left out.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[2].name, ".git");
    EXPECT_EQ(all[2].attributes, attr::Directory | attr::Hidden);
    EXPECT_EQ(all[6].name, "ro.txt");
    EXPECT_EQ(all[6].attributes, attr::ReadOnly);
    EXPECT_EQ(all[7].attributes, attr::Directory);
    EXPECT_EQ(all[8].attributes, attr::Directory | attr::Link);
}

TEST(Listing, DotEntriesComeFirstAlsoAtADriveRoot) {
    TempPrefix prefix;
    const auto entries = prefix.fs().listFolder("C:\\", "*.*", list::Folders);
    // Guards the indexing below, which would run past the end of a shorter list.
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[0].attributes, attr::Directory);
    EXPECT_EQ(entries[1].name, "..");
    EXPECT_EQ(entries[1].attributes, attr::Directory);
    EXPECT_EQ(namesOf(entries),
              (Names{".", "..", "autoexec.bat", "config.sys", "recycled", "windows"}));
}

TEST(Listing, PatternsAndPatternPaths) {
    TempPrefix prefix;
    const fs::path folder = prefix.driveC() / "docs";
    for (const char* name : {"README", "notes.TXT", "a.txt", "ab.txt", "é.txt", "kiv.dat"})
        TempPrefix::writeHostFile(folder / name);
    auto& fs = prefix.fs();
    // "README" is listed although it has no dot, so "*.*" takes in every name.
    EXPECT_EQ(namesOf(fs.listFolder("c:\\docs", "*.*", 0)),
              (Names{"a.txt", "ab.txt", "kiv.dat", "notes.TXT", "README", "é.txt"}));
    EXPECT_EQ(namesOf(fs.listFolder("c:\\docs", "*.txt", 0)),
              (Names{"a.txt", "ab.txt", "notes.TXT", "é.txt"}));
    // The last part of the path is the pattern. "?" stands for one character and not one byte, so
    // it matches "é", which takes two bytes in UTF-8, but not "ab".
    EXPECT_EQ(namesOf(fs.listPattern("C:\\DOCS\\?.TXT", 0)), (Names{"a.txt", "é.txt"}));
    EXPECT_EQ(namesOf(fs.listPattern("c:/docs/readme", 0)), (Names{"README"}));
}

TEST(Listing, UnreadableFoldersListNothingAndTemporariesNeverShow) {
    TempPrefix prefix;
    auto& fs = prefix.fs();
    // A missing folder, a file in place of a folder and an unknown drive all give an empty list,
    // without even the dot entries that the switch asks for.
    EXPECT_TRUE(fs.listFolder("c:\\missing", "*.*", list::Folders).empty());
    EXPECT_TRUE(fs.listFolder("c:\\config.sys", "*.*", list::Folders).empty());
    EXPECT_TRUE(fs.listFolder("q:\\", "*.*", list::Folders).empty());
    TempPrefix::writeHostFile(prefix.driveC() / "recycled" / ".kiv~tmp.1.2");
    // Shows that the folder really was read, so the missing temporary was left out on purpose.
    TempPrefix::writeHostFile(prefix.driveC() / "recycled" / "kept");
    EXPECT_EQ(
        namesOf(fs.listFolder("c:\\recycled", "*.*", list::Folders | list::Hidden | list::System)),
        (Names{".", "..", "kept"}));
}

TEST(Pattern, TheOriginalsWildcardRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The whole name must match, so "a*c" refuses "abcd", while "*" may stand for nothing, as in
    // "*.dat*". "?" needs exactly one character, which ".txt" lacks before its dot. A pattern
    // ending in a dot takes only names without an extension: "*." matches "readme" but not
    // "readme.txt". An empty pattern matches "a".
    const Case cases[] = {
        {"README", "*.*", true},       {"README", "*", true},        {"a.b.c", "*.*", true},
        {"readme.txt", "*.TXT", true}, {"Kiv.DAT", "kiv.dat", true}, {"x.dat", "*.txt", false},
        {"a.txt", "?.txt", true},      {"ab.txt", "?.txt", false},   {".txt", "?.txt", false},
        {"é.txt", "?.txt", true},      {"abc", "a*c", true},         {"abcd", "a*c", false},
        {"axbxc", "a*b*c", true},      {"abc", "abc?", false},       {"README", "read*.*", true},
        {"readme", "*.", true},        {"readme.txt", "*.", false},  {"ÀB", "àb", true},
        {"setup.exe", "s*.e?e", true}, {"kiv.dat", "*.dat*", true},  {"a", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

} // namespace
