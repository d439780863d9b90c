// The drive check through its window (opened, walked, "Done ...") and the walk alone (CheckTree
// with callbacks that do nothing), against a reference traversal in plain POSIX calls that does
// only what no drive check can avoid: read each folder's entries, each subfolder's attribute
// store and each folder's kiv.dat whole. On each drive shape of bench_drive.h, in two settings:
// saved (a Save walk, then 50 new files spread over the drive) and unsaved (no snapshot at all,
// so every file is new). Every run starts after `sync`; the figures are the medians of three
// runs. Also reported: the longest gap between two turns of the event loop during the window's
// walk, the longest gap between two yields of the walk alone, the process's resident memory
// before the window opens and once its lists are full, and the lines of both lists. Last, the
// result list alone: 255,000 lines appended folder by folder, the last one selected after each.
//
// `drive_check_bench --once=<window|alone|reference>:<shape>:<saved|unsaved>` makes the drive in
// that setting, prints "ready <pid>" and waits for a line on its standard input before it runs
// that one check, prints "done ..." and waits for another line before it cleans up and ends: a
// tracer attached in between (strace -c -f -p <pid>) counts the system calls of exactly one
// check. `scripts/bench --strace` does that.

#include "bench/bench_drive.h"
#include "kiv/drivecheck/check_in_drive.h"
#include "kiv/drivecheck/check_tree.h"
#include "kiv/main/main_window.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using kiv::bench::BenchDrive;
using kiv::bench::now;
using kiv::bench::Shape;
constexpr const char* WinDir = "c:\\windows\\";
constexpr int NewFiles = 50;

BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The unavoidable work, in plain POSIX calls: no name comparison, no untouchable test, no
// snapshot decoding, no result lists. Answers the number of entries seen. With creating, a
// missing kiv.dat is created empty as the check leaves it (shown beside the plain reference for
// drives without snapshots; the goals are set against the plain one).
long referenceTraversal(const stdfs::path& hostRoot, bool creating = false) {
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
        const int fd = creating ? ::open((folder + "kiv.dat").c_str(),
                                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)
                                : ::open((folder + "kiv.dat").c_str(), O_RDONLY | O_CLOEXEC);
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

// The main window on a shape's drive in one of the two settings.
class Setting {
public:
    Setting(Shape shape, Prepared prepared)
        : Setting(drive().tree(shape), kiv::bench::shapeLetter(shape), prepared) {}
    // The drive of that letter as it stands.
    Setting(platform::dosfs::FileSystem& fs, char letter, Prepared prepared)
        : prepared_(prepared), fs_(fs), root_(drive().hostRoot(letter)),
          dosRoot_(std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\") {
        drive().markStartedBefore();
        session_ = std::make_unique<kiv::Session>(fs_);
        main_ = std::make_unique<kiv::main::Main>(*session_);
        main_->load();
        main_->Drive1->setDrive(std::string(1, letter) + ":");
        if (prepared_ == Prepared::Saved) {
            kiv::snapshot::WalkTree(fs_, session_->walkSlot(), WinDir, dosRoot_,
                                    kiv::snapshot::WalkMode::Save, "*.*", [] {});
            const auto folders = hostFolders(root_);
            for (int i = 0; i < NewFiles; ++i) {
                added_.push_back(folders[folders.size() * i / NewFiles] / "new-file.txt");
                BenchDrive::touch(added_.back());
            }
            // Once untimed: the first check after a Save also leaves an empty kiv.dat in every
            // folder that held no file, which no later check does again.
            alone();
        }
    }
    ~Setting() {
        for (const auto& path : added_)
            stdfs::remove(path);
        kiv::snapshot::WalkTree(fs_, session_->walkSlot(), WinDir, dosRoot_,
                                kiv::snapshot::WalkMode::Delete, "*.*", [] {});
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    // Before every run: unsaved, the empty kiv.dat files the last check left go again.
    void prepare() {
        if (prepared_ == Prepared::Unsaved)
            for (const auto& folder : hostFolders(root_))
                ::unlink((folder / "kiv.dat").c_str());
    }

    long reference(bool creating = false) { return referenceTraversal(root_, creating); }

    // CheckTree with callbacks that do nothing; answers the longest gap between two yields.
    double alone() {
        kiv::snapshot::WalkSlot slot;
        double last = now(), longest = 0;
        kiv::drivecheck::CheckTree(
            fs_, slot, WinDir, dosRoot_, [](kiv::drivecheck::FolderResult&) { return true; },
            [&] {
                const double t = now();
                longest = std::max(longest, t - last);
                last = t;
                return true;
            });
        return 1000 * std::max(longest, now() - last);
    }

    // Opens the drive-check window with its timer's first tick at once, and turns the event loop
    // until it reads "Done ...". The event dispatcher's word at every turn (far cheaper than a
    // timer) tells how long the loop went without one while the walk ran.
    WindowRun window() {
        WindowRun run;
        run.residentBeforeKb = residentKb();
        kiv::drivecheck::CheckInDrive window(*session_);
        window.showModeless();
        window.Timer1->setInterval(1);
        double lastTurn = 0;
        // A loop with nothing to do sleeps, which is no stall: a timer wakes it every
        // millisecond, so that the gaps left are the ones where it was kept busy.
        QTimer probe;
        probe.start(1);
        const auto connection = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
                const double t = now();
                if (lastTurn > 0 && session_->walkSlot().busy())
                    run.longestGapMs = std::max(run.longestGapMs, 1000 * (t - lastTurn));
                lastTurn = t;
            });
        while (window.lblPath->Caption() != kiv::drivecheck::DoneCaption)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
        run.residentKb = residentKb();
        run.newLines = window.lstNew->ListCount();
        run.deletedLines = window.lstDel->ListCount();
        window.unload();
        return run;
    }

private:
    Prepared prepared_;
    platform::dosfs::FileSystem& fs_;
    stdfs::path root_;
    std::string dosRoot_;
    std::unique_ptr<kiv::Session> session_;
    std::unique_ptr<kiv::main::Main> main_;
    std::vector<stdfs::path> added_;
};

struct Figures {
    double reference = 0, creating = 0, window = 0, alone = 0, windowGapMs = 0, aloneGapMs = 0;
    long residentBeforeKb = 0, residentKb = 0;
    int newLines = 0, deletedLines = 0;
};
std::map<std::pair<Shape, Prepared>, Figures> results;
std::map<Prepared, Figures> wideResults;

void BM_DriveCheck(benchmark::State& state, Shape shape, Prepared prepared) {
    Setting setting(shape, prepared);
    std::vector<double> reference, creating, alone, window;
    Figures& f = results[{shape, prepared}];
    for (auto _ : state) {
        setting.prepare();
        reference.push_back(kiv::bench::timed([&] { setting.reference(); }));
        if (prepared == Prepared::Unsaved) {
            setting.prepare();
            creating.push_back(kiv::bench::timed([&] { setting.reference(true); }));
        }
        setting.prepare();
        alone.push_back(
            kiv::bench::timed([&] { f.aloneGapMs = std::max(f.aloneGapMs, setting.alone()); }));
        setting.prepare();
        WindowRun run;
        window.push_back(kiv::bench::timed([&] { run = setting.window(); }));
        f.windowGapMs = std::max(f.windowGapMs, run.longestGapMs);
        f.residentBeforeKb = f.residentBeforeKb == 0
                                 ? run.residentBeforeKb
                                 : std::min(f.residentBeforeKb, run.residentBeforeKb);
        f.residentKb = std::max(f.residentKb, run.residentKb);
        f.newLines = run.newLines;
        f.deletedLines = run.deletedLines;
        state.SetIterationTime(window.back());
    }
    f.reference = kiv::bench::median(reference);
    f.creating = kiv::bench::median(creating);
    f.alone = kiv::bench::median(alone);
    f.window = kiv::bench::median(window);
    const auto size = drive().size(shape);
    state.counters["folders"] = double(size.folders);
    state.counters["files"] = double(size.files);
    state.counters["ref_ms"] = 1000 * f.reference;
    if (prepared == Prepared::Unsaved) state.counters["ref_create_ms"] = 1000 * f.creating;
    state.counters["alone_ms"] = 1000 * f.alone;
    state.counters["window_ms"] = 1000 * f.window;
    state.counters["window/ref"] = f.window / f.reference;
    state.counters["gap_ms"] = f.windowGapMs;
    state.counters["rss_MB"] = f.residentKb / 1024.0;
    state.counters["new_lines"] = f.newLines;
}

// Wide (g:): two large folders, 100,000 and 18,000 empty files, beside ten of 50: the longest
// stretch of one folder's work, and of one folder's lines in the window.
kiv::bench::TreeSize buildWide() {
    static kiv::bench::TreeSize size;
    if (size.folders > 0) return size;
    const stdfs::path root = drive().hostRoot('g');
    const auto folder = [&](const std::string& name, int files) {
        stdfs::create_directory(root / name);
        for (int f = 0; f < files; ++f)
            BenchDrive::touch(root / name / ("file" + std::to_string(f) + ".dat"));
        ++size.folders;
        size.files += files;
    };
    size.folders = 1;
    folder("big", 100000);
    folder("middle", 18000);
    for (int i = 0; i < 10; ++i)
        folder("small" + std::to_string(i), 50);
    return size;
}

void BM_DriveCheckWide(benchmark::State& state, Prepared prepared) {
    const auto size = buildWide();
    Setting setting(drive().fs(), 'g', prepared);
    std::vector<double> alone, window;
    Figures& f = wideResults[prepared];
    for (auto _ : state) {
        setting.prepare();
        alone.push_back(
            kiv::bench::timed([&] { f.aloneGapMs = std::max(f.aloneGapMs, setting.alone()); }));
        setting.prepare();
        WindowRun run;
        window.push_back(kiv::bench::timed([&] { run = setting.window(); }));
        f.windowGapMs = std::max(f.windowGapMs, run.longestGapMs);
        f.newLines = run.newLines;
        state.SetIterationTime(window.back());
    }
    f.alone = kiv::bench::median(alone);
    f.window = kiv::bench::median(window);
    state.counters["folders"] = double(size.folders);
    state.counters["files"] = double(size.files);
    state.counters["alone_ms"] = 1000 * f.alone;
    state.counters["window_ms"] = 1000 * f.window;
    state.counters["window/alone"] = f.window / f.alone;
    state.counters["gap_ms"] = f.windowGapMs;
    state.counters["yield_gap_ms"] = f.aloneGapMs;
    state.counters["new_lines"] = f.newLines;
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
    const Shape* shape = nullptr;
    for (const Shape& s : kiv::bench::AllShapes)
        if (parts.size() > 1 && parts[1] == kiv::bench::shapeName(s)) shape = &s;
    const Prepared* prepared = nullptr;
    for (const Prepared& p : {Prepared::Saved, Prepared::Unsaved})
        if (parts.size() > 2 && parts[2] == preparedName(p)) prepared = &p;
    if (parts.size() != 3 || shape == nullptr || prepared == nullptr ||
        (what != "window" && what != "alone" && what != "reference")) {
        std::fprintf(stderr, "--once=<window|alone|reference>:<generated|real-tree|deep>:"
                             "<saved|unsaved>\n");
        return 2;
    }
    const Shape chosen = *shape;
    const Prepared setting = *prepared;
    Setting bench(chosen, setting);
    bench.prepare();
    ::sync();
    std::printf("ready %ld\n", static_cast<long>(::getpid()));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    WindowRun run;
    const double seconds = kiv::bench::timed([&] {
        if (what == "window")
            run = bench.window();
        else if (what == "alone")
            bench.alone();
        else
            bench.reference();
    });
    const auto size = drive().size(chosen);
    std::printf("done: %s check of the %s drive %s (%ld folders, %ld files) in %.0f ms\n",
                what.c_str(), kiv::bench::shapeName(chosen), preparedName(setting), size.folders,
                size.files, seconds * 1e3);
    std::fflush(stdout);
    std::getline(std::cin, line);
    return 0;
}

// The result list alone: 5,000 folders of one folder line and 50 file lines, the last line
// selected after each folder, on a list box that is shown: line by line (AddItem), batched
// (AddItems), and as the drive-check window does it (batched, the event loop turned after each
// folder, the list repainted only every 25 ms). The cost of the last folder's lines against the
// first's tells whether appending grows with the list.
enum class Appending { LineByLine, Batched, AsTheWindow };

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
            std::vector<std::string> lines{"d:\\folder" + std::to_string(folder) + "\\"};
            for (int i = 0; i < 50; ++i)
                lines.push_back("\tfile" + std::to_string(i) + ".txt");
            if (how == Appending::LineByLine) {
                for (const auto& line : lines)
                    list->AddItem(line);
            } else {
                list->AddItems(std::move(lines));
            }
            list->setListIndex(list->ListCount() - 1);
            if (how == Appending::AsTheWindow) {
                const bool paint = folderStart - lastPaint >= 0.025;
                if (paint) {
                    list->setUpdatesEnabled(true);
                    lastPaint = folderStart;
                }
                platform::forms::DoEvents();
                if (paint) list->setUpdatesEnabled(false);
            }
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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--once=")) return runOnce(arg.substr(7));
    }
    for (Shape shape : kiv::bench::AllShapes)
        for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
            benchmark::RegisterBenchmark((std::string("BM_DriveCheck/") +
                                          kiv::bench::shapeName(shape) + "/" +
                                          preparedName(prepared))
                                             .c_str(),
                                         [shape, prepared](benchmark::State& state) {
                                             BM_DriveCheck(state, shape, prepared);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->UseManualTime();
    for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
        benchmark::RegisterBenchmark(
            (std::string("BM_DriveCheck/wide/") + preparedName(prepared)).c_str(),
            [prepared](benchmark::State& state) { BM_DriveCheckWide(state, prepared); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (results.empty()) return 0;
    std::printf("\ndrive check, median of 3, each after sync (gaps and RSS: the largest of the 3 "
                "runs; RSS pre: the smallest, before the window opens; ref+create: the reference "
                "also creating each missing kiv.dat):\n"
                "%-18s %7s %10s %7s %7s %10s %10s %9s %9s %8s %8s %8s %8s\n",
                "shape/setting", "ref", "ref+create", "alone", "window", "alone/ref", "window/ref",
                "turn gap", "yield gap", "RSS pre", "RSS MB", "new", "deleted");
    for (const auto& [key, f] : results) {
        const std::string name =
            std::string(kiv::bench::shapeName(key.first)) + "/" + preparedName(key.second);
        char creating[16] = "-";
        if (f.creating > 0) std::snprintf(creating, sizeof creating, "%.0fms", 1000 * f.creating);
        std::printf("%-18s %5.0fms %10s %5.0fms %5.0fms %10.2f %10.2f %6.1fms %7.1fms %8.1f %8.1f "
                    "%8d %8d\n",
                    name.c_str(), 1000 * f.reference, creating, 1000 * f.alone, 1000 * f.window,
                    f.alone / f.reference, f.window / f.reference, f.windowGapMs, f.aloneGapMs,
                    f.residentBeforeKb / 1024.0, f.residentKb / 1024.0, f.newLines, f.deletedLines);
    }
    return 0;
}
