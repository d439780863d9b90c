// The whole-drive save through the main window (its button, the hourglass and a DoEvents per
// folder) and the same walk called alone, against the minimal sequential save of bench_drive.h
// (openat from the parent, getdents64, the new kiv.dat written and renamed over the old), in the
// same run on every drive shape of bench_drive.h, with the folders read on one thread and on as
// many as the machine has cores (setReadThreads). Saved: every folder already holds a snapshot
// (the walk replaces them); unsaved: none does (a Delete walk, untimed, before every run). The
// measures of a setting run in rounds, each round starting one measure further on, every run after
// `sync`; the figures are the medians. Also: the longest gap between two turns of the window's
// event loop while the save runs (a probe timer keeps the loop busy). The one-folder check has
// its own program (one_folder_bench).
//
// `main_window_bench --once=<window|alone|minimal>:<shape>` makes the drive, saves it once (so
// that every folder holds a snapshot), prints "ready <pid>" and waits for a line on its standard
// input before it runs that one save, prints "done ..." and waits for another line before it
// cleans up and ends: a tracer attached in between (strace -c -f -p <pid>) counts the system calls
// of exactly one save. `scripts/bench --strace` does that.

#include "bench/bench_drive.h"
#include "bench/bench_measure.h"
#include "bench/bench_walk.h"
#include "bench/bench_window.h"
#include "kiv/gui/main/main_window.h"
#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kiv::bench::BenchDrive;
using kiv::bench::Measure;
using kiv::bench::Shape;
constexpr const char* WinDir = "c:\\windows\\";
constexpr int Rounds = 5;
constexpr int UnsavedRounds = 3;

BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

enum class Prepared { Saved, Unsaved };
const char* preparedName(Prepared prepared) {
    return prepared == Prepared::Saved ? "saved" : "unsaved";
}

// The main window on a shape's drive, shown.
class Setting {
public:
    explicit Setting(Shape shape) : shape_(shape), fs_(drive().tree(shape)) {
        drive().markStartedBefore();
        session_ = std::make_unique<kiv::Session>(fs_);
        window_ = std::make_unique<kiv::main::Main>(*session_);
        window_->load();
        window_->showModeless();
        window_->Drive1->setDrive(std::string(1, kiv::bench::shapeLetter(shape)) + ":");
    }

    kiv::main::Main& window() { return *window_; }
    platform::dosfs::FileSystem& fs() { return fs_; }

    // Without a yield: no pause between two folders waits for the snapshots written so far.
    void alone(kiv::snapshot::WalkMode mode = kiv::snapshot::WalkMode::Save) {
        kiv::bench::walkTree(fs_, session_->walkSlot(), WinDir, BenchDrive::dosRoot(shape_), mode);
    }
    // The button clicked, the event loop turned until the walk is over; answers the longest gap
    // between two turns meanwhile, in milliseconds.
    double throughWindow() {
        kiv::bench::TurnGaps gaps(session_->walkSlot());
        QTest::mouseClick(window_->Image3, Qt::LeftButton, {}, window_->Image3->rect().center());
        gaps.waitForWalk();
        return gaps.longestMs();
    }
    void minimal() { kiv::bench::minimalSave(drive().hostRoot(shape_)); }

private:
    Shape shape_;
    platform::dosfs::FileSystem& fs_;
    std::unique_ptr<kiv::Session> session_;
    std::unique_ptr<kiv::main::Main> window_;
};

constexpr const char* Minimal = "minimal";
constexpr const char* AloneOne = "alone 1 thread";
constexpr const char* AlonePool = "alone pool";
constexpr const char* WindowOne = "window 1 thread";
constexpr const char* WindowPool = "window pool";

struct Figures {
    std::map<std::string, double> medians; // seconds
    double gapMs = 0;
};
std::map<std::pair<Shape, Prepared>, Figures> results;

double of(const std::map<std::string, double>& medians, const char* name) {
    const auto it = medians.find(name);
    return it == medians.end() ? 0 : it->second;
}

void BM_WholeDriveSave(benchmark::State& state, Shape shape, Prepared prepared) {
    Setting setting(shape);
    setting.alone(); // every folder holds a snapshot, as in a repeated save
    Figures& f = results[{shape, prepared}];
    auto threads = [&](unsigned n) {
        return [&, n] {
            if (prepared == Prepared::Unsaved) setting.alone(kiv::snapshot::WalkMode::Delete);
            kiv::snapshot::setReadThreads(n);
        };
    };
    auto window = [&] { f.gapMs = std::max(f.gapMs, setting.throughWindow()); };
    std::vector<Measure> measures{
        {Minimal, [&] { setting.minimal(); }, threads(0)},
        {AlonePool, [&] { setting.alone(); }, threads(0)},
        {WindowPool, window, threads(0)},
    };
    // Unsaved (each run after a Delete walk) serves the window's gaps; the thread counts are
    // measured saved.
    if (prepared == Prepared::Saved) {
        measures.push_back({AloneOne, [&] { setting.alone(); }, threads(1)});
        measures.push_back({WindowOne, window, threads(1)});
    }
    for (auto _ : state) {
        const auto times = kiv::bench::rotatedRounds(
            measures, prepared == Prepared::Saved ? Rounds : UnsavedRounds);
        for (std::size_t m = 0; m < measures.size(); ++m)
            f.medians[measures[m].name] = kiv::bench::median(times[m]);
        state.SetIterationTime(f.medians[WindowPool]);
    }
    kiv::snapshot::setReadThreads(0);
    const auto size = drive().size(shape);
    state.counters["folders"] = double(size.folders);
    state.counters["files"] = double(size.files);
    for (const auto& [name, seconds] : f.medians)
        state.counters[name + "_ms"] = 1000 * seconds;
    state.counters["gap_ms"] = f.gapMs;
}

// --once=<what>:<shape>: one save under an outside tracer (see the top of the file).
int runOnce(const std::string& spec) {
    const auto colon = spec.find(':');
    const std::string what = spec.substr(0, colon);
    const std::string name = colon == std::string::npos ? "generated" : spec.substr(colon + 1);
    const Shape* shape = kiv::bench::shapeNamed(name);
    if (shape == nullptr || (what != "window" && what != "alone" && what != "minimal")) {
        std::fprintf(stderr, "--once=<window|alone|minimal>:<shape>\n");
        return 2;
    }
    Setting setting(*shape);
    setting.alone();
    const auto size = drive().size(*shape);
    char described[160];
    std::snprintf(described, sizeof described, "%s save of the %s drive (%ld folders, %ld files)",
                  what.c_str(), name.c_str(), size.folders, size.files);
    return kiv::bench::tracedOnce(
        [&] {
            if (what == "window")
                setting.throughWindow();
            else if (what == "alone")
                setting.alone();
            else
                setting.minimal();
        },
        described);
}

std::string settingName(Shape shape, Prepared prepared) {
    return std::string(kiv::bench::shapeName(shape)) + "/" + preparedName(prepared);
}

void printTables() {
    if (!results.empty())
        std::printf("\nwhole-drive save: medians of %d rotated rounds, each run after sync; 1 "
                    "thread and the pool (%u threads):\n"
                    "%-20s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %9s\n",
                    Rounds, kiv::snapshot::readThreads(), "shape/setting", "minimal", "alone 1",
                    "pool", "win 1", "win pool", "1/min", "pool/min", "win1/min", "winp/min",
                    "win/alone", "turn gap");
    for (const auto& [key, f] : results) {
        const auto& m = f.medians;
        const double minimal = of(m, Minimal);
        auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : NAN; };
        std::printf("%-20s %6.0fms %6.0fms %6.0fms %6.0fms %6.0fms %8.2f %8.2f %8.2f %8.2f %8.2f "
                    "%7.1fms\n",
                    settingName(key.first, key.second).c_str(), 1e3 * minimal,
                    1e3 * of(m, AloneOne), 1e3 * of(m, AlonePool), 1e3 * of(m, WindowOne),
                    1e3 * of(m, WindowPool), ratio(of(m, AloneOne), minimal),
                    ratio(of(m, AlonePool), minimal), ratio(of(m, WindowOne), minimal),
                    ratio(of(m, WindowPool), minimal), ratio(of(m, WindowPool), of(m, AlonePool)),
                    f.gapMs);
    }
}

void printSummary() {
    kiv::bench::Summary summary;
    for (const auto& [key, f] : results) {
        const std::string name = settingName(key.first, key.second);
        const auto& m = f.medians;
        const bool wholeDrive =
            std::find(std::begin(kiv::bench::AllShapes), std::end(kiv::bench::AllShapes),
                      key.first) != std::end(kiv::bench::AllShapes);
        if (wholeDrive && key.second == Prepared::Saved) {
            summary.ratio("save window 1 thread / minimal, " + name, of(m, WindowOne),
                          of(m, Minimal), 0.8);
            summary.ratio("save window pool / minimal, " + name, of(m, WindowPool), of(m, Minimal),
                          0.8);
            summary.ratio("save alone 1 thread / minimal, " + name, of(m, AloneOne), of(m, Minimal),
                          0.8);
            summary.ratio("save alone pool / minimal, " + name, of(m, AlonePool), of(m, Minimal),
                          0.8);
        }
        summary.bound("save window longest turn gap, " + name, f.gapMs, "ms", 30);
        summary.ratio("save window / alone (pool), " + name, of(m, WindowPool), of(m, AlonePool),
                      1.1);
    }
    summary.print("main window");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    kiv::snapshot::setReadThreads(0);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--once=")) return runOnce(arg.substr(7));
    }
    for (Shape shape :
         {Shape::Generated, Shape::RealTree, Shape::Deep, Shape::Folder100k, Shape::Folder18k})
        for (Prepared prepared : {Prepared::Saved, Prepared::Unsaved})
            benchmark::RegisterBenchmark(
                ("BM_WholeDriveSave/" + settingName(shape, prepared)).c_str(),
                [shape, prepared](benchmark::State& state) {
                    BM_WholeDriveSave(state, shape, prepared);
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTables();
    printSummary();
    return 0;
}
