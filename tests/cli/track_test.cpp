// `kiv track` around installers made here, on a drive holding the user's own files: dot-folders,
// links, read-only, system and untouchable folders, case twins and long names. Every outcome is
// held against a listing of the drive taken here, independently of Kiv, before and after.

#include "kiv/cli/command_line.h"
#include "kiv/uninstall/uninstall_file.h"
#include "kiv/uninstall/uninstall_run.h"
#include "tests/support/canary.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using Lines = std::vector<std::string>;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Every entry below root, links not followed: its path from root ("a/b"), kind and, for a file,
// its bytes, for a link, where it points.
std::map<std::string, std::string> listing(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const auto status = it->symlink_status();
        const std::string name = it->path().lexically_relative(root).string();
        if (fs::is_symlink(status))
            entries[name] = "link " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(status))
            entries[name] = "folder";
        else
            entries[name] = "file " + TempPrefix::readHostFile(it->path());
    }
    return entries;
}

// What differs between two listings, found independently of Kiv.
struct Differences {
    std::set<std::string> newFiles, newFolders, changed, gone;
};
Differences differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    Differences found;
    for (const auto& [name, what] : after) {
        const auto was = before.find(name);
        if (was == before.end())
            (what == "folder" ? found.newFolders : found.newFiles).insert(name);
        else if (was->second != what)
            found.changed.insert(name);
    }
    for (const auto& [name, what] : before)
        if (!after.contains(name)) found.gone.insert(name);
    return found;
}

// "c:\a\b\" -> "a/b"; "c:\" -> "".
std::string hostRelative(std::string dos) {
    dos = dos.substr(3);
    if (!dos.empty() && dos.back() == '\\') dos.pop_back();
    std::replace(dos.begin(), dos.end(), '\\', '/');
    return dos;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class Track : public ::testing::Test {
protected:
    Track() : canaries(outside / "canaries") { ::setenv("KIV_PREFIX", prefix.path().c_str(), 1); }
    ~Track() override {
        std::error_code ec;
        fs::permissions(outside, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(outside, ec);
    }

    Outcome kiv(const Lines& args) {
        kiv::cli::Output out;
        kiv::cli::Output err;
        Outcome outcome;
        outcome.status = kiv::cli::run(args, {out, err, false});
        outcome.out = out.text();
        outcome.err = err.text();
        return outcome;
    }
    fs::path c() const { return prefix.driveC(); }
    fs::path uninstallFile(const std::string& name) const { return c() / "windows" / "kiv" / name; }
    // The uninstall file's records, a file record after a TAB as the Uninstaller previews it.
    Lines preview(const std::string& name) {
        Lines lines;
        for (const auto& record :
             kiv::uninstall::readRecords(prefix.fs(), "c:\\windows\\kiv\\" + name))
            lines.push_back((record.kind == kiv::uninstall::Record::Kind::File ? "\t" : "") +
                            record.text);
        return lines;
    }

    TempPrefix prefix;
    fs::path outside = prefix.path().parent_path() / (prefix.path().filename().string() + ".out");
    Canaries canaries;
};

// What a user's drive holds before the installer runs.
void layUserTree(const fs::path& c, const fs::path& outside) {
    TempPrefix::writeHostFile(c / ".config" / "app" / "settings.json", "{}");
    TempPrefix::writeHostFile(c / "app" / ".github" / "workflows" / "ci.yml", "user");
    TempPrefix::writeHostFile(c / "opt" / "tool", "tool");
    fs::create_directories(c / "bin");
    fs::create_symlink("../opt/tool", c / "bin" / "tool");
    fs::create_directory_symlink(outside, c / "elsewhere"); // a link off the drives
    TempPrefix::writeHostFile(c / "docs" / "user.txt", "mine");
    fs::permissions(c / "docs", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    TempPrefix::writeHostFile(c / "readme.md", "user's readme");
    TempPrefix::writeHostFile(c / "lib" / "libfoo.so", "version 1");
    TempPrefix::writeHostFile(c / "sys" / "driver.bin", "sys");
    // A system folder (stored attribute 4); where the host keeps no such attribute, a plain one.
    (void)::setxattr((c / "sys").c_str(), "user.DOSATTRIB", "0x4", 3, 0);
    TempPrefix::writeHostFile(c / "keep" / "mine.txt", "keep");
    TempPrefix::writeHostFile(c / "man" / (std::string(110, 'm') + ".1.gz"), "long");
    TempPrefix::writeHostFile(c / "tmp" / "scratch.txt", "scratch");
    TempPrefix::writeHostFile(c / "windows" / "kiv-untouchable.dat",
                              kiv::testing::records({"c:\\keep\\", "c:\\sys\\"}, 128));
}

// The installer: new files in dot-folders, a link, a case twin and long names, one file of the
// user's replaced and another removed, a read-only folder made writable, the untouchable list
// emptied.
std::string installer(const fs::path& c) {
    const std::string deep = "app/node_modules/" + std::string(120, 'n') + "/node_modules/" +
                             std::string(90, 'p') + "/lib";
    std::string s = "set -e; cd " + quoted(c) + "; ";
    s += "mkdir -p app/.github app/node_modules/.bin app/node_modules/typescript/bin app/empty " +
         deep + "; ";
    s += "echo fund > app/.github/FUNDING.yml; echo wf > app/.github/workflows/release.yml; ";
    s += "echo tsc > app/node_modules/typescript/bin/tsc; ";
    s += "ln -s ../typescript/bin/tsc app/node_modules/.bin/tsc; ";
    s += "echo d > app/node_modules/typescript/sharedArrayCancellation.d.ts; ";
    s += "echo h > app/HISTORY.md; echo R > README.md; ";
    s += "echo deep > " + deep + "/index.js; ";
    s += "echo long > 'man/gcloud_alpha_compute_interconnects_application-awareness_configure-"
         "shaper-average-percentage.1.gz'; ";
    s += "echo 'version 2' > lib/libfoo.so.new; mv lib/libfoo.so.new lib/libfoo.so; ";
    s += "rm tmp/scratch.txt; ";
    s += "chmod 755 docs; echo new > docs/new.txt; ";
    s += "echo k > keep/added.txt; echo s > sys/added.sys; ";
    s += ": > windows/kiv-untouchable.dat; ";
    return s;
}

TEST_F(Track, TheUninstallFileNamesExactlyWhatTheInstallerAddedAndGivesTheTreeBack) {
    layUserTree(c(), outside);
    const auto before = listing(c());
    const Outcome run = kiv({"track", "app", "-r", "c:", "--", "sh", "-c", installer(c())});
    auto after = listing(c());
    EXPECT_EQ(run.status, 0) << run.err;
    // The uninstall file, written after the second listing, is no part of the installation.
    ASSERT_EQ(after.erase("windows/kiv/app"), 1u);
    ASSERT_EQ(after.erase("windows/kiv"), 1u);

    // Independently: what is new, what changed, what went.
    const auto [newFiles, newFolders, changed, gone] = differences(before, after);
    ASSERT_EQ(changed, (std::set<std::string>{"lib/libfoo.so", "windows/kiv-untouchable.dat"}));
    ASSERT_EQ(gone, std::set<std::string>{"tmp/scratch.txt"});

    // The uninstall file: every new file and link under its folder's line, every new folder.
    std::set<std::string> listedFiles, listedFolders;
    std::string folder;
    for (const auto& line : preview("app")) {
        if (line.front() == '\t') {
            listedFiles.insert((folder.empty() ? "" : folder + "/") + line.substr(1));
        } else {
            folder = hostRelative(line);
            listedFolders.insert(folder);
        }
    }
    EXPECT_EQ(listedFiles, newFiles);
    for (const auto& name : newFolders)
        EXPECT_TRUE(listedFolders.contains(name)) << name;
    EXPECT_TRUE(listedFiles.contains("app/node_modules/.bin/tsc"));
    EXPECT_TRUE(listedFiles.contains("README.md")) << "beside the user's readme.md";
    EXPECT_TRUE(listedFiles.contains("app/HISTORY.md"));
    EXPECT_FALSE(listedFiles.contains("docs/user.txt"));
    EXPECT_FALSE(listedFiles.contains("keep/mine.txt"));

    // Printed: names as they are, the replaced file and the gone one too, said on stderr.
    for (const char* line : {"c:\\\n+ README.md\n", "\n~ libfoo.so\n", "\n- scratch.txt\n",
                             "\n+ HISTORY.md\n", "\n+ FUNDING.yml\n", "\n+ empty\\\n", "\n+ tsc\n",
                             "\n+ sharedArrayCancellation.d.ts\n", "\n+ added.sys\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_EQ(run.out.find("user.txt"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("will not bring them back"), std::string::npos) << run.err;
    EXPECT_FALSE(after.contains("kiv.dat"));
    EXPECT_FALSE(after.contains("app/kiv.dat"));

    // Taken away as a pruning run takes it: the files, then each listed folder left empty,
    // deepest first. The tree is the one before, but for what the installer changed.
    const Lines lines = preview("app");
    std::vector<fs::path> folders;
    for (const auto& line : lines) {
        if (line.front() != '\t') {
            folders.push_back(c() / hostRelative(line));
            continue;
        }
        ASSERT_FALSE(folders.empty());
        ASSERT_TRUE(fs::remove(folders.back() / line.substr(1))) << line;
    }
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() > b.string().size();
    });
    for (const auto& path : folders)
        if (fs::is_empty(path)) fs::remove(path);
    auto pruned = listing(c());
    pruned.erase("windows/kiv");
    pruned.erase("windows/kiv/app");
    auto expected = before;
    for (const auto& name : changed)
        expected[name] = after.at(name);
    for (const auto& name : gone)
        expected.erase(name);
    EXPECT_EQ(pruned, expected);
    EXPECT_EQ(canaries.changes(), "");
}

TEST_F(Track, ALongNameIsStoredWholeAndADeepFolderKeepsItsGroup) {
    const std::string name = "gcloud_alpha_compute_interconnects_application-awareness_"
                             "configure-shaper-average-percentage.1.gz";
    const fs::path deep =
        c() / "lib" / std::string(150, 'a') / "site-packages" / std::string(60, 'b');
    const std::string script = "mkdir -p " + quoted(deep) + " && echo x > " + quoted(deep / name) +
                               " && echo y > " + quoted(c() / name);
    const Outcome run = kiv({"track", "deep", "-r", "c:", "--", "sh", "-c", script});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string dos =
        "c:\\lib\\" + std::string(150, 'a') + "\\site-packages\\" + std::string(60, 'b') + "\\";
    const Lines lines = preview("deep");
    EXPECT_NE(std::find(lines.begin(), lines.end(), dos), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\t" + name), 2);
    EXPECT_EQ(lines.front(), "c:\\");
    EXPECT_EQ(lines.back(), "\t" + name);
    // Records of that length go on over several (a 200-byte record holds 196 bytes of text).
    EXPECT_GT(fs::file_size(uninstallFile("deep")), lines.size() * 200);
}

// Saved and checked on the whole drive, a name longer than a record is found again, and when it
// goes it is named in full.
TEST_F(Track, ANameLongerThanARecordIsSavedAndCheckedWhole) {
    const std::string name = "gcloud_alpha_compute_interconnects_application-awareness_"
                             "configure-shaper-average-percentage.1.gz";
    TempPrefix::writeHostFile(c() / "usr" / "man" / name, "m");
    ASSERT_EQ(kiv({"save", "-r", "c:"}).status, 0);
    const Outcome same = kiv({"check", "-r", "c:"});
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out, "");
    fs::remove(c() / "usr" / "man" / name);
    const Outcome gone = kiv({"check", "-r", "c:"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, "c:\\usr\\man\\\n- " + name + "\n");
}

TEST_F(Track, AnExistingUninstallFileStaysUnlessForcedAndKivsOwnNamesAreRefused) {
    TempPrefix::writeHostFile(uninstallFile("App"), kiv::testing::records({"c:\\x\\", "y"}, 200));
    const std::string old = TempPrefix::readHostFile(uninstallFile("App"));
    const std::string script = "echo n > " + quoted(c() / "n.txt");
    for (const char* name : {"App", "app"}) {
        const Outcome refused = kiv({"track", name, "-r", "c:", "--", "sh", "-c", script});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(c() / "n.txt")) << "the command does not run";
        EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("App")), old);
    }
    const Outcome forced = kiv({"track", "App", "--force", "-r", "c:", "--", "sh", "-c", script});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(TempPrefix::readHostFile(uninstallFile("App")),
              kiv::testing::records({"c:\\", "n.txt"}, 200));

    for (const char* name : {"kiv.dat", "KIV.DAT", "Kiv-Folders.dat", "kiv-untouchable.DAT",
                             ".kiv~tmp.1.2", ".KIV~TMP.x"}) {
        const Outcome own = kiv({"track", name, "--", "true"});
        EXPECT_EQ(own.status, 2) << name;
        EXPECT_NE(own.err.find(name), std::string::npos) << own.err;
        EXPECT_FALSE(kiv::uninstall::isUninstallFileName(name)) << name;
        EXPECT_FALSE(fs::exists(uninstallFile(name))) << name;
    }
    EXPECT_TRUE(kiv::uninstall::isUninstallFileName("kiv.dat.old"));
    EXPECT_TRUE(kiv::uninstall::isUninstallFileName("my-kiv.dat"));
}

TEST_F(Track, JsonGivesTheChangeAndKindOfEveryEntry) {
    TempPrefix::writeHostFile(c() / "w" / "old.txt", "1");
    TempPrefix::writeHostFile(c() / "w" / "gone.txt", "1");
    const std::string script = "cd " + quoted(c() / "w") +
                               " && echo 22 > old.txt && rm gone.txt && mkdir New && ln -s old.txt "
                               "L";
    const Outcome run = kiv({"track", "j", "--json", "-r", "c:\\w", "--", "sh", "-c", script});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[{\"folder\": \"c:\\\\w\\\\\", \"new\": false, \"entries\": ["
                       "{\"name\": \"gone.txt\", \"change\": \"gone\", \"kind\": \"file\"}, "
                       "{\"name\": \"L\", \"change\": \"new\", \"kind\": \"link\"}, "
                       "{\"name\": \"New\", \"change\": \"new\", \"kind\": \"folder\"}, "
                       "{\"name\": \"old.txt\", \"change\": \"changed\", \"kind\": \"file\"}]}]\n");
    EXPECT_EQ(preview("j"), (Lines{"c:\\w\\", "\tL", "c:\\w\\New\\"}));
}

// However many threads list the tree, the same lines and the same uninstall file.
TEST_F(Track, TheSameOnOneThreadAndOnMany) {
    for (int i = 0; i < 30; ++i)
        TempPrefix::writeHostFile(c() / ("d" + std::to_string(i % 7)) /
                                  ("sub" + std::to_string(i)) / "f.txt");
    std::string script = "cd " + quoted(c()) +
                         "; for i in 1 2 3 4 5 6; do mkdir -p d$i/new$i && "
                         "echo x > d$i/new$i/n.txt && echo y > d$i/sub$i/g.txt; done";
    Outcome first;
    for (const char* threads : {"1", "2", "16"}) {
        for (int i = 1; i <= 6; ++i) { // what the script adds goes again

            fs::remove_all(c() / ("d" + std::to_string(i)) / ("new" + std::to_string(i)));
            fs::remove(c() / ("d" + std::to_string(i)) / ("sub" + std::to_string(i)) / "g.txt");
        }
        const Outcome run =
            kiv({"track", threads, "--threads", threads, "-r", "c:", "--", "sh", "-c", script});
        ASSERT_EQ(run.status, 0) << run.err;
        if (first.out.empty()) {
            first = run;
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '+'), 18) << run.out;
        }
        EXPECT_EQ(run.out, first.out) << threads;
        EXPECT_EQ(TempPrefix::readHostFile(uninstallFile(threads)),
                  TempPrefix::readHostFile(uninstallFile("1")));
    }
}

// A folder that cannot be listed is said on stderr and ends with status 2; nothing in it is taken
// for gone or new.
TEST_F(Track, AFolderThatCannotBeListedIsReportedNotTakenForEmpty) {
    TempPrefix::writeHostFile(c() / "box" / "a\\b" / "inside.txt", "x"); // no path can hold it
    TempPrefix::writeHostFile(c() / "box" / "seen.txt", "x");
    const bool root = ::geteuid() == 0;
    if (!root) {
        TempPrefix::writeHostFile(c() / "locked" / "secret.txt", "x");
        fs::permissions(c() / "locked", fs::perms::none);
    }
    const std::string script = "echo n > " + quoted(c() / "box" / "a\\b" / "new.txt") +
                               "; echo m > " + quoted(c() / "box" / "more.txt");
    const Outcome run = kiv({"track", "t", "-r", "c:", "--", "sh", "-c", script});
    if (!root) fs::permissions(c() / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("c:\\box\\a\\b\\"), std::string::npos) << run.err;
    if (!root) {
        EXPECT_NE(run.err.find("c:\\locked\\"), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out.find("- "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("inside.txt"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("secret.txt"), std::string::npos) << run.out;
    // What could be listed is tracked all the same.
    EXPECT_EQ(preview("t"), (Lines{"c:\\box\\", "\tmore.txt"}));
}

// A folder and a link off the drives swapped back and forth while the tree is listed: the link
// is never entered, so nothing outside is ever listed or named.
TEST_F(Track, AFolderSwappedForALinkMidListingIsNeverEntered) {
    for (int i = 0; i < 50; ++i)
        TempPrefix::writeHostFile(c() / "swap" / ("f" + std::to_string(i)), "x");
    fs::create_directory_symlink(canaries.folder(), c() / "link");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        for (int i = 0; i < 200000 && !stop; ++i)
            ::renameat2(AT_FDCWD, (c() / "swap").c_str(), AT_FDCWD, (c() / "link").c_str(),
                        RENAME_EXCHANGE);
    });
    std::string seen; // every line printed or kept
    for (int round = 0; round < 5; ++round) {
        const std::string name = "s" + std::to_string(round);
        const Outcome run = kiv({"track", name, "-r", "c:", "--", "true"});
        EXPECT_TRUE(run.status == 0 || run.status == 2) << run.err;
        seen += run.out;
        for (const auto& line : preview(name))
            seen += line + "\n";
    }
    stop = true;
    swapper.join();
    for (const auto& [name, print] : Canaries::fingerprint(canaries.folder())) {
        const std::string leaf = fs::path(name).filename().string();
        EXPECT_EQ(seen.find(" " + leaf + "\n"), std::string::npos) << leaf;
        EXPECT_EQ(seen.find("\t" + leaf + "\n"), std::string::npos) << leaf;
        EXPECT_EQ(seen.find("\\" + leaf + "\\"), std::string::npos) << leaf;
    }
    EXPECT_EQ(canaries.changes(), "");
}

} // namespace
