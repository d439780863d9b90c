// The whole-drive save through the main window (its button, the hourglass and a DoEvents per
// folder) and the same walk called alone, against the minimal traversal of bench_drive.h, in the
// same run on each of the three drive shapes. Every run starts after `sync`; the figures are the
// medians of three runs, and the ratios to the minimal traversal are printed at the end.
//
// `main_window_bench --once=<window|alone|minimal>:<generated|real-tree|deep>` makes the drive,
// saves it once (so that every folder holds a snapshot), prints "ready <pid>" and waits for a line
// on its standard input before it runs that one save, prints "done ..." and waits for another
// line before it cleans up and ends: a tracer attached in between (strace -c -f -p <pid>) counts
// the system calls of exactly one save. `scripts/bench --strace` does that.

#include "bench/bench_drive.h"
#include "kiv/main/main_window.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kiv::bench::BenchDrive;
using kiv::bench::Shape;

BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

// The main window on a shape's drive, every folder already saved once.
class Setting {
public:
    explicit Setting(Shape shape) : shape_(shape), fs_(drive().tree(shape)) {
        drive().markStartedBefore();
        session_ = std::make_unique<kiv::Session>(fs_);
        window_ = std::make_unique<kiv::main::Main>(*session_);
        window_->load();
        window_->showModeless();
        window_->Drive1->setDrive(std::string(1, kiv::bench::shapeLetter(shape)) + ":");
        alone();
    }

    void alone() {
        kiv::snapshot::WalkTree(fs_, session_->walkSlot(), "c:\\windows\\",
                                BenchDrive::dosRoot(shape_), kiv::snapshot::WalkMode::Save, "*.*",
                                [] {});
    }
    void throughWindow() {
        QTest::mouseClick(window_->Image3, Qt::LeftButton, {}, window_->Image3->rect().center());
    }
    void minimal() { kiv::bench::minimalSave(drive().hostRoot(shape_)); }

private:
    Shape shape_;
    platform::dosfs::FileSystem& fs_;
    std::unique_ptr<kiv::Session> session_;
    std::unique_ptr<kiv::main::Main> window_;
};

struct Figures {
    double minimal = 0, alone = 0, window = 0;
};
std::map<Shape, Figures> results;

void BM_WholeDriveSave(benchmark::State& state, Shape shape) {
    Setting setting(shape);
    std::vector<double> minimal, alone, window;
    for (auto _ : state) {
        minimal.push_back(kiv::bench::timed([&] { setting.minimal(); }));
        alone.push_back(kiv::bench::timed([&] { setting.alone(); }));
        window.push_back(kiv::bench::timed([&] { setting.throughWindow(); }));
        state.SetIterationTime(window.back());
    }
    Figures& f = results[shape];
    f = {kiv::bench::median(minimal), kiv::bench::median(alone), kiv::bench::median(window)};
    const auto size = drive().size(shape);
    state.counters["folders"] = double(size.folders);
    state.counters["files"] = double(size.files);
    state.counters["minimal_ms"] = 1000 * f.minimal;
    state.counters["alone_ms"] = 1000 * f.alone;
    state.counters["window_ms"] = 1000 * f.window;
    state.counters["alone/minimal"] = f.alone / f.minimal;
    state.counters["window/minimal"] = f.window / f.minimal;
}

// --once=<what>:<shape>: one save under an outside tracer (see the top of the file).
int runOnce(const std::string& spec) {
    const auto colon = spec.find(':');
    const std::string what = spec.substr(0, colon);
    const std::string name = colon == std::string::npos ? "generated" : spec.substr(colon + 1);
    const Shape* shape = nullptr;
    for (const Shape& s : kiv::bench::AllShapes)
        if (name == kiv::bench::shapeName(s)) shape = &s;
    if (shape == nullptr || (what != "window" && what != "alone" && what != "minimal")) {
        std::fprintf(stderr, "--once=<window|alone|minimal>:<generated|real-tree|deep>\n");
        return 2;
    }
    Setting setting(*shape);
    ::sync();
    std::printf("ready %ld\n", static_cast<long>(::getpid()));
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const double seconds = kiv::bench::timed([&] {
        if (what == "window")
            setting.throughWindow();
        else if (what == "alone")
            setting.alone();
        else
            setting.minimal();
    });
    const auto size = drive().size(*shape);
    std::printf("done: %s save of the %s drive (%ld folders, %ld files) in %.0f ms\n", what.c_str(),
                name.c_str(), size.folders, size.files, seconds * 1e3);
    std::fflush(stdout);
    std::getline(std::cin, line);
    return 0;
}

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
        benchmark::RegisterBenchmark(
            (std::string("BM_WholeDriveSave/") + kiv::bench::shapeName(shape)).c_str(),
            [shape](benchmark::State& state) { BM_WholeDriveSave(state, shape); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!results.empty())
        std::printf("\nwhole-drive save, median of 3, each after sync:\n"
                    "%-10s %8s %8s %8s %14s %15s\n",
                    "shape", "minimal", "alone", "window", "alone/minimal", "window/minimal");
    for (const auto& [shape, f] : results)
        std::printf("%-10s %6.0fms %6.0fms %6.0fms %14.2f %15.2f\n", kiv::bench::shapeName(shape),
                    f.minimal * 1e3, f.alone * 1e3, f.window * 1e3, f.alone / f.minimal,
                    f.window / f.minimal);
    return 0;
}
