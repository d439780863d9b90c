/*
 * Checks how a prefix folder is laid out, how its drive table is read and how the default prefix
 * is chosen. The tests plant files, folders and links straight on the host, then ask FileSystem
 * and compare its answers with what stands on the host. The layout tests call createPrefix on
 * finished, blocked, half-built and relative places; the drive tests edit dosdevices and expect
 * drives() and resolve() to agree on it. The last two tests change state of the whole process, its
 * environment and its working directory, and put it back before they end.
 */
#include "platform/dosfs/filesystem.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using platform::dosfs::FileSystem;

TEST(Prefix, NewPrefixHasTheDriveLayout) {
    TempPrefix prefix;
    const fs::path c = prefix.driveC();
    for (const char* folder : {"windows", "windows/system", "windows/recent", "recycled"})
        EXPECT_TRUE(fs::is_directory(c / folder)) << folder;
    EXPECT_EQ(TempPrefix::readHostFile(c / "autoexec.bat"), "@echo off\r\n");
    EXPECT_EQ(TempPrefix::readHostFile(c / "config.sys"), "files=30\r\n");
    const fs::path link = prefix.path() / "dosdevices" / "c:";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../drive_c");
    // Nothing else lies beside the drive table and the drive.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(prefix.path()))
        top.push_back(entry.path().filename());
    // A directory iterator gives entries in no set order, so the names are sorted before they are
    // compared.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"dosdevices", "drive_c"}));
}

TEST(Prefix, ExistingPrefixIsLeftAlone) {
    TempPrefix prefix;
    // The missing file is the marker: a second createPrefix that laid the drive out again would
    // bring config.sys back.
    fs::remove(prefix.driveC() / "config.sys");
    EXPECT_TRUE(FileSystem::createPrefix(prefix.path()));
    EXPECT_FALSE(fs::exists(prefix.driveC() / "config.sys"));
}

TEST(Prefix, CannotBeMadeUnderAFile) {
    TempPrefix prefix;
    TempPrefix::writeHostFile(prefix.path() / "plain");
    // A plain file stands where a parent folder is needed, so nothing can be made below it and the
    // call has to answer false.
    EXPECT_FALSE(FileSystem::createPrefix(prefix.path() / "plain" / "inner"));
}

TEST(Prefix, AHalfBuiltDriveTableIsClearedWithoutFollowingItsLinks) {
    TempPrefix home; // only its folder: the prefix is laid out beside it
    const fs::path prefix = home.path().parent_path() / "fresh";
    const fs::path outside = home.path().parent_path() / "outside";
    Canaries canaries(outside);
    // A drive table cut short by a kill, then swapped for links that lead outside.
    const fs::path building = prefix / ".kiv~tmp.dosdevices";
    // This makes the prefix folder as well, so createPrefix meets a prefix that exists but has no
    // dosdevices in it yet.
    fs::create_directories(building / "deep" / "deeper");
    TempPrefix::writeHostFile(building / "deep" / "deeper" / "f.txt");
    // Folder links stand at two depths, so a clearing that followed links only at the top, or only
    // further down, would still be caught by the canaries.
    fs::create_directory_symlink(outside, building / "c:");
    fs::create_directory_symlink(outside, building / "deep" / "out");
    fs::create_symlink(outside / "plain.txt", building / "file-link");

    ASSERT_TRUE(FileSystem::createPrefix(prefix));
    EXPECT_EQ(fs::read_symlink(prefix / "dosdevices" / "c:"), "../drive_c");
    // symlink_status looks at the name itself, so even a dangling link left there would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(building)));
    EXPECT_EQ(canaries.changes(), "");
}

TEST(Prefix, PlacesJudgedWhereTheirExistingPartsLead) {
    TempPrefix prefix;
    const fs::path outside = prefix.path().parent_path() / "outside";
    fs::create_directories(outside / "there");
    fs::create_directory_symlink(outside, prefix.driveC() / "away");
    fs::create_directory_symlink(prefix.driveC() / "windows", prefix.driveC() / "win");
    using Place = FileSystem::Place;
    const struct {
        const char* folder;
        Place place;
    } cases[] = {
        {"c:\\", Place::DriveRoot},
        {"c:\\win\\", Place::OnDrive},
        {"c:\\win\\no\\such\\", Place::OnDrive},
        {"c:\\away\\", Place::OutsideDrives},
        {"c:\\away\\there\\", Place::OutsideDrives},
        {"c:\\away\\no\\such\\", Place::OutsideDrives},
        {"c:\\autoexec.bat\\below\\", Place::OnDrive},
        {"c:\\no\\..\\", Place::DriveRoot},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(prefix.fs().placeOf(tc.folder), tc.place) << tc.folder;
}

TEST(Drives, LinksNamedLikeDrivesInLetterOrder) {
    TempPrefix prefix;
    const fs::path dosdevices = prefix.path() / "dosdevices";
    // The text given here has two lines; the label expected below is the first one alone.
    const fs::path d = prefix.addDrive('d', "Data disk\r\nsecond line");
    const fs::path elsewhere = prefix.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, dosdevices / "a:"); // absolute link
    fs::create_symlink("/dev/null", dosdevices / "c::");        // a device entry
    fs::create_directory(dosdevices / "e:");                    // not a link
    fs::create_directory_symlink("../drive_c", dosdevices / "cd");

    const auto drives = prefix.fs().drives();
    // a:, c: and d: are the drives. The link c:: has a colon too many, cd has none, and e: is a
    // real folder, so none of them counts.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].text(), "a:");
    EXPECT_EQ(drives[0].root, elsewhere);
    EXPECT_EQ(drives[1].text(), "c:");
    // The link itself reads ../drive_c; the root comes back as a full path, worked out from the
    // folder that holds the link.
    EXPECT_EQ(drives[1].root, prefix.driveC());
    EXPECT_EQ(drives[2].text(), "d: [Data disk]");
    EXPECT_EQ(drives[2].root, d);
    EXPECT_EQ(drives[2].letter, 'd');
}

// Of "c:" and "C:" the lower-case link is the drive, for the drive list and for every path
// alike, whatever order the folder lists them in.
TEST(Drives, TheLowerCaseLinkOfALetterWins) {
    TempPrefix prefix;
    const fs::path dosdevices = prefix.path() / "dosdevices";
    const fs::path other = prefix.path() / "other";
    const fs::path upperOnly = prefix.path() / "upper";
    fs::create_directories(other / "windows");
    fs::create_directories(upperOnly);
    fs::create_directory_symlink("../other", dosdevices / "C:");
    fs::create_directory_symlink("../upper", dosdevices / "D:");
    TempPrefix::writeHostFile(dosdevices / "e:"); // not a link: no drive
    fs::create_directory_symlink("../other", dosdevices / "E:");

    const auto drives = prefix.fs().drives();
    // One drive for each letter: c: hides C:, while D: and E: count because no lower-case link
    // competes with them. The plain file e: does not take the letter from E:.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'c');
    EXPECT_EQ(drives[0].root, prefix.driveC());
    EXPECT_EQ(drives[1].root, upperOnly);
    EXPECT_EQ(drives[2].root, other);
    for (const char* path : {"c:\\windows", "C:\\WINDOWS"})
        EXPECT_EQ(prefix.fs().resolve(path), prefix.driveC() / "windows") << path;
    // Nothing named x exists below upper; resolve still answers with the host path the name would
    // have.
    EXPECT_EQ(prefix.fs().resolve("d:\\x"), upperOnly / "x");
    EXPECT_EQ(prefix.fs().resolve("e:\\windows"), other / "windows");

    // Without the lower-case link the other one is the drive, here too.
    fs::remove(dosdevices / "c:");
    // The same FileSystem has already answered for c: above, so an answer remembered from before
    // the removal would fail here.
    EXPECT_EQ(prefix.fs().drives()[0].root, other);
    EXPECT_EQ(prefix.fs().resolve("c:\\windows"), other / "windows");
}

// Remembers one environment variable when made and puts it back when destroyed, unsetting it if it
// was not set before, so later tests in the process see what they would have seen. The name is
// kept as a bare pointer and must outlive the object, as the string literals used here do.
class Environment {
public:
    explicit Environment(const char* name) : name_(name) {
        // The value is copied into a string because a later setenv may change or free what getenv
        // pointed to.
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~Environment() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A null pointer unsets the variable while "" sets it to an empty value; the table below tries
    // both.
    void set(const char* value) {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(Prefix, DefaultComesFromTheEnvironment) {
    Environment kiv("KIV_PREFIX");
    Environment xdg("XDG_DATA_HOME");
    Environment home("HOME");
    struct Case {
        const char* kiv;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // KIV_PREFIX comes first if it is set and not empty, then XDG_DATA_HOME with kiv added, then
    // HOME with .local/share/kiv. A relative XDG_DATA_HOME is passed over for HOME, but a relative
    // KIV_PREFIX ends the search with no prefix at all.
    const Case cases[] = {
        {"/p/kiv-prefix", "/data", "/home/u", "/p/kiv-prefix"},
        {nullptr, "/data", "/home/u", "/data/kiv"},
        {"", "/data", "/home/u", "/data/kiv"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/kiv"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/kiv"},
        // A relative prefix would be another folder from each working directory: none.
        {"relative/p", "/data", "/home/u", ""},
        {".", "/data", "/home/u", ""},
    };
    for (const Case& c : cases) {
        kiv.set(c.kiv);
        xdg.set(c.xdg);
        home.set(c.home);
        EXPECT_EQ(FileSystem::defaultPrefix(), fs::path(c.expected)) << c.expected;
        // Refused with a message naming it exactly when it gives no prefix.
        const std::string refusal = FileSystem::prefixRefusal();
        EXPECT_EQ(refusal.empty(), *c.expected != '\0') << refusal;
        if (!refusal.empty()) {
            EXPECT_NE(refusal.find(std::string("'") + c.kiv + "'"), std::string::npos) << refusal;
        }
    }
}

TEST(Prefix, ARelativeOrEmptyPrefixIsNeverLaidOut) {
    // The process id keeps the folders of test runs going on at the same time apart.
    const fs::path folder =
        fs::temp_directory_path() / ("kiv-relative-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path was = fs::current_path();
    // Working from an empty folder makes anything laid out for a relative or empty path land where
    // the is_empty check finds it.
    fs::current_path(folder);
    EXPECT_FALSE(FileSystem::createPrefix("p"));
    EXPECT_FALSE(FileSystem::createPrefix(""));
    // The process has to leave the folder before it is removed, and later tests expect the old
    // working directory.
    fs::current_path(was);
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

} // namespace
