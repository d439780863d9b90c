// The real `kiv` program against what a Linux user would script instead, and against the floor,
// on trees of every shape, in one run. For each shape the tree is made as a drive of a prefix of
// its own, saved (`kiv save -r`) and checked once (which leaves an empty kiv.dat where a folder
// holds no file), listed by each peer and committed into git; then 50 files are added and 50
// deleted, spread over the tree, and these whole processes are timed, warm and cold:
// - `kiv check -r X:`, on the default threads and with `--threads 1`;
// - `fdfind -H -u . ROOT | sort | comm -3 BEFORE -`, the same with `bfs ROOT` and GNU `find ROOT`,
//   BEFORE being the same pipeline's sorted listing taken before the changes;
// - `git status --porcelain --untracked-files=all` on the tree committed into git;
// - the floor, `floor_walk list` (every folder opened from its parent and read with getdents64 on
//   every core, nothing else), and `floor_walk kivdat` (each folder's kiv.dat read too).
// Then `kiv save -r X:` against `floor_walk save`, a minimal parallel save (each kiv.dat written to
// a new file and renamed over the old one, on every core). Every measure reports the changes it
// found (100 expected), and the peak resident memory of kiv, git and the floor (peak_rss: the
// larger of two runs of their own).
//
// The shapes: a real node_modules (npm install of common packages into a cache folder outside the
// source tree, KIV_BENCH_CACHE or ~/.cache/kiv-bench; where npm cannot reach its registry, copies
// of /usr/lib/node_modules, and the output says so); the names of /usr/share as empty files
// (KIV_BENCH_SHARE names another folder); 2,000 folders of 500 files (wide); 30,000 folders of 100
// files (many-folders); one folder of 500,000 files (one-folder); 64 chains of 256 folders nested
// in one another, 2 files in each (deep); the names of a source tree, /usr/include and /usr/lib
// (source-names; KIV_BENCH_INCLUDE, KIV_BENCH_LIB name others); 4,000 small folders of 0 to 150
// files at varied depths and three of 20,000 to 26,000 files, as a home folder has (mixed); 2,500
// folders of names past ASCII: accented, in the code page's own bytes, outside the code page, and
// case twins (code-page); 3,000 folders of 20 files beside 300 folders the walk does not enter:
// dot-named, with stored hidden, system, read-only or archive bits, without write permission, and
// links (not-entered; there the floor leaves what the walk leaves, with --plain). Each is the same
// tree every run, made when its turn comes and removed after it.
//
// The measures of a setting run in rotated rounds (bench_measure.h), every run after `sync`, or,
// cold, after dropping the page cache (root only; otherwise the cold rows say why they are
// missing). The figures are medians.
//
// peers_bench [--runs N] [--cold-runs N] [--no-cold] [--quick] [--shapes a,b,...]
// --quick: the generated shapes a tenth of their size (source-names: /usr/include alone), one run
// of each; for a smoke run.
// KIV_BENCH_PROGRAM runs another kiv (an installed one) instead of the one built beside this.

#include "bench/bench_measure.h"
#include "bench/name_mirror.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

constexpr int Changes = 50; // files added, and as many deleted

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One shell word holding text.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// How lines of a program's output count as changes.
enum class Counting {
    Lines,      // every line
    KivChanges, // lines that start "+ " or "- " (kiv check's file lines)
    Nothing,
};

struct Ran {
    int status = -1; // exit status; -1 when it could not start or was killed
    long lines = 0;
    std::string output; // the first line, kept when asked
    std::string errors; // what it wrote on standard error, cut short
};

// Counts a program's output lines into ran as they come, and keeps its first line when asked.
struct LineCounter {
    Counting counting;
    bool keepFirstLine;
    Ran& ran;
    std::size_t column = 0; // of the next character in its line
    bool change = false;    // the line so far starts "+ " or "- "
    bool firstLine = true;

    void add(const char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                if (counting == Counting::Lines || (counting == Counting::KivChanges && change))
                    ++ran.lines;
                firstLine = false;
                column = 0;
                continue;
            }
            if (keepFirstLine && firstLine) ran.output += c;
            if (column == 0) change = c == '+' || c == '-';
            if (column == 1) change = change && c == ' ';
            ++column;
        }
    }
};

// Runs argv[0] (looked up on PATH) with stdin from /dev/null, its output read back and counted.
Ran run(const std::vector<std::string>& arguments, Counting counting, bool keepFirstLine = false) {
    Ran ran;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return ran;
    // Standard error into an unnamed file, so that a program telling many failures never waits
    // on a full pipe while its output is read.
    const int err =
        ::open(stdfs::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    const pid_t pid = kiv::bench::spawnWith(arguments, actions);
    ::close(out[1]);
    char buffer[1 << 16];
    LineCounter counter{counting, keepFirstLine, ran};
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        counter.add(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    if (pid >= 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (err >= 0) {
        const ssize_t got = ::pread(err, buffer, 2000, 0);
        if (got > 0) ran.errors.assign(buffer, static_cast<std::size_t>(got));
        ::close(err);
    }
    return ran;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const auto colon = std::min(dirs.find(':', at), dirs.size());
        std::string file = dirs.substr(at, colon - at);
        if (!file.empty() && ::access(file.append("/").append(program).c_str(), X_OK) == 0)
            return true;
        at = colon + 1;
    }
    return false;
}

// ---- the trees

void touchIn(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_CREAT | O_WRONLY | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// Runs work(i) for i in [0, count) on every core.
template <typename Work> void parallelFor(long count, Work work) {
    std::atomic<long> next{0};
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < n; ++t)
        threads.emplace_back([&] {
            for (long i; (i = next.fetch_add(1)) < count;)
                work(i);
        });
    for (auto& thread : threads)
        thread.join();
}

// folders folders (the root among them) of files empty files each, branching 9, breadth first.
void buildGenerated(const stdfs::path& root, long folders, long files) {
    std::vector<stdfs::path> all{root};
    for (std::size_t at = 0; at < all.size() && static_cast<long>(all.size()) < folders; ++at)
        for (int c = 0; c < 9 && static_cast<long>(all.size()) < folders; ++c) {
            all.push_back(all[at] / ("Folder" + std::to_string(c)));
            stdfs::create_directory(all.back());
        }
    parallelFor(static_cast<long>(all.size()), [&](long i) {
        const int fd =
            ::open(all[static_cast<std::size_t>(i)].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char name[48];
        for (long f = 0; f < files; ++f) {
            std::snprintf(name, sizeof name, "file%03ld.txt", f);
            touchIn(fd, name);
        }
        ::close(fd);
    });
}

// One folder of files empty files below the root.
void buildOneFolder(const stdfs::path& root, long files) {
    const stdfs::path folder = root / "Large Folder";
    stdfs::create_directory(folder);
    const long parts = 64;
    parallelFor(parts, [&](long part) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char name[48];
        for (long f = part; f < files; f += parts) {
            std::snprintf(name, sizeof name, "Document %06ld.TXT", f);
            touchIn(fd, name);
        }
        ::close(fd);
    });
}

// A fixed sequence of numbers (splitmix64), so that a shape drawn from it is the same tree every
// run.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
};

// chains chains of depth folders nested in one another below the root, files empty files in each.
void buildDeep(const stdfs::path& root, long chains, long depth, long files) {
    parallelFor(chains, [&](long chain) {
        char name[48];
        std::snprintf(name, sizeof name, "chain%03ld", chain);
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (long level = 0; level < depth && fd >= 0; ++level) {
            if (level > 0) std::snprintf(name, sizeof name, "sub%03ld", level);
            ::mkdirat(fd, name, 0755);
            const int below = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = below;
            for (long f = 0; f < files && fd >= 0; ++f) {
                std::snprintf(name, sizeof name, "part%ld.txt", f);
                touchIn(fd, name);
            }
        }
        if (fd >= 0) ::close(fd);
    });
}

// A home folder's mix: folders small folders, each below one drawn among those made before it
// (so depths vary as in a grown tree), mostly of a few files, some of none, one in twenty of up
// to 150; and three folders of big, 1.1 x big and 1.3 x big files.
void buildMixed(const stdfs::path& root, long folders, long big) {
    static const char* const Words[] = {"Documents", "Pictures", "src",    "build",  "Downloads",
                                        "notes",     "Archive",  "Backup", "old",    "photos 2019",
                                        "tmp",       "lib",      "assets", "drafts", "Projects"};
    static const char* const Extensions[] = {".txt", ".jpg", ".pdf",  ".c", ".h",
                                             ".odt", ".mp3", ".json", ""};
    Random random{1};
    std::vector<stdfs::path> all{root};
    std::vector<long> counts{0};
    for (long i = 1; i < folders; ++i) {
        const auto& parent =
            all[static_cast<std::size_t>(random.below(static_cast<long>(all.size())))];
        all.push_back(parent / (std::string(Words[random.below(std::size(Words))]) + " " +
                                std::to_string(i)));
        stdfs::create_directory(all.back());
        const long draw = random.below(100);
        counts.push_back(draw < 35   ? 0
                         : draw < 75 ? 1 + random.below(5)
                         : draw < 95 ? 6 + random.below(25)
                                     : 31 + random.below(120));
    }
    struct Big {
        const char* folder;
        const char* files; // a pattern of one number
        long tenths;       // of big
    };
    static const Big Bigs[] = {{"Camera Roll", "IMG_%06ld.JPG", 10},
                               {"mail archive", "msg-%07ld.eml", 11},
                               {"cache2", "%016lX", 13}};
    for (std::size_t b = 0; b < std::size(Bigs); ++b) {
        all.push_back(all[all.size() * (b + 1) / 4] / Bigs[b].folder);
        stdfs::create_directory(all.back());
        counts.push_back(big * Bigs[b].tenths / 10);
    }
    parallelFor(static_cast<long>(all.size()), [&](long i) {
        const auto at = static_cast<std::size_t>(i);
        const int fd = ::open(all[at].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Random names{static_cast<std::uint64_t>(1000 + i)};
        const bool bigOne = at + std::size(Bigs) >= all.size();
        const char* pattern = bigOne ? Bigs[at + std::size(Bigs) - all.size()].files : nullptr;
        char name[96];
        for (long f = 0; f < counts[at]; ++f) {
            if (pattern != nullptr)
                std::snprintf(name, sizeof name, pattern, f * 7919 % 10000000);
            else
                std::snprintf(name, sizeof name, "%s %ld%s", Words[names.below(std::size(Words))],
                              f, Extensions[names.below(std::size(Extensions))]);
            touchIn(fd, name);
        }
        ::close(fd);
    });
}

// Names past ASCII: folders folders (branching 9) named in accented letters, in the code page's own
// bytes (not UTF-8) and in scripts the code page does not hold; in each, 10 ASCII names, case
// twins (also of accented letters), accented names, names in code-page bytes and names the code
// page cannot hold.
void buildCodePage(const stdfs::path& root, long folders) {
    static const char* const FolderNames[] = {"Donn\xc3\xa9"
                                              "es",
                                              "\xc3\x9c"
                                              "berblick",
                                              "A\xc3\xb1o",
                                              "\xc3\x86r\xc3\xb8",
                                              "\xc5\x92uvres",
                                              "R\xe9pertoire",
                                              "\xc0 faire",
                                              "\xe6\x96\x87\xe6\xa1\xa3",
                                              "\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe"};
    static const char* const FileNames[] = {
        // case twins, ASCII and Latin-1 (É/é, Ÿ/ÿ)
        "Readme.TXT", "readme.txt",
        "\xc3\x89"
        "COLE.doc",
        "\xc3\xa9"
        "cole.doc",
        "\xc5\xb8.txt", "\xc3\xbf.txt",
        // accented, in UTF-8
        "caf\xc3\xa9.txt",
        "\xc3\x9c"
        "bersicht.pdf",
        "fa\xc3\xa7"
        "ade.jpg",
        "na\xc3\xafve.md", "\xe2\x82\xac Rechnung.xls", "\xc5\x92uvre.odt",
        // in the code page's own bytes
        "caf\xe9.txt",
        "\xdc"
        "bersicht.pdf",
        "na\xefve.md", "\x80 invoice.xls",
        // not in the code page
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",
        "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1.doc",
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt", "emoji \xf0\x9f\x98\x80.png"};
    std::vector<stdfs::path> all{root};
    for (std::size_t at = 0; at < all.size() && static_cast<long>(all.size()) < folders; ++at)
        for (std::size_t c = 0;
             c < std::size(FolderNames) && static_cast<long>(all.size()) < folders; ++c) {
            all.push_back(all[at] / (std::string(FolderNames[c]) + " " + std::to_string(at)));
            stdfs::create_directory(all.back());
        }
    parallelFor(static_cast<long>(all.size()), [&](long i) {
        const int fd =
            ::open(all[static_cast<std::size_t>(i)].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char name[48];
        for (int f = 0; f < 10; ++f) {
            std::snprintf(name, sizeof name, "notes%02d.txt", f);
            touchIn(fd, name);
        }
        for (const char* other : FileNames)
            touchIn(fd, other);
        ::close(fd);
    });
}

// The folders a walk does not enter: folders plain folders (branching 9) of files files each, a
// dot-named file in each and a file with stored hidden and system bits in every fourth; beside
// every tenth plain folder one folder that is not plain, by turns dot-named, with stored hidden,
// system, read-only or archive bits, without its owner's write permission, a link to its parent
// and a link to nothing; each of the first six holds 3 folders of 30 files and 30 files itself.
void buildAttributes(const stdfs::path& root, long folders, long files) {
    buildGenerated(root, folders, files);
    std::vector<stdfs::path> plain;
    for (const auto& entry : stdfs::recursive_directory_iterator(root))
        if (entry.is_directory()) plain.push_back(entry.path());
    std::sort(plain.begin(), plain.end());
    plain.insert(plain.begin(), root);
    struct Odd {
        const char* name;
        const char* bits; // stored, or nullptr
    };
    static const Odd Odds[] = {{".cache", nullptr},    {"Hidden", "0x2"},   {"System", "0x4"},
                               {"ReadOnlyBit", "0x1"}, {"Archive", "0x20"}, {"Locked", nullptr},
                               {"Up", nullptr},        {"Gone", nullptr}};
    std::vector<stdfs::path> odd;
    for (std::size_t i = 0; i < plain.size(); i += 10) {
        const Odd& kind = Odds[(i / 10) % std::size(Odds)];
        const stdfs::path at = plain[i] / kind.name;
        if (std::string_view(kind.name) == "Up") {
            stdfs::create_directory_symlink("..", at);
            continue;
        }
        if (std::string_view(kind.name) == "Gone") {
            stdfs::create_directory_symlink("no such folder", at);
            continue;
        }
        odd.push_back(at);
        for (const char* sub : {"", "one", "two", "three"}) {
            stdfs::create_directories(at / sub);
            const int fd = ::open((at / sub).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            char name[48];
            for (int f = 0; f < 30; ++f) {
                std::snprintf(name, sizeof name, "inside%02d.dat", f);
                touchIn(fd, name);
            }
            ::close(fd);
        }
        if (kind.bits != nullptr)
            ::setxattr(at.c_str(), "user.DOSATTRIB", kind.bits, std::strlen(kind.bits), 0);
        if (std::string_view(kind.name) == "Locked") ::chmod(at.c_str(), 0555);
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
        touchIn(AT_FDCWD, (plain[i] / ".directory").c_str());
        if (i % 4 != 0) continue;
        const stdfs::path ini = plain[i] / "desktop.ini";
        touchIn(AT_FDCWD, ini.c_str());
        ::setxattr(ini.c_str(), "user.DOSATTRIB", "0x6", 3, 0);
    }
}

// Gives every folder of the tree its owner's write permission back, so that it can be removed
// (the benchmark may run without root).
void makeWritable(const stdfs::path& root) {
    std::error_code ec;
    auto it = stdfs::recursive_directory_iterator(root, ec);
    for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec))
        if (it->symlink_status(ec).type() == stdfs::file_type::directory)
            stdfs::permissions(it->path(), stdfs::perms::owner_write, stdfs::perm_options::add, ec);
}

stdfs::path cacheFolder() {
    if (const char* named = std::getenv("KIV_BENCH_CACHE"); named != nullptr && *named != '\0')
        return named;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0')
        return stdfs::path(xdg) / "kiv-bench";
    const char* home = std::getenv("HOME");
    return stdfs::path(home != nullptr ? home : "/tmp") / ".cache" / "kiv-bench";
}

// The packages whose installation makes the real node_modules (about 89,000 entries in 9,300
// folders with the registry's versions at the time of writing).
const std::vector<std::string> NpmPackages{
    "express",       "typescript", "eslint",   "jest",        "webpack",
    "react",         "react-dom",  "lodash",   "@babel/core", "next",
    "rxjs",          "core-js",    "date-fns", "aws-sdk",     "@angular/core",
    "vue",           "vite",       "prettier", "@types/node", "@babel/preset-env",
    "@mui/material", "antd",       "firebase"};

// A copy of the real node_modules, made once in the cache folder; answers how it was made.
std::string buildNodeModules(const stdfs::path& root) {
    const stdfs::path project = cacheFolder() / "npm";
    const stdfs::path installed = project / "node_modules";
    std::string how = "npm install of " + std::to_string(NpmPackages.size()) +
                      " common packages, cached in " + project.string();
    if (!stdfs::exists(installed / ".package-lock.json") && onPath("npm")) {
        stdfs::create_directories(project);
        std::ofstream(project / "package.json")
            << R"({"name": "kiv-bench-tree", "version": "1.0.0", "private": true})" << '\n';
        std::vector<std::string> command{
            "npm",        "install",   "--prefix",        project.string(),
            "--no-audit", "--no-fund", "--loglevel=error"};
        command.insert(command.end(), NpmPackages.begin(), NpmPackages.end());
        std::printf("node-modules: npm install into %s ...\n", project.c_str());
        std::fflush(stdout);
        const Ran npm = run(command, Counting::Nothing);
        if (npm.status != 0) {
            std::printf("node-modules: npm install failed: %.300s\n", npm.errors.c_str());
            std::error_code ec;
            stdfs::remove_all(installed, ec);
        }
    }
    // Hard links where the cache lies on the same file system: nothing in the benchmark writes
    // into a file it did not create, and a deleted name only drops a link.
    auto copy = [&](const stdfs::path& from, const stdfs::path& to) {
        if (run({"cp", "-al", from.string(), to.string()}, Counting::Nothing).status == 0) return;
        std::error_code ec;
        stdfs::remove_all(to, ec);
        run({"cp", "-a", from.string(), to.string()}, Counting::Nothing);
    };
    if (stdfs::exists(installed / ".package-lock.json")) {
        copy(installed, root / "node_modules");
        return how;
    }
    const stdfs::path system = "/usr/lib/node_modules";
    stdfs::create_directory(root / "node_modules");
    for (int i = 0; i < 8; ++i)
        copy(system, root / "node_modules" / ("copy-" + std::to_string(i)));
    return "npm could not install; 8 copies of " + system.string() +
           " instead (not a real node_modules)";
}

enum class Kind { NodeModules, Mirror, Generated, OneFolder, Deep, Mixed, CodePage, Attributes };

// A host folder whose names a mirror copies, and the folder below the drive root it goes to.
struct Source {
    stdfs::path host;
    std::string below; // empty: the root itself
};

struct Shape {
    std::string name;
    Kind kind;
    long folders = 0, files = 0;      // generated: folders of files each; one folder: files; deep:
                                      // chains of files each; mixed: small folders, big files
    std::string what;                 // described for the output
    std::vector<Source> sources = {}; // mirror: what it copies
    long depth = 0;                   // deep: folders in a chain
};

std::string named(const char* variable, const char* otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

std::vector<Shape> shapes(bool quick) {
    const long scale = quick ? 10 : 1;
    const std::string share = named("KIV_BENCH_SHARE", "/usr/share");
    // A source tree's names: the headers, and (but in a quick run) the libraries with the
    // interpreters' sources (Python, Perl, Node).
    std::vector<Source> source{{named("KIV_BENCH_INCLUDE", "/usr/include"), "include"}};
    if (!quick) source.push_back({named("KIV_BENCH_LIB", "/usr/lib"), "lib"});
    std::string sourceWhat = "the names of " + source[0].host.string();
    if (!quick) sourceWhat += " and " + source[1].host.string();
    const auto count = [](long n) { return std::to_string(n); };
    return {
        {"node-modules", Kind::NodeModules, 0, 0, "a real node_modules"},
        {"usr-share",
         Kind::Mirror,
         0,
         0,
         "the names of " + share + " as empty files",
         {{share, ""}}},
        {"wide", Kind::Generated, 2000 / scale, 500, count(2000 / scale) + " folders x 500 files"},
        {"many-folders", Kind::Generated, 30000 / scale, 100,
         count(30000 / scale) + " folders x 100 files"},
        {"one-folder", Kind::OneFolder, 0, 500000 / scale,
         "one folder of " + count(500000 / scale) + " files"},
        {"deep",
         Kind::Deep,
         64 / scale,
         2,
         count(64 / scale) + " chains of 256 nested folders x 2 files",
         {},
         256},
        {"source-names", Kind::Mirror, 0, 0, sourceWhat + " as empty files", source},
        {"mixed", Kind::Mixed, 4000 / scale, 20000 / scale,
         count(4000 / scale) + " small folders (0 to 150 files) and 3 of " + count(20000 / scale) +
             " to " + count(26000 / scale) + " files"},
        {"code-page", Kind::CodePage, 2500 / scale, 0,
         count(2500 / scale) + " folders x 30 files named past ASCII, with case twins"},
        {"not-entered", Kind::Attributes, 3000 / scale, 20,
         count(3000 / scale) + " folders x 20 files, and " + count(300 / scale) +
             " hidden, system, read-only, archive and link folders beside them"},
    };
}

// Whether a folder found in a listing is one Kiv's walks enter: not dot-named, no link, writable
// by its owner and without stored read-only, hidden, system or archive bits.
bool enteredFolder(const stdfs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    if (name.empty() || name[0] == '.' || ::lstat(entry.path().c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
        return false;
    char value[128];
    const ssize_t got = ::lgetxattr(entry.path().c_str(), "user.DOSATTRIB", value, sizeof value);
    if (got <= 0) return true;
    const std::string text(value, ::strnlen(value, static_cast<std::size_t>(got)));
    if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return true;
    if (text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return true;
    return (std::stoull(text.substr(2), nullptr, 16) & 0x27) == 0;
}

// Where the changes go: the folders Kiv's walk enters (not dot-named, no links) and their plain
// files with names every tool prints as they are.
struct TreeFiles {
    std::vector<stdfs::path> folders;
    std::vector<stdfs::path> files;
};

bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 96 || name == "kiv.dat") return false;
    for (const unsigned char c : name)
        if (c < 0x20 || c >= 0x7f || c == '\\') return false;
    return true;
}

TreeFiles treeFiles(const stdfs::path& root) {
    TreeFiles tree;
    std::deque<stdfs::path> open{root};
    while (!open.empty()) {
        const stdfs::path folder = open.front();
        open.pop_front();
        tree.folders.push_back(folder);
        std::vector<stdfs::path> names;
        std::error_code ec;
        for (const auto& entry : stdfs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink(ec)) continue;
            if (entry.is_directory(ec)) {
                if (enteredFolder(entry)) open.push_back(entry.path());
            } else if (entry.is_regular_file(ec) && plainName(name)) {
                names.push_back(entry.path());
            }
        }
        std::sort(names.begin(), names.end());
        tree.files.insert(tree.files.end(), names.begin(), names.end());
    }
    return tree;
}

// ---- the measures

struct Figure {
    std::vector<double> warm, cold;
    long changes = -1; // what its last run found
    long folders = -1; // the floor: the folders its last run read
    long peakKb = 0;
    bool failed = false;
    std::string failure;
};

struct ShapeResult {
    std::string name, what, built;
    long floorFolders = 0, floorEntries = 0;
    std::map<std::string, Figure> figures;
    std::vector<std::string> notes;
    long checkAfterFloorSave = -1;
};

// The measures' names.
const std::string KivCheck = "kiv check -r";
const std::string KivCheckOne = "kiv check -r --threads 1";
const std::string Floor = "floor";
const std::string FloorKivDat = "floor + kiv.dat";
const std::string Fd = "fd -H -u | sort | comm";
const std::string Bfs = "bfs | sort | comm";
const std::string Find = "find | sort | comm";
const std::string Git = "git status";
const std::string KivSave = "kiv save -r";
const std::string FloorSave = "C save";

struct Options {
    int runs = 3, coldRuns = 2;
    bool cold = true, quick = false;
    std::vector<std::string> only;
};

std::string coldSkipped;

// The listing pipeline of a peer; with before, compared with the listing taken before.
std::string peerPipeline(const std::string& peer, const stdfs::path& root,
                         const stdfs::path* before) {
    std::string list;
    if (peer == Fd) list = "fdfind -H -u . " + shellWord(root.string());
    if (peer == Bfs) list = "bfs " + shellWord(root.string());
    if (peer == Find) list = "find " + shellWord(root.string());
    list += " | LC_ALL=C sort";
    if (before != nullptr) list += " | LC_ALL=C comm -3 " + shellWord(before->string()) + " -";
    return list;
}

class Bench {
public:
    Bench(const Options& options, std::string kiv, std::string floor)
        : options_(options), kiv_(std::move(kiv)), floor_(std::move(floor)) {
        std::string pattern = (stdfs::temp_directory_path() / "kiv-peers-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base_ = pattern;
        ::setenv("KIV_PREFIX", (base_ / "prefix").c_str(), 1);
        const Ran drives = run({kiv_, "drives"}, Counting::Nothing);
        if (drives.status != 0)
            std::fprintf(stderr, "peers_bench: %s drives failed: %s\n", kiv_.c_str(),
                         drives.errors.c_str());
        hasGit_ = onPath("git");
        peers_ = {{Fd, onPath("fdfind"), "fdfind (Debian package fd-find) is not installed"},
                  {Bfs, onPath("bfs"), "bfs (Debian package bfs) is not installed"},
                  {Find, onPath("find"), "GNU find is not installed"}};
    }
    ~Bench() {
        std::error_code ec;
        stdfs::remove_all(base_, ec);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    ShapeResult measure(const Shape& shape) {
        ShapeResult result{shape.name, shape.what, {}, 0, 0, {}, {}, -1};
        const stdfs::path root = base_ / ("drive-" + shape.name);
        stdfs::create_directory(root);
        const double start = now();
        std::printf("== %s: %s: making it ...\n", shape.name.c_str(), shape.what.c_str());
        std::fflush(stdout);
        switch (shape.kind) {
        case Kind::NodeModules:
            result.built = buildNodeModules(root);
            break;
        case Kind::Mirror:
            for (const auto& source : shape.sources) {
                stdfs::create_directories(root / source.below);
                kiv::bench::mirrorNames(root / source.below, source.host);
            }
            break;
        case Kind::Generated:
            buildGenerated(root, shape.folders, shape.files);
            break;
        case Kind::OneFolder:
            buildOneFolder(root, shape.files);
            break;
        case Kind::Deep:
            buildDeep(root, shape.folders, shape.depth, shape.files);
            break;
        case Kind::Mixed:
            buildMixed(root, shape.folders, shape.files);
            break;
        case Kind::CodePage:
            buildCodePage(root, shape.folders);
            break;
        case Kind::Attributes:
            buildAttributes(root, shape.folders, shape.files);
            break;
        }
        // Where the tree holds folders the walk does not enter, the floor leaves them too.
        const bool plainOnly = shape.kind == Kind::Attributes;
        auto floor = [&](const char* mode) {
            std::vector<std::string> argv{floor_};
            if (plainOnly) argv.emplace_back("--plain");
            argv.insert(argv.end(), {mode, root.string()});
            return argv;
        };
        const stdfs::path link = base_ / "prefix" / "dosdevices" / "d:";
        std::error_code ec;
        stdfs::remove(link, ec);
        stdfs::create_directory_symlink(root, link);
        const std::string drive = "d:";

        // Saved, checked once (the empty kiv.dat files a check leaves), listed by each peer.
        expectOk(run({kiv_, "save", "-r", drive}, Counting::Nothing), "kiv save -r", result);
        run({kiv_, "check", "-r", drive}, Counting::Nothing);
        std::map<std::string, stdfs::path> before;
        for (const auto& peer : peers_)
            if (peer.available) {
                before[peer.name] = base_ / ("before-" + std::to_string(before.size()));
                run({"sh", "-c",
                     peerPipeline(peer.name, root, nullptr) + " > " +
                         shellWord(before[peer.name].string())},
                    Counting::Nothing);
            }
        std::optional<kiv::bench::GitTree> git;
        const stdfs::path gitDir = base_ / "git";
        if (hasGit_) {
            git.emplace(root, gitDir);
            if (!git->commitAll()) {
                result.notes.push_back("git status: git could not commit the tree");
                git.reset();
            }
        }
        // The changes, spread over the tree.
        const TreeFiles tree = treeFiles(root);
        for (int i = 0; i < Changes && !tree.files.empty(); ++i) {
            const auto& gone = tree.files[tree.files.size() * i / Changes];
            ::unlink(gone.c_str());
            const auto& folder = tree.folders[tree.folders.size() * i / Changes];
            char name[32];
            std::snprintf(name, sizeof name, "new-file-%02d.txt", i);
            const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        if (git) git->status(); // its index refreshed, as Kiv's tree is after its untimed check
        const Ran floorCount = run(floor("list"), Counting::Nothing, true);
        std::sscanf(floorCount.output.c_str(), "folders %ld entries %ld", &result.floorFolders,
                    &result.floorEntries);
        std::printf("   made, saved, listed and committed in %.0f s: %ld folders and %ld entries "
                    "that the walk enters\n",
                    now() - start, result.floorFolders, result.floorEntries);
        if (plainOnly) {
            long folders = 0, entries = 0;
            const Ran bare = run({floor_, "list", root.string()}, Counting::Nothing, true);
            std::sscanf(bare.output.c_str(), "folders %ld entries %ld", &folders, &entries);
            result.notes.push_back("floor: with --plain (fstat and fgetxattr of each folder it "
                                   "opens); without, it would enter " +
                                   std::to_string(folders - result.floorFolders) +
                                   " folders and list " +
                                   std::to_string(entries - result.floorEntries) + " entries more");
        }
        std::fflush(stdout);

        // The check and its peers.
        std::vector<Item> items{
            {KivCheck, {kiv_, "check", "-r", drive}, Counting::KivChanges},
            {KivCheckOne, {kiv_, "check", "-r", "--threads", "1", drive}, Counting::KivChanges},
            {Floor, floor("list"), Counting::Nothing},
            {FloorKivDat, floor("kivdat"), Counting::Nothing},
        };
        for (const auto& peer : peers_) {
            if (!peer.available) {
                result.notes.push_back(peer.name + ": missing, " + peer.missing);
                continue;
            }
            items.push_back({peer.name,
                             {"sh", "-c", peerPipeline(peer.name, root, &before[peer.name])},
                             Counting::Lines});
        }
        if (git)
            items.push_back({Git,
                             {"git", "--git-dir=" + gitDir.string(), "--work-tree=" + root.string(),
                              "-c", "gc.auto=0", "status", "--porcelain", "--untracked-files=all"},
                             Counting::Lines});
        else if (!hasGit_)
            result.notes.push_back("git status: missing, git is not installed");
        timeAll(items, result);

        // The save against the C save; both rewrite every snapshot with the same names.
        std::vector<Item> saves{
            {KivSave, {kiv_, "save", "-r", drive}, Counting::Nothing},
            {FloorSave, floor("save"), Counting::Nothing},
        };
        timeAll(saves, result);
        // The C save's snapshots read as Kiv's: a check after it finds nothing (but names that
        // Kiv stores in its code page).
        run(floor("save"), Counting::Nothing);
        result.checkAfterFloorSave = run({kiv_, "check", "-r", drive}, Counting::KivChanges).lines;

        stdfs::remove(link, ec);
        if (plainOnly) makeWritable(root);
        stdfs::remove_all(root, ec);
        stdfs::remove_all(gitDir, ec);
        for (const auto& [name, path] : before)
            stdfs::remove(path, ec);
        std::printf("   measured in %.0f s\n", now() - start);
        return result;
    }

private:
    struct Peer {
        std::string name;
        bool available;
        std::string missing;
    };
    struct Item {
        std::string name;
        std::vector<std::string> argv;
        Counting counting;
    };

    static void expectOk(const Ran& ran, const std::string& what, ShapeResult& result) {
        if (ran.status != 0)
            result.notes.push_back(what + " failed (" + std::to_string(ran.status) +
                                   "): " + ran.errors.substr(0, 200));
    }

    void timeAll(const std::vector<Item>& items, ShapeResult& result) {
        std::vector<kiv::bench::Measure> measures;
        for (const auto& item : items) {
            Figure* figure = &result.figures[item.name];
            const bool floor = item.argv[0] == floor_;
            measures.push_back(
                {item.name, [figure, &item, floor] {
                     const Ran ran = run(item.argv, item.counting, floor);
                     if (floor) std::sscanf(ran.output.c_str(), "folders %ld", &figure->folders);
                     // kiv check answers 1 when it found changes.
                     const bool ok = ran.status == 0 || (ran.status == 1 && item.argv.size() > 1 &&
                                                         item.argv[1] == "check");
                     if (!ok && !figure->failed) {
                         figure->failed = true;
                         figure->failure = "exit " + std::to_string(ran.status) + ": " +
                                           ran.errors.substr(0, 200);
                     }
                     figure->changes = ran.lines;
                 }});
        }
        // The peak memory of each whole program (not of the shell pipelines): the larger of two
        // runs of its own, since how far a pool reads ahead differs from run to run.
        for (int round = 0; round < 2; ++round)
            for (const auto& item : items)
                if (item.argv[0] != "sh") {
                    std::vector<std::string> argv{PEAK_RSS};
                    argv.insert(argv.end(), item.argv.begin(), item.argv.end());
                    const Ran ran = run(argv, Counting::Nothing, true);
                    long& peak = result.figures[item.name].peakKb;
                    peak = std::max(peak, std::atol(ran.output.c_str()));
                }
        const auto warm = kiv::bench::rotatedRounds(measures, options_.runs);
        for (std::size_t m = 0; m < items.size(); ++m)
            result.figures[items[m].name].warm = warm[m];
        if (options_.cold) {
            const auto cold =
                kiv::bench::rotatedRounds(measures, options_.coldRuns, kiv::bench::Cache::Cold);
            for (std::size_t m = 0; m < items.size(); ++m)
                result.figures[items[m].name].cold = cold[m];
        }
        // A floor that read other folders than the walk enters did other work.
        for (const auto& item : items) {
            const Figure& figure = result.figures[item.name];
            if (item.argv[0] == floor_ && figure.folders != result.floorFolders)
                result.notes.push_back(item.name + ": read " + std::to_string(figure.folders) +
                                       " folders in its last run, not the " +
                                       std::to_string(result.floorFolders) + " of the tree");
        }
    }

    Options options_;
    std::string kiv_, floor_;
    stdfs::path base_;
    bool hasGit_ = false;
    std::vector<Peer> peers_;
};

// ---- the tables

double warmOf(const ShapeResult& r, const std::string& name) {
    const auto it = r.figures.find(name);
    return it == r.figures.end() || it->second.failed ? 0 : median(it->second.warm);
}
double coldOf(const ShapeResult& r, const std::string& name) {
    const auto it = r.figures.find(name);
    return it == r.figures.end() || it->second.failed ? 0 : median(it->second.cold);
}

std::string ms(double seconds) {
    if (seconds <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1e3);
    return text;
}
std::string times(double a, double b) {
    if (a <= 0 || b <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

void printShape(const ShapeResult& r, const Options& options) {
    std::printf("\n%s: %s, %ld folders and %ld entries walked%s%s\n", r.name.c_str(),
                r.what.c_str(), r.floorFolders, r.floorEntries, r.built.empty() ? "" : "; ",
                r.built.c_str());
    std::printf("%-26s %10s %10s %11s %11s %8s %8s\n", "measure (ms, medians)", "warm", "cold",
                "kiv/it warm", "kiv/it cold", "changes", "peak MB");
    const double kivWarm = warmOf(r, KivCheck), kivCold = coldOf(r, KivCheck);
    const double saveWarm = warmOf(r, KivSave), saveCold = coldOf(r, KivSave);
    for (const auto* group : {&KivCheck, &KivCheckOne, &Floor, &FloorKivDat, &Fd, &Bfs, &Find, &Git,
                              &KivSave, &FloorSave}) {
        const auto it = r.figures.find(*group);
        if (it == r.figures.end()) continue;
        const Figure& f = it->second;
        if (f.failed) {
            std::printf("%-26s failed: %s\n", group->c_str(), f.failure.c_str());
            continue;
        }
        const bool save = *group == KivSave || *group == FloorSave;
        const double w = median(f.warm), c = median(f.cold);
        std::printf("%-26s %10s %10s %11s %11s %8s %8s\n", group->c_str(), ms(w).c_str(),
                    ms(c).c_str(), times(save ? saveWarm : kivWarm, w).c_str(),
                    times(save ? saveCold : kivCold, c).c_str(),
                    save || f.changes < 0 || (*group == Floor || *group == FloorKivDat)
                        ? "-"
                        : std::to_string(f.changes).c_str(),
                    f.peakKb > 0 ? std::to_string(f.peakKb / 1024).c_str() : "-");
    }
    for (const auto& note : r.notes)
        std::printf("  %s\n", note.c_str());
    if (!options.cold) std::printf("  cold: not measured (--no-cold)\n");
    if (!coldSkipped.empty()) std::printf("  cold: skipped, %s\n", coldSkipped.c_str());
    std::printf("  kiv check -r after the C save found %ld changes (0: the C save's snapshots read "
                "as Kiv's own)\n",
                r.checkAfterFloorSave);
    std::fflush(stdout);
}

// The best of the peers that ran (git status included), and its time.
std::pair<std::string, double> bestPeer(const ShapeResult& r, bool cold) {
    std::pair<std::string, double> best{"-", 0};
    for (const auto* peer : {&Fd, &Bfs, &Find, &Git}) {
        const double t = cold ? coldOf(r, *peer) : warmOf(r, *peer);
        if (t > 0 && (best.second == 0 || t < best.second)) best = {*peer, t};
    }
    return best;
}

std::string shortPeer(const std::string& name) {
    return name.substr(0, name.find(' '));
}

void printOverview(const std::vector<ShapeResult>& results) {
    std::printf("\noverview (ms, medians; after a save, %d new and %d deleted files)\n", Changes,
                Changes);
    std::printf("%-14s %17s %22s %17s %17s %9s %15s %9s\n", "tree", "kiv check w/c",
                "best peer w/c", "floor+dat w/c", "floor w/c", "1thr/def", "save kiv/C w/c",
                "changes");
    for (const auto& r : results) {
        const auto bw = bestPeer(r, false), bc = bestPeer(r, true);
        auto pair = [](double a, double b) { return ms(a) + " / " + ms(b); };
        const auto kivIt = r.figures.find(KivCheck), peerIt = r.figures.find(bw.first);
        const std::string changes =
            (kivIt == r.figures.end() ? std::string("-") : std::to_string(kivIt->second.changes)) +
            "/" +
            (peerIt == r.figures.end() ? std::string("-") : std::to_string(peerIt->second.changes));
        std::printf("%-14s %17s %22s %17s %17s %9s %15s %9s\n", r.name.c_str(),
                    pair(warmOf(r, KivCheck), coldOf(r, KivCheck)).c_str(),
                    (shortPeer(bw.first) + " " + ms(bw.second) + " / " + shortPeer(bc.first) + " " +
                     ms(bc.second))
                        .c_str(),
                    pair(warmOf(r, FloorKivDat), coldOf(r, FloorKivDat)).c_str(),
                    pair(warmOf(r, Floor), coldOf(r, Floor)).c_str(),
                    times(warmOf(r, KivCheckOne), warmOf(r, KivCheck)).c_str(),
                    (times(warmOf(r, KivSave), warmOf(r, FloorSave)) + " / " +
                     times(coldOf(r, KivSave), coldOf(r, FloorSave)))
                        .c_str(),
                    changes.c_str());
    }
    std::printf("(changes: what kiv check -r and the best warm peer found)\n");
}

// One shape's rows, warm or cold.
void summarize(kiv::bench::Summary& summary, const ShapeResult& r, bool cold) {
    auto of = [&](const std::string& name) { return cold ? coldOf(r, name) : warmOf(r, name); };
    const double kiv = of(KivCheck);
    if (kiv <= 0) return;
    const std::string tail = ", " + r.name + (cold ? ", cold" : ", warm");
    for (const auto* peer : {&Fd, &Bfs, &Find, &Git})
        if (of(*peer) > 0)
            summary.ratio("kiv check -r / " + shortPeer(*peer) + tail, kiv, of(*peer),
                          *peer == Git ? NAN : 1.0);
    summary.ratio("kiv check -r / floor + kiv.dat" + tail, kiv, of(FloorKivDat), cold ? 1.2 : 1.5);
    summary.ratio("kiv check -r / floor" + tail, kiv, of(Floor), NAN);
    summary.ratio("kiv check -r default / --threads 1" + tail, kiv, of(KivCheckOne), 1.0);
    summary.ratio("kiv save -r / C save" + tail, of(KivSave), of(FloorSave), 1.3);
}

void printSummary(const std::vector<ShapeResult>& results) {
    kiv::bench::Summary summary;
    for (const auto& r : results) {
        summarize(summary, r, false);
        summarize(summary, r, true);
        const auto kivIt = r.figures.find(KivCheck);
        const auto gitIt = r.figures.find(Git);
        if (kivIt == r.figures.end()) continue;
        const double kivMb = double(kivIt->second.peakKb) / 1024;
        if (gitIt != r.figures.end())
            summary.ratio("peak RSS kiv check -r / git status, " + r.name, kivMb,
                          double(gitIt->second.peakKb) / 1024, NAN, "MB");
        if (r.name == "many-folders")
            summary.bound("peak RSS kiv check -r, " + r.name, kivMb, "MB", 65);
    }
    if (!coldSkipped.empty()) summary.note("cold runs skipped: " + coldSkipped);
    summary.print("kiv against its peers and the floor");
}

// The command line; false (after the usage on standard error) when it is not understood.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--cold-runs") {
            options.coldRuns = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--no-cold") {
            options.cold = false;
        } else if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--shapes") {
            const std::string list = value();
            for (std::size_t at = 0; at <= list.size();) {
                const auto comma = std::min(list.find(',', at), list.size());
                if (comma > at) options.only.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (!arg.starts_with("--benchmark_")) {
            // (scripts/bench hands every benchmark program the same arguments; --benchmark_*
            // are not ours.)
            std::fprintf(stderr, "usage: peers_bench [--runs N] [--cold-runs N] [--no-cold] "
                                 "[--quick] [--shapes a,b,...]\n");
            return false;
        }
    }
    if (options.quick) options.runs = options.coldRuns = 1;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) return 2;
    if (options.cold && !kiv::bench::canDropCaches(&coldSkipped)) options.cold = false;
    const char* program = std::getenv("KIV_BENCH_PROGRAM");
    Bench bench(options, program != nullptr && *program != '\0' ? program : KIV_PROGRAM,
                FLOOR_WALK);
    std::printf("kiv: %s; %u cores; warm runs %d, cold runs %s\n",
                program != nullptr && *program != '\0' ? program : KIV_PROGRAM,
                std::thread::hardware_concurrency(), options.runs,
                options.cold ? std::to_string(options.coldRuns).c_str() : "none");
    std::vector<ShapeResult> results;
    for (const auto& shape : shapes(options.quick)) {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), shape.name) == options.only.end())
            continue;
        results.push_back(bench.measure(shape));
        printShape(results.back(), options);
    }
    printOverview(results);
    printSummary(results);
    return 0;
}
