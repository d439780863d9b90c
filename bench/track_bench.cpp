// `kiv track` around an installation on the generated drive (d:, 5,000 folders, 250,000 files),
// against the installation alone, against two parallel listings of the tree (what the tracking
// adds should cost no more) and against a `find` before and after compared with `sort` and
// `comm`, which it should beat. Also the listing's memory per million entries. Every run after
// `sync`, medians of three.
//
// The installation is `npm install` of express and typescript into d:\app when KIV_BENCH_NPM is
// set and npm can reach its registry (its cache warmed by a first, untimed run), else a generated
// installer: a copy of a ready tree of 200 folders and 10,000 files, dot-folders and links
// among them.

#include "bench/bench_drive.h"
#include "bench/bench_measure.h"
#include "kiv/snapshot/tree_listing.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using kiv::bench::Shape;

kiv::bench::BenchDrive& drive() {
    static kiv::bench::BenchDrive d;
    return d;
}

// Runs a program with its output thrown away; its exit status.
int runQuiet(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = kiv::bench::spawnWith(arguments, actions);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One shell word holding text.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The installation: what it runs, and how its files go again (untimed).
struct Installation {
    std::string what;
    std::vector<std::string> command;
};

stdfs::path appFolder() {
    return drive().hostRoot(Shape::Generated) / "app";
}

Installation npmInstallation() {
    return {"npm install express typescript",
            {"npm", "install", "--prefix", appFolder().string(), "--no-audit", "--no-fund",
             "--loglevel=error", "express", "typescript"}};
}

Installation generatedInstallation() {
    const stdfs::path ready = drive().base() / "installer-tree";
    if (!stdfs::exists(ready)) {
        for (int folder = 0; folder < 200; ++folder) {
            const stdfs::path at = ready / (folder % 10 == 0 ? ".hidden" : "pkg") /
                                   ("module" + std::to_string(folder)) / "lib";
            stdfs::create_directories(at);
            for (int file = 0; file < 50; ++file)
                std::ofstream(at / ("file" + std::to_string(file) + ".js")) << "module " << file;
            stdfs::create_symlink("lib/file0.js", at.parent_path() / "main.js");
        }
    }
    return {
        "generated installer (10,000 files)",
        {"sh", "-c", "cp -a " + shellWord(ready.string()) + " " + shellWord(appFolder().string())}};
}

void uninstall() {
    std::error_code ec;
    stdfs::remove_all(appFolder(), ec);
}

// Lists the open folder fd with getdents64, every entry looked at with fstatat; its subfolders are
// opened and go into found. Answers the entries it saw, "." and ".." left out.
std::size_t listFolder(int fd, std::vector<char>& buffer, std::vector<int>& found) {
    std::size_t seen = 0;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            ++seen;
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                const int child =
                    ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) found.push_back(child);
            }
        }
    }
    return seen;
}

// One listing of the tree as a plain parallel program makes it: folders opened from their
// parent's descriptor, listed with getdents64, every entry looked at with fstatat, on one
// thread per core. Answers the entries it saw.
std::size_t parallelListing(const stdfs::path& root) {
    std::mutex mutex;
    std::condition_variable work;
    std::deque<int> folders;
    std::size_t pending = 1;
    std::atomic<std::size_t> entries = 0;
    folders.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto reader = [&] {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            int fd = -1;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [&] { return !folders.empty() || pending == 0; });
                if (folders.empty()) return;
                fd = folders.front();
                folders.pop_front();
            }
            std::vector<int> found;
            const std::size_t seen = listFolder(fd, buffer, found);
            ::close(fd);
            entries += seen;
            const std::lock_guard lock(mutex);
            for (const int child : found)
                folders.push_back(child);
            pending += found.size();
            --pending;
            work.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        pool.emplace_back(reader);
    for (auto& thread : pool)
        thread.join();
    return entries;
}

struct Figures {
    std::string installation;
    double install = 0, track = 0, listings = 0, findComm = 0;
    double trackAlone = 0; // around a command that changes nothing: the listings and comparison
    double bytesPerMillion = 0;
    std::size_t entries = 0;
    std::size_t listedByReference = 0; // what one parallel listing saw, for comparison
};
Figures figures;

void BM_Track(benchmark::State& state) {
    drive().tree(Shape::Generated);
    const stdfs::path root = drive().hostRoot(Shape::Generated);
    ::setenv("KIV_PREFIX", drive().prefix().c_str(), 1);
    Installation installation = generatedInstallation();
    if (std::getenv("KIV_BENCH_NPM") != nullptr) {
        const Installation npm = npmInstallation();
        if (runQuiet(npm.command) == 0) installation = npm; // the cache is warm from now on
        uninstall();
    }
    std::vector<std::string> track = {KIV_PROGRAM, "track", "bench", "--force",
                                      "--quiet",   "-r",    "d:",    "--"};
    track.insert(track.end(), installation.command.begin(), installation.command.end());
    const stdfs::path lists = drive().base() / "lists";
    const std::string find =
        "find " + shellWord(root.string()) + " -printf '%P\\t%y\\t%s\\t%T@\\t%i\\n'";
    const std::string install = [&] {
        std::string words;
        for (const auto& word : installation.command)
            words += shellWord(word) + " ";
        return words;
    }();
    const std::string findComm =
        find + " | LC_ALL=C sort > " + shellWord(lists.string() + ".before") + " && " + install +
        " && " + find + " | LC_ALL=C sort > " + shellWord(lists.string() + ".after") +
        " && LC_ALL=C comm -3 " + shellWord(lists.string() + ".before") + " " +
        shellWord(lists.string() + ".after") + " > /dev/null";
    std::vector<std::string> trackNothing(
        track.begin(), track.end() - static_cast<std::ptrdiff_t>(installation.command.size()));
    trackNothing.push_back("true");
    std::vector<double> installs, tracks, listings, finds, alone;
    for (auto _ : state) {
        installs.push_back(kiv::bench::timed([&] { runQuiet(installation.command); }));
        uninstall();
        tracks.push_back(kiv::bench::timed([&] { runQuiet(track); }));
        uninstall();
        finds.push_back(kiv::bench::timed([&] { runQuiet({"sh", "-c", findComm}); }));
        uninstall();
        // In a process of its own, started and ended as the kiv program is.
        listings.push_back(kiv::bench::timed([&] {
            const pid_t child = ::fork();
            if (child == 0) {
                parallelListing(root);
                parallelListing(root);
                ::_exit(0);
            }
            ::waitpid(child, nullptr, 0);
        }));
        alone.push_back(kiv::bench::timed([&] { runQuiet(trackNothing); }));
        state.SetIterationTime(tracks.back());
    }
    figures.listedByReference = parallelListing(root);
    figures.installation = installation.what;
    figures.install = kiv::bench::median(installs);
    figures.track = kiv::bench::median(tracks);
    figures.listings = kiv::bench::median(listings);
    figures.findComm = kiv::bench::median(finds);
    figures.trackAlone = kiv::bench::median(alone);

    // What one listing holds: the heap it takes, per entry listed.
    const std::size_t heapBefore = ::mallinfo2().uordblks;
    {
        const auto listing = kiv::snapshot::listTree(drive().tree(Shape::Generated), "D:\\", {});
        const std::size_t heapAfter = ::mallinfo2().uordblks;
        for (const auto& folder : listing.folders)
            figures.entries += folder.entries.size();
        figures.bytesPerMillion = static_cast<double>(heapAfter - heapBefore) /
                                  static_cast<double>(figures.entries) * 1e6;
    }
    state.counters["install_ms"] = 1e3 * figures.install;
    state.counters["track_ms"] = 1e3 * figures.track;
    state.counters["two_listings_ms"] = 1e3 * figures.listings;
    state.counters["find_sort_comm_ms"] = 1e3 * figures.findComm;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_Track/generated", BM_Track)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.track == 0) return 0;
    std::printf("\ntrack of %s on d: (%zu entries, %zu by the parallel listing), median of 3, "
                "each after sync:\n"
                "install %.0fms, track %.0fms, two parallel listings %.0fms, "
                "find+sort+comm %.0fms; a listing holds %.0f MB per million entries\n",
                figures.installation.c_str(), figures.entries, figures.listedByReference,
                figures.install * 1e3, figures.track * 1e3, figures.listings * 1e3,
                figures.findComm * 1e3, figures.bytesPerMillion / 1e6);
    kiv::bench::Summary summary;
    summary.ratio("what tracking adds / two parallel listings", figures.track - figures.install,
                  figures.listings, 1.0);
    summary.ratio("track around `true` / two parallel listings", figures.trackAlone,
                  figures.listings, 1.0);
    summary.ratio("track / find, sort and comm before and after", figures.track, figures.findComm,
                  1.0);
    summary.bound("listing memory per million entries", figures.bytesPerMillion / 1e6, "MB", NAN);
    summary.print("install tracking");
    return 0;
}
