// Kiv changes files on its drives only: every path form and every link that leads off them is
// refused, while a drive linked to any host folder, and a link into another drive, stay usable.

#include "platform/dosfs/filesystem.h"
#include "tests/support/canary.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace dosfs = platform::dosfs;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;

// "\\?\unix\" and the host path with backslashes.
// Every kind of change, each on a folder given as a DOS path ending in a backslash (or empty,
// meaning the working directory). Each answers whether it claims success.
struct Change {
    const char* what;
    // The path is made by plain joining: "c:\out\" and "a.txt" give "c:\out\a.txt", and an empty
    // folder gives the relative "a.txt".
    std::function<bool(dosfs::FileSystem&, const std::string&)> run;
};

// One list serves both the refusing and the permitting test. A new entry must therefore fail off
// the drives and succeed in a folder prepared by layOut, and it must use names that the permitting
// test clears away between runs.
const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"delete", [](auto& fs, const auto& at) { return fs.deleteFile(at + "a.txt"); }},
        {"copy to new",
         [](auto& fs, const auto& at) { return fs.copyFile("c:\\autoexec.bat", at + "new.txt"); }},
        {"copy over",
         [](auto& fs, const auto& at) { return fs.copyFile("c:\\autoexec.bat", at + "a.txt"); }},
        {"replace", [](auto& fs, const auto& at) { return fs.replaceFile(at + "a.txt", "x", 0); }},
        {"replace new",
         [](auto& fs, const auto& at) { return fs.replaceFile(at + "new.txt", "x", 0); }},
        {"mkdir", [](auto& fs, const auto& at) { return fs.makeFolder(at + "newdir"); }},
        {"rmdir", [](auto& fs, const auto& at) { return fs.removeFolder(at + "empty"); }},
        {"attrib",
         [](auto& fs, const auto& at) {
             return fs.setAttributes(at + "a.txt", dosfs::attr::Hidden);
         }},
        {"attrib clears read-only",
         [](auto& fs, const auto& at) { return fs.setAttributes(at + "ro.txt", 0); }},
        {"delete matching",
         [](auto& fs, const auto& at) { return fs.deleteMatching(at + "?.txt"); }},
        {"record file created",
         [](auto& fs, const auto& at) {
             auto file = fs.openRandom(at + "new.dat");
             return file && file->writeAt(0, "x");
         }},
        {"record file written",
         [](auto& fs, const auto& at) {
             // Off the drives an existing file may still open for reading, so success is claimed
             // by the write and not by the opening.
             auto file = fs.openRandom(at + "a.txt");
             return file && file->writeAt(0, "x");
         }},
        // Only read, a missing record file is still created as above, after the same judgement.
        {"record file created for reading",
         [](auto& fs, const auto& at) {
             // A path that cannot be resolved becomes an empty one, for which exists answers
             // false. Before "::" the name fs means the namespace, although the parameter is
             // called fs too.
             return fs.openRandom(at + "new.dat", dosfs::replace::ReadOnly).has_value() &&
                    fs::exists(fs.resolve(at + "new.dat").value_or(fs::path()));
         }},
        {"open folder: record file created for reading",
         [](auto& fs, const auto& at) {
             // The empty form means the working directory, which has to be spelled "." when a
             // folder is opened.
             return fs.openFolder(at.empty() ? "." : at)
                 .openRandom("new.dat", dosfs::replace::ReadOnly)
                 .has_value();
         }},
        {"open folder: replace",
         [](auto& fs, const auto& at) {
             // Only a bare file name is passed here, so the judgement rests on where the open
             // folder lies and not on the text of a path.
             return fs.openFolder(at.empty() ? "." : at).replaceFile("kiv.dat", "x", 0);
         }},
        {"open folder: delete",
         [](auto& fs, const auto& at) {
             return fs.openFolder(at.empty() ? "." : at).deleteFile("setup.log");
         }},
        {"open folder: record file",
         [](auto& fs, const auto& at) {
             auto file = fs.openFolder(at.empty() ? "." : at).openRandom("kiv.dat");
             return file && file->writeAt(0, "x");
         }},
    };
    return all;
}

// Both host folders lie beside the prefix, but only elsewhere_ becomes a drive. So "c:\out" leads
// off the drives, while "c:\tod" leaves c: and ends on d:.
class DriveBounds : public ::testing::Test {
protected:
    DriveBounds()
        : outside_(prefix_.path().parent_path() / "outside"),
          elsewhere_(prefix_.path().parent_path() / "elsewhere") {
        fs::create_directories(elsewhere_ / "data");
        // A drive may lead to any host folder; everything below its root lies on it.
        fs::create_directory_symlink(elsewhere_, prefix_.path() / "dosdevices" / "d:");
        // A link may be made before its target exists; the tests that use this one fill the folder
        // through Canaries.
        fs::create_directory_symlink(outside_, c() / "out");
        fs::create_directory_symlink(elsewhere_ / "data", c() / "tod");
    }
    // This body runs before the members are destroyed, so the process has left the tree by the
    // time prefix_ goes.
    ~DriveBounds() override { ::chdir("/"); }

    fs::path c() const { return prefix_.driveC(); }
    // The tree every refused case must leave byte for byte.
    void layOut(const fs::path& folder) {
        // The names answer to the entries of changes(): "empty" is there for rmdir, ro.txt for
        // clearing read-only, setup.log for the delete in an open folder. The names starting with
        // "new" must be missing beforehand.
        fs::create_directories(folder / "empty");
        TempPrefix::writeHostFile(folder / "a.txt", "a");
        TempPrefix::writeHostFile(folder / "ro.txt", "ro");
        // Without the owner's write permission the file counts as read-only.
        fs::permissions(folder / "ro.txt", fs::perms::owner_read);
        TempPrefix::writeHostFile(folder / "kiv.dat", "old");
        TempPrefix::writeHostFile(folder / "setup.log", "log");
    }

    // Must stay declared before the two paths, which are computed from it in the constructor.
    TempPrefix prefix_;
    fs::path outside_;
    fs::path elsewhere_;
};

TEST_F(DriveBounds, EveryChangeOffTheDrivesIsRefusedAndTouchesNothing) {
    Canaries canaries(outside_);
    struct Form {
        const char* name;
        std::string folder;
        // Set where the text names its target only from the right working directory; the loop then
        // moves to outside_ first.
        bool inWorkingDirectory = false;
    };
    const Form forms[] = {
        {"a link in a drive", "c:\\out\\"},
        {"a link in a drive, other case", "C:\\OUT\\"},
        {"below a link in a drive", "c:\\out\\sub\\..\\"},
        {"host form", kiv::testing::unixDosPath(outside_) + "\\"},
        {"relative, working directory off the drives", "", true},
        {"drive-relative, working directory off the drives",
         "\\" + kiv::testing::unixDosPath(outside_).substr(8) + "\\", true},
    };
    for (const Form& form : forms) {
        ::chdir(form.inWorkingDirectory ? outside_.c_str() : "/");
        for (const Change& change : changes())
            EXPECT_FALSE(change.run(prefix_.fs(), form.folder)) << form.name << ": " << change.what;
        // Compared once for each form, so the message tells which form let a change through.
        EXPECT_EQ(canaries.changes(), "") << form.name;
    }
}

TEST_F(DriveBounds, OpenFoldersKnowWhetherTheyLieOnADrive) {
    Canaries canaries(outside_);
    auto& fs = prefix_.fs();
    dosfs::Folder root = fs.openFolder("c:\\");
    EXPECT_TRUE(root.onDrive());
    dosfs::Folder out = root.openFolder("out");
    ASSERT_TRUE(out.isOpen()); // still readable
    EXPECT_FALSE(out.onDrive());
    EXPECT_FALSE(out.openFolder("sub").onDrive());
    EXPECT_EQ(out.readWhole("a.txt", 100), "canary a");
    // The file opens because reading is allowed there, but it is not writable.
    auto record = out.openRandom("a.txt");
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->writable());
    // A missing file would have to be created, and creating is a change, so nothing is opened.
    EXPECT_FALSE(out.openRandom("missing.dat").has_value());
    EXPECT_FALSE(fs.openFolder(kiv::testing::unixDosPath(outside_)).onDrive());
    // A link into another drive's folder lies on that drive.
    EXPECT_TRUE(root.openFolder("tod").onDrive());
    EXPECT_TRUE(fs.openFolder("d:\\data").onDrive());
    // A "\\?\unix\" path naming a folder of a drive lies on that drive.
    EXPECT_TRUE(fs.openFolder(kiv::testing::unixDosPath(c() / "windows")).onDrive());
    EXPECT_EQ(canaries.changes(), "");
}

TEST_F(DriveBounds, EveryChangeOnADriveStillWorks) {
    struct Form {
        const char* name;
        std::string folder;
        fs::path host;
    };
    const Form forms[] = {
        {"drive c:", "c:\\work\\", c() / "work"},
        {"a drive linked anywhere", "d:\\", elsewhere_},
        {"a link into another drive", "c:\\tod\\", elsewhere_ / "data"},
        {"host form of a drive's folder", kiv::testing::unixDosPath(c() / "host") + "\\",
         c() / "host"},
    };
    for (const Form& form : forms) {
        for (const Change& change : changes()) {
            // A change uses up the tree, as delete takes a.txt and rmdir takes "empty", so it is
            // laid out afresh for each one. Only these names are removed and not the whole folder,
            // because elsewhere_ also holds "data", which the next form needs.
            for (const char* name : {"a.txt", "ro.txt", "kiv.dat", "setup.log", "new.txt",
                                     "new.dat", "newdir", "empty"})
                fs::remove_all(form.host / name);
            layOut(form.host);
            EXPECT_TRUE(change.run(prefix_.fs(), form.folder)) << form.name << ": " << change.what;
        }
    }
}

} // namespace
