// The drive check through its window (opened, walked, "Done ...") and the walk alone (CheckTree
// with callbacks that do nothing), in one run against three yardsticks: the minimal check of
// bench_drive.h (openat from the parent, getdents64, kiv.dat read whole, a hash set of the names),
// the older reference by path (readdir, lgetxattr of each subfolder by path), and
// `git status --porcelain --untracked-files=all` on the same tree committed into a git repository.
// The walk alone runs on one thread and on as many as the machine has cores (setReadThreads).
//
// On each drive shape of bench_drive.h, in two settings: saved (a Save walk, one check that
// leaves the empty kiv.dat files a check leaves, the tree committed into git, then 50 new files
// spread over the drive) and unsaved (no snapshot at all, so every file is new). The measures of
// a setting run in rounds, each round starting one measure further on, after `sync` (warm); the
// figures are the medians. Where the benchmark runs as root, the saved setting is measured once
// more cold: the page cache dropped before every timed run.
//
// Also reported: the longest gap between two turns of the window's event loop during its walk
// (a probe timer keeps the loop busy) and between two yields of the walk alone; the peak resident
// memory the walk alone adds (on the generated shape at two sizes, to show it does not grow with
// the drive); the process's resident memory once the window's lists are full (255,000 lines on
// the generated drive unsaved). Last, the result list alone: 255,000 lines appended folder by
// folder, the last one selected after each.
//
// `drive_check_bench --once=<window|alone|reference>:<shape>:<saved|unsaved>` makes the drive in
// that setting, prints "ready <pid>" and waits for a line on its standard input before it runs
// that one check (the reference: the minimal check), prints "done ..." and waits for another line
// before it cleans up and ends: a tracer attached in between (strace -c -f -p <pid>) counts the
// system calls of exactly one check. `scripts/bench --strace` does that.

#include "bench/bench_drive.h"
#include "bench/bench_measure.h"
#include "bench/bench_walk.h"
#include "bench/bench_window.h"
#include "kiv/gui/drivecheck/check_in_drive.h"
#include "kiv/gui/main/main_window.h"
#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using kiv::bench::BenchDrive;
using kiv::bench::Measure;
using kiv::bench::now;
using kiv::bench::Shape;
constexpr const char* WinDir = "c:\\windows\\";
constexpr int NewFiles = 50;
constexpr int WarmRounds = 5;
constexpr int ColdRounds = 3;

BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

// The older reference, by path: readdir, each subfolder's attribute store read by path
// (lgetxattr), each folder's kiv.dat read whole. Answers the number of entries seen.
long pathReference(const stdfs::path& hostRoot) {
    std::vector<std::string> pending{hostRoot.string() + "/"};
    static char buffer[1 << 16];
    char attribute[64];
    long entries = 0;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                ++entries;
                if (entry->d_type != DT_DIR) continue;
                std::string sub = folder + name;
                ::lgetxattr(sub.c_str(), "user.DOSATTRIB", attribute, sizeof attribute);
                pending.push_back(std::move(sub) + '/');
            }
            ::closedir(dir);
        }
        const int fd = ::open((folder + "kiv.dat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
        }
    }
    return entries;
}

std::vector<stdfs::path> hostFolders(const stdfs::path& root) {
    std::vector<stdfs::path> folders{root};
    for (const auto& entry : stdfs::recursive_directory_iterator(root))
        if (entry.is_directory() && !entry.is_symlink()) folders.push_back(entry.path());
    return folders;
}

// Which snapshots the drive holds before each check.
enum class Prepared { Saved, Unsaved };
const char* preparedName(Prepared prepared) {
    return prepared == Prepared::Saved ? "saved" : "unsaved";
}

struct WindowRun {
    double longestGapMs = 0;
    long residentBeforeKb = 0;
    long residentKb = 0;
    int newLines = 0;
    int deletedLines = 0;
};

// The main window on a shape's drive in one of the two settings; saved, with the tree in git.
class Setting {
public:
    Setting(Shape shape, Prepared prepared, bool withGit)
        : shape_(shape), prepared_(prepared), fs_(drive().tree(shape)),
          root_(drive().hostRoot(shape)), dosRoot_(BenchDrive::dosRoot(shape)) {
        drive().markStartedBefore();
        session_ = std::make_unique<kiv::Session>(fs_);
        main_ = std::make_unique<kiv::main::Main>(*session_);
        main_->load();
        main_->Drive1->setDrive(std::string(1, kiv::bench::shapeLetter(shape)) + ":");
        if (prepared_ == Prepared::Saved) {
            kiv::bench::walkTree(fs_, session_->walkSlot(), WinDir, dosRoot_,
                                 kiv::snapshot::WalkMode::Save);
            // Once untimed: the first check after a Save also leaves an empty kiv.dat in every
            // folder that held no file, which no later check does again; git gets the tree as
            // every later check finds it.
            alone();
            if (withGit) {
                git_.emplace(root_,
                             drive().base() / (std::string("git-") + kiv::bench::shapeName(shape)));
                if (!git_->commitAll()) {
                    std::fprintf(stderr, "git could not commit the %s drive\n",
                                 kiv::bench::shapeName(shape));
                    git_.reset();
                }
            }
            const auto folders = hostFolders(root_);
            for (int i = 0; i < NewFiles; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "new-file-%02d.txt", i);
                added_.push_back(folders[folders.size() * i / NewFiles] / name);
                BenchDrive::touch(added_.back());
            }
            // git's own index and the tree's inodes warm, as Kiv's are after its untimed check.
            if (git_) gitLines_ = git_->status();
        }
    }
    ~Setting() {
        for (const auto& path : added_)
            stdfs::remove(path);
        kiv::bench::walkTree(fs_, session_->walkSlot(), WinDir, dosRoot_,
                             kiv::snapshot::WalkMode::Delete);
        if (git_)
            stdfs::remove_all(drive().base() /
                              (std::string("git-") + kiv::bench::shapeName(shape_)));
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    bool hasGit() const { return git_.has_value(); }
    long gitLines() const { return gitLines_; }
    long gitStatus() { return git_ ? git_->status() : -1; }

    // Before every run: unsaved, the empty kiv.dat files the last check left go again.
    void prepare() {
        if (prepared_ == Prepared::Unsaved)
            for (const auto& folder : hostFolders(root_))
                ::unlink((folder / "kiv.dat").c_str());
    }

    kiv::bench::minimal::CheckCount minimal() {
        return kiv::bench::minimalCheck(root_, prepared_ == Prepared::Unsaved);
    }
    long byPath() { return pathReference(root_); }

    // The drive check with a sink that does nothing; answers the longest gap between two
    // folders.
    double alone() {
        kiv::snapshot::WalkSlot slot;
        double last = now(), longest = 0;
        kiv::bench::walkTree(fs_, slot, WinDir, dosRoot_, kiv::snapshot::WalkMode::Check, false,
                             [&] {
                                 const double t = now();
                                 longest = std::max(longest, t - last);
                                 last = t;
                             });
        return 1000 * std::max(longest, now() - last);
    }

    // Opens the drive-check window with its timer's first tick at once, and turns the event loop
    // until it reads "Done ...".
    WindowRun window() {
        WindowRun run;
        run.residentBeforeKb = kiv::bench::residentKb();
        kiv::drivecheck::CheckInDrive window(*session_);
        kiv::bench::TurnGaps gaps(session_->walkSlot());
        window.showModeless();
        window.Timer1->setInterval(1);
        while (window.lblPath->Caption() != kiv::drivecheck::DoneCaption)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        run.longestGapMs = gaps.longestMs();
        run.residentKb = kiv::bench::residentKb();
        run.newLines = window.lstNew->ListCount();
        run.deletedLines = window.lstDel->ListCount();
        window.unload();
        return run;
    }

private:
    Shape shape_;
    Prepared prepared_;
    platform::dosfs::FileSystem& fs_;
    stdfs::path root_;
    std::string dosRoot_;
    std::unique_ptr<kiv::Session> session_;
    std::unique_ptr<kiv::main::Main> main_;
    std::vector<stdfs::path> added_;
    std::optional<kiv::bench::GitTree> git_;
    long gitLines_ = -1;
};

// The measures' names.
constexpr const char* Minimal = "minimal";
constexpr const char* ByPath = "by path";
constexpr const char* AloneOne = "alone 1 thread";
constexpr const char* AlonePool = "alone pool";
constexpr const char* Window = "window";
constexpr const char* Git = "git status";

struct Figures {
    std::map<std::string, double> warm, cold; // medians, seconds
    double windowGapMs = 0, aloneGapMs = 0;
    long residentBeforeKb = 0, residentKb = 0;
    int newLines = 0, deletedLines = 0;
    long minimalNew = 0, minimalDeleted = 0, gitLines = -1;
};
std::map<std::pair<Shape, Prepared>, Figures> results;
std::string coldSkipped; // why cold runs were left out, if they were

// The shapes checked in both settings (the memory benchmark has its own).
constexpr Shape CheckedShapes[] = {Shape::Generated,  Shape::RealTree,  Shape::Deep,
                                   Shape::Folder100k, Shape::Folder18k, Shape::GeneratedSmall};

// Which measures a shape gets: git and cold runs on the whole-drive shapes only.
bool wholeDrive(Shape shape) {
    return std::find(std::begin(kiv::bench::AllShapes), std::end(kiv::bench::AllShapes), shape) !=
           std::end(kiv::bench::AllShapes);
}

void BM_DriveCheck(benchmark::State& state, Shape shape, Prepared prepared) {
    const bool full = wholeDrive(shape);
    Setting setting(shape, prepared, full && prepared == Prepared::Saved);
    Figures& f = results[{shape, prepared}];
    f.gitLines = setting.gitLines();
    auto threads = [](unsigned n) { kiv::snapshot::setReadThreads(n); };
    auto prepare = [&] { setting.prepare(); };
    WindowRun run;
    // Gaps, lines and memory come from the warm runs only.
    bool warm = true;
    auto alone = [&] {
        const double gap = setting.alone();
        if (warm) f.aloneGapMs = std::max(f.aloneGapMs, gap);
    };
    std::vector<Measure> measures{
        {Minimal,
         [&] {
             const auto count = setting.minimal();
             f.minimalNew = count.newFiles;
             f.minimalDeleted = count.deletedFiles;
         },
         prepare},
        {AloneOne, alone,
         [&] {
             prepare();
             threads(1);
         }},
        {AlonePool, alone,
         [&] {
             prepare();
             threads(0);
         }},
        {Window,
         [&] {
             run = setting.window();
             if (!warm) return;
             f.windowGapMs = std::max(f.windowGapMs, run.longestGapMs);
             f.residentBeforeKb = f.residentBeforeKb == 0
                                      ? run.residentBeforeKb
                                      : std::min(f.residentBeforeKb, run.residentBeforeKb);
             f.residentKb = std::max(f.residentKb, run.residentKb);
             f.newLines = run.newLines;
             f.deletedLines = run.deletedLines;
         },
         [&] {
             prepare();
             threads(0);
         }},
    };
    if (prepared == Prepared::Saved) measures.push_back({ByPath, [&] { setting.byPath(); }});
    if (setting.hasGit()) measures.push_back({Git, [&] { setting.gitStatus(); }});
    std::vector<Measure> cold;
    for (const auto& m : measures)
        if (m.name != ByPath) cold.push_back(m);
    const bool coldToo =
        full && prepared == Prepared::Saved && kiv::bench::canDropCaches(&coldSkipped);
    for (auto _ : state) {
        const auto times = kiv::bench::rotatedRounds(measures, WarmRounds);
        for (std::size_t m = 0; m < measures.size(); ++m)
            f.warm[measures[m].name] = kiv::bench::median(times[m]);
        if (coldToo) {
            warm = false;
            const auto coldTimes =
                kiv::bench::rotatedRounds(cold, ColdRounds, kiv::bench::Cache::Cold);
            for (std::size_t m = 0; m < cold.size(); ++m)
                f.cold[cold[m].name] = kiv::bench::median(coldTimes[m]);
            warm = true;
        }
        state.SetIterationTime(f.warm[Window]);
    }
    threads(0);
    const auto size = drive().size(shape);
    state.counters["folders"] = double(size.folders);
    state.counters["files"] = double(size.files);
    for (const auto& [name, seconds] : f.warm)
        state.counters[name + "_ms"] = 1000 * seconds;
    state.counters["gap_ms"] = f.windowGapMs;
    state.counters["new_lines"] = f.newLines;
}

// The peak resident memory one walk alone adds to the process, on the generated drive at three
// sizes (1,000, 5,000 and 10,000 folders; the last beyond what the pool reads ahead), in turns, on
// 1 thread and on the pool: the largest of three.
// What earlier runs freed is given back first (malloc_trim), so that the walk's own peak shows.
constexpr Shape MemoryShapes[] = {Shape::GeneratedSmall, Shape::Generated, Shape::GeneratedLarge};
struct WalkMemory {
    std::map<std::pair<Shape, unsigned>, long> peakKb;
};
std::map<Prepared, WalkMemory> walkMemory;

void BM_WalkMemory(benchmark::State& state, Prepared prepared) {
    std::vector<std::pair<Shape, std::unique_ptr<Setting>>> settings;
    for (Shape shape : MemoryShapes)
        settings.emplace_back(shape, std::make_unique<Setting>(shape, prepared, false));
    WalkMemory& memory = walkMemory[prepared];
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round)
            for (auto& [shape, setting] : settings)
                for (unsigned threads : {1u, 0u}) {
                    setting->prepare();
                    kiv::snapshot::setReadThreads(threads);
                    ::malloc_trim(0);
                    const long before = kiv::bench::residentKb();
                    kiv::bench::resetPeakResident();
                    setting->alone();
                    long& peak = memory.peakKb[{shape, threads}];
                    peak = std::max(peak, kiv::bench::peakResidentKb() - before);
                }
        state.SetIterationTime(1);
    }
    kiv::snapshot::setReadThreads(0);
}

// --once=<what>:<shape>:<setting>: one check under an outside tracer (see the top of the file).
int runOnce(const std::string& spec) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const auto colon = spec.find(':', at);
        parts.push_back(spec.substr(at, colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    const std::string what = parts[0];
    const Shape* shape = parts.size() > 1 ? kiv::bench::shapeNamed(parts[1]) : nullptr;
    const Prepared* prepared = nullptr;
    for (const Prepared& p : {Prepared::Saved, Prepared::Unsaved})
        if (parts.size() > 2 && parts[2] == preparedName(p)) prepared = &p;
    if (parts.size() != 3 || shape == nullptr || prepared == nullptr ||
        (what != "window" && what != "alone" && what != "reference")) {
        std::fprintf(stderr, "--once=<window|alone|reference>:<shape>:<saved|unsaved>\n");
        return 2;
    }
    const Shape chosen = *shape;
    const Prepared setting = *prepared;
    Setting bench(chosen, setting, false);
    bench.prepare();
    const auto size = drive().size(chosen);
    char described[160];
    std::snprintf(described, sizeof described,
                  "%s check of the %s drive %s (%ld folders, %ld files)", what.c_str(),
                  kiv::bench::shapeName(chosen), preparedName(setting), size.folders, size.files);
    return kiv::bench::tracedOnce(
        [&] {
            if (what == "window")
                bench.window();
            else if (what == "alone")
                bench.alone();
            else
                bench.minimal();
        },
        described);
}

// The result list alone: 5,000 folders of one folder line and 50 file lines, the last line
// selected after each folder, on a list box that is shown: line by line (AddItem), batched
// (AddItems), and as the drive-check window does it (batched, the event loop turned after each
// folder, the list repainted only every 25 ms). The cost of the last folder's lines against the
// first's tells whether appending grows with the list.
enum class Appending { LineByLine, Batched, AsTheWindow };

// Appends one folder's lines, the last one selected; the window's way then turns the event loop,
// the list repainted only when 25 ms have passed since lastPaint.
void appendFolder(platform::forms::ListBox& list, Appending how, int folder, double folderStart,
                  double& lastPaint) {
    std::vector<std::string> lines{"d:\\folder" + std::to_string(folder) + "\\"};
    for (int i = 0; i < 50; ++i)
        lines.push_back("\tfile" + std::to_string(i) + ".txt");
    if (how == Appending::LineByLine) {
        for (const auto& line : lines)
            list.AddItem(line);
    } else {
        list.AddItems(std::move(lines));
    }
    list.setListIndex(list.ListCount() - 1);
    if (how != Appending::AsTheWindow) return;
    const bool paint = folderStart - lastPaint >= 0.025;
    if (paint) {
        list.setUpdatesEnabled(true);
        lastPaint = folderStart;
    }
    platform::forms::DoEvents();
    if (paint) list.setUpdatesEnabled(false);
}

void BM_ListBoxAppend(benchmark::State& state, Appending how) {
    double first = 0, last = 0, best = 1e9;
    for (auto _ : state) {
        platform::forms::Form form;
        form.setClientSizeTwips(4575, 4935);
        auto* list = new platform::forms::ListBox(&form, {120, 840, 3975, 1425});
        form.show();
        QCoreApplication::processEvents();
        double lastPaint = 0;
        const double start = now();
        for (int folder = 0; folder < 5000; ++folder) {
            const double folderStart = now();
            appendFolder(*list, how, folder, folderStart, lastPaint);
            const double spent = now() - folderStart;
            if (folder < 100) first += spent;
            if (folder >= 4900) last += spent;
        }
        const double seconds = now() - start;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(list->ListCount());
    }
    state.counters["best_ns_per_line"] = best * 1e9 / 255000;
    state.counters["last100/first100"] = last / first;
}

BENCHMARK_CAPTURE(BM_ListBoxAppend, line_by_line, Appending::LineByLine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ListBoxAppend, batched, Appending::Batched)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ListBoxAppend, as_the_window, Appending::AsTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

// A median by name, 0 where the measure did not run.
double of(const std::map<std::string, double>& medians, const char* name) {
    const auto it = medians.find(name);
    return it == medians.end() ? 0 : it->second;
}

// A time in milliseconds for a table, "-" where the measure did not run.
std::string ms(double seconds) {
    if (seconds <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0fms", seconds * 1e3);
    return text;
}

std::string settingName(Shape shape, Prepared prepared) {
    return std::string(kiv::bench::shapeName(shape)) + "/" + preparedName(prepared);
}

void printTables() {
    std::printf(
        "\ndrive check, warm: medians of %d rotated rounds, each run after sync; the "
        "walk alone on 1 thread and on the pool (%u threads); the window on the pool:\n"
        "%-20s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n",
        WarmRounds,
        [] {
            kiv::snapshot::setReadThreads(0);
            return kiv::snapshot::readThreads();
        }(),
        "shape/setting", "minimal", "by path", "alone 1", "pool", "window", "git", "1/min",
        "pool/min", "win/min", "win/pool", "win/git");
    auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : NAN; };
    for (const auto& [key, f] : results) {
        const auto& w = f.warm;
        std::printf("%-20s %8s %8s %8s %8s %8s %8s %8.2f %8.2f %8.2f %8.2f %8.2f\n",
                    settingName(key.first, key.second).c_str(), ms(of(w, Minimal)).c_str(),
                    ms(of(w, ByPath)).c_str(), ms(of(w, AloneOne)).c_str(),
                    ms(of(w, AlonePool)).c_str(), ms(of(w, Window)).c_str(), ms(of(w, Git)).c_str(),
                    ratio(of(w, AloneOne), of(w, Minimal)), ratio(of(w, AlonePool), of(w, Minimal)),
                    ratio(of(w, Window), of(w, Minimal)), ratio(of(w, Window), of(w, AlonePool)),
                    ratio(of(w, Window), of(w, Git)));
    }
    std::printf("\ndrive check, the rest (gaps and RSS: the largest over the runs; RSS pre: the "
                "smallest, before the window opens; minimal new/del: what the minimal check found; "
                "git: the "
                "lines of git status):\n"
                "%-20s %9s %9s %8s %8s %8s %8s %13s %6s\n",
                "shape/setting", "turn gap", "yield gap", "RSS pre", "RSS MB", "new", "deleted",
                "minimal n/d", "git");
    for (const auto& [key, f] : results)
        std::printf("%-20s %7.1fms %7.1fms %8.1f %8.1f %8d %8d %6ld/%-6ld %6ld\n",
                    settingName(key.first, key.second).c_str(), f.windowGapMs, f.aloneGapMs,
                    f.residentBeforeKb / 1024.0, f.residentKb / 1024.0, f.newLines, f.deletedLines,
                    f.minimalNew, f.minimalDeleted, f.gitLines);
    bool anyCold = false;
    for (const auto& [key, f] : results)
        anyCold = anyCold || !f.cold.empty();
    if (anyCold) {
        std::printf("\ndrive check, cold: medians of %d rotated rounds, the page cache dropped "
                    "before every run:\n%-20s %8s %8s %8s %8s %8s %8s %8s %8s\n",
                    ColdRounds, "shape/setting", "minimal", "alone 1", "pool", "window", "git",
                    "pool/git", "win/git", "1/min");
        for (const auto& [key, f] : results) {
            if (f.cold.empty()) continue;
            const auto& c = f.cold;
            std::printf("%-20s %6.0fms %6.0fms %6.0fms %6.0fms %6.0fms %8.2f %8.2f %8.2f\n",
                        settingName(key.first, key.second).c_str(), 1e3 * of(c, Minimal),
                        1e3 * of(c, AloneOne), 1e3 * of(c, AlonePool), 1e3 * of(c, Window),
                        1e3 * of(c, Git), ratio(of(c, AlonePool), of(c, Git)),
                        ratio(of(c, Window), of(c, Git)), ratio(of(c, AloneOne), of(c, Minimal)));
        }
    }
}

const Figures* findFigures(Shape shape, Prepared prepared) {
    const auto it = results.find({shape, prepared});
    return it == results.end() ? nullptr : &it->second;
}

// The check against git status on the saved shapes: warm, then cold unless the cold runs were
// skipped.
void summariseAgainstGit(kiv::bench::Summary& summary) {
    auto gitGoal = [](Shape shape) {
        return shape == Shape::Generated ? 0.33 : shape == Shape::RealTree ? 0.5 : NAN;
    };
    for (Shape shape : kiv::bench::AllShapes)
        if (const Figures* f = findFigures(shape, Prepared::Saved); f && of(f->warm, Git) > 0) {
            const std::string name = kiv::bench::shapeName(shape);
            summary.ratio("check window / git status, " + name, of(f->warm, Window),
                          of(f->warm, Git), gitGoal(shape));
            summary.ratio("check alone (pool) / git status, " + name, of(f->warm, AlonePool),
                          of(f->warm, Git), gitGoal(shape));
        }
    if (!coldSkipped.empty()) {
        summary.note("cold runs skipped: " + coldSkipped);
        return;
    }
    for (Shape shape : kiv::bench::AllShapes)
        if (const Figures* f = findFigures(shape, Prepared::Saved); f && of(f->cold, Git) > 0) {
            const std::string name = kiv::bench::shapeName(shape);
            summary.ratio("cold: check window / git status, " + name, of(f->cold, Window),
                          of(f->cold, Git), 0.5);
            summary.ratio("cold: check alone (pool) / git status, " + name, of(f->cold, AlonePool),
                          of(f->cold, Git), 0.5);
        }
}

// The walk alone against the minimal check on every shape, then the window's turn gaps and its
// cost over the walk alone on the checked shapes.
void summariseWalkAndWindow(kiv::bench::Summary& summary) {
    for (Shape shape : kiv::bench::AllShapes)
        for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
            if (const Figures* f = findFigures(shape, prepared)) {
                const std::string name = settingName(shape, prepared);
                summary.ratio("check alone 1 thread / minimal, " + name, of(f->warm, AloneOne),
                              of(f->warm, Minimal), 1.15);
                summary.ratio("check alone pool / minimal, " + name, of(f->warm, AlonePool),
                              of(f->warm, Minimal), NAN);
            }
    for (Shape shape : CheckedShapes)
        for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
            if (const Figures* f = findFigures(shape, prepared)) {
                const std::string name = settingName(shape, prepared);
                summary.bound("check window longest turn gap, " + name, f->windowGapMs, "ms", 30);
                summary.ratio("check window / alone (pool), " + name, of(f->warm, Window),
                              of(f->warm, AlonePool), 1.1);
            }
}

// How the walk alone's peak memory grows with the shape, on 1 thread and on the pool.
void summariseWalkMemory(kiv::bench::Summary& summary) {
    for (const auto& entry : walkMemory) {
        const Prepared prepared = entry.first;
        const WalkMemory& memory = entry.second;
        for (unsigned threads : {1u, 0u}) {
            const auto peak = [&](Shape shape) {
                const auto it = memory.peakKb.find({shape, threads});
                return it == memory.peakKb.end() ? 0.0 : double(it->second);
            };
            const std::string how =
                std::string(preparedName(prepared)) + (threads == 1 ? ", 1 thread" : ", pool");
            summary.ratio("walk alone peak memory, generated / generated-1k, " + how,
                          peak(Shape::Generated), peak(Shape::GeneratedSmall), NAN, "kB");
            summary.ratio("walk alone peak memory, generated-10k / generated, " + how,
                          peak(Shape::GeneratedLarge), peak(Shape::Generated), NAN, "kB");
        }
    }
}

void printSummary() {
    kiv::bench::Summary summary;
    summariseAgainstGit(summary);
    summariseWalkAndWindow(summary);
    summariseWalkMemory(summary);
    if (const Figures* f = findFigures(Shape::Generated, Prepared::Unsaved))
        summary.bound("process RSS, window of " + std::to_string(f->newLines + f->deletedLines) +
                          " lines",
                      f->residentKb / 1024.0, "MB", 60);
    summary.print("drive check");
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    kiv::snapshot::setReadThreads(0);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--once=")) return runOnce(arg.substr(7));
    }
    for (Shape shape : CheckedShapes)
        for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
            benchmark::RegisterBenchmark(("BM_DriveCheck/" + settingName(shape, prepared)).c_str(),
                                         [shape, prepared](benchmark::State& state) {
                                             BM_DriveCheck(state, shape, prepared);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseManualTime();
    for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
        benchmark::RegisterBenchmark(
            (std::string("BM_WalkMemory/") + preparedName(prepared)).c_str(),
            [prepared](benchmark::State& state) { BM_WalkMemory(state, prepared); })
            ->Iterations(1)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (results.empty() && walkMemory.empty()) return 0;
    printTables();
    printSummary();
    return 0;
}
