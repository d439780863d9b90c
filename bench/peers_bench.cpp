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
// files (many-folders); one folder of 500,000 files (one-folder). Each is made when its turn
// comes and removed after it.
//
// The measures of a setting run in rotated rounds (bench_measure.h), every run after `sync`, or,
// cold, after dropping the page cache (root only; otherwise the cold rows say why they are
// missing). The figures are medians.
//
// peers_bench [--runs N] [--cold-runs N] [--no-cold] [--quick] [--shapes a,b,...]
// --quick: the generated shapes a tenth of their size, one run of each; for a smoke run.
// KIV_BENCH_PROGRAM runs another kiv (an installed one) instead of the one built beside this.

#include "bench/bench_measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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

// The names of source: its folders as folders, everything else as an empty file of its name.
void buildMirror(const stdfs::path& root, const stdfs::path& source) {
    std::error_code ec;
    auto it = stdfs::recursive_directory_iterator(
        source, stdfs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        const stdfs::path target = root / stdfs::relative(it->path(), source, ec);
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            stdfs::create_directory(target, ec);
        } else {
            const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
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

enum class Kind { NodeModules, Mirror, Generated, OneFolder };

struct Shape {
    std::string name;
    Kind kind;
    long folders = 0, files = 0; // generated: folders of files each; one folder: files
    std::string what;            // described for the output
};

std::vector<Shape> shapes(bool quick) {
    const long scale = quick ? 10 : 1;
    const char* share = std::getenv("KIV_BENCH_SHARE");
    const std::string source = share != nullptr && *share != '\0' ? share : "/usr/share";
    return {
        {"node-modules", Kind::NodeModules, 0, 0, "a real node_modules"},
        {"usr-share", Kind::Mirror, 0, 0, "the names of " + source + " as empty files"},
        {"wide", Kind::Generated, 2000 / scale, 500,
         std::to_string(2000 / scale) + " folders x 500 files"},
        {"many-folders", Kind::Generated, 30000 / scale, 100,
         std::to_string(30000 / scale) + " folders x 100 files"},
        {"one-folder", Kind::OneFolder, 0, 500000 / scale,
         "one folder of " + std::to_string(500000 / scale) + " files"},
    };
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
                if (name[0] != '.') open.push_back(entry.path());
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
            buildMirror(root, std::getenv("KIV_BENCH_SHARE") != nullptr &&
                                      *std::getenv("KIV_BENCH_SHARE") != '\0'
                                  ? std::getenv("KIV_BENCH_SHARE")
                                  : "/usr/share");
            break;
        case Kind::Generated:
            buildGenerated(root, shape.folders, shape.files);
            break;
        case Kind::OneFolder:
            buildOneFolder(root, shape.files);
            break;
        }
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
        const Ran floorCount = run({floor_, "list", root.string()}, Counting::Nothing, true);
        std::sscanf(floorCount.output.c_str(), "folders %ld entries %ld", &result.floorFolders,
                    &result.floorEntries);
        std::printf("   made, saved, listed and committed in %.0f s: %ld folders and %ld entries "
                    "that the walk enters\n",
                    now() - start, result.floorFolders, result.floorEntries);
        std::fflush(stdout);

        // The check and its peers.
        std::vector<Item> items{
            {KivCheck, {kiv_, "check", "-r", drive}, Counting::KivChanges},
            {KivCheckOne, {kiv_, "check", "-r", "--threads", "1", drive}, Counting::KivChanges},
            {Floor, {floor_, "list", root.string()}, Counting::Nothing},
            {FloorKivDat, {floor_, "kivdat", root.string()}, Counting::Nothing},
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
            {FloorSave, {floor_, "save", root.string()}, Counting::Nothing},
        };
        timeAll(saves, result);
        // The C save's snapshots read as Kiv's: a check after it finds nothing (but names that
        // Kiv stores in its code page).
        run({floor_, "save", root.string()}, Counting::Nothing);
        result.checkAfterFloorSave = run({kiv_, "check", "-r", drive}, Counting::KivChanges).lines;

        stdfs::remove(link, ec);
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
            measures.push_back({item.name, [figure, &item] {
                                    const Ran ran = run(item.argv, item.counting);
                                    // kiv check answers 1 when it found changes.
                                    const bool ok = ran.status == 0 ||
                                                    (ran.status == 1 && item.argv.size() > 1 &&
                                                     item.argv[1] == "check");
                                    if (!ok && !figure->failed) {
                                        figure->failed = true;
                                        figure->failure = "exit " + std::to_string(ran.status) +
                                                          ": " + ran.errors.substr(0, 200);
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
        if (!options_.cold) return;
        const auto cold =
            kiv::bench::rotatedRounds(measures, options_.coldRuns, kiv::bench::Cache::Cold);
        for (std::size_t m = 0; m < items.size(); ++m)
            result.figures[items[m].name].cold = cold[m];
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
    std::printf("%-14s %17s %22s %17s %17s %9s %15s\n", "tree", "kiv check w/c", "best peer w/c",
                "floor+dat w/c", "floor w/c", "1thr/def", "save kiv/C w/c");
    for (const auto& r : results) {
        const auto bw = bestPeer(r, false), bc = bestPeer(r, true);
        auto pair = [](double a, double b) { return ms(a) + " / " + ms(b); };
        std::printf("%-14s %17s %22s %17s %17s %9s %15s\n", r.name.c_str(),
                    pair(warmOf(r, KivCheck), coldOf(r, KivCheck)).c_str(),
                    (shortPeer(bw.first) + " " + ms(bw.second) + " / " + shortPeer(bc.first) + " " +
                     ms(bc.second))
                        .c_str(),
                    pair(warmOf(r, FloorKivDat), coldOf(r, FloorKivDat)).c_str(),
                    pair(warmOf(r, Floor), coldOf(r, Floor)).c_str(),
                    times(warmOf(r, KivCheckOne), warmOf(r, KivCheck)).c_str(),
                    (times(warmOf(r, KivSave), warmOf(r, FloorSave)) + " / " +
                     times(coldOf(r, KivSave), coldOf(r, FloorSave)))
                        .c_str());
    }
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
