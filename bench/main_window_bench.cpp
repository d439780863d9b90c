// The whole-drive save through the main window (its button, the hourglass and a DoEvents per
// folder) against the same walk called directly with a yield that does nothing. The ratio
// window / direct is printed at the end of the run.

#include "bench/bench_drive.h"
#include "kiv/main/main_window.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

using kiv::bench::BenchDrive;

BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times work from a clean start: the host's writeback of the files the run before wrote would
// otherwise slow whichever of the two happens to come next.
double timed(const std::function<void()>& work) {
    ::sync();
    const double start = now();
    work();
    return now() - start;
}

// The best of each over the iterations, taken in turns on the same drive.
double bestDirect = 1e9;
double bestWindow = 1e9;

void BM_WholeDriveSave(benchmark::State& state) {
    auto& fs = drive().tree();
    drive().markStartedBefore();
    kiv::main::Main window(fs);
    window.load();
    window.showModeless();
    window.Drive1->setDrive("d:");
    const auto direct = [&] {
        kiv::snapshot::WalkTree(fs, window.walkSlot(), "c:\\windows\\", "D:\\",
                                kiv::snapshot::WalkMode::Save, "*.*", [] {});
    };
    const auto throughWindow = [&] {
        QTest::mouseClick(window.Image3, Qt::LeftButton, {}, window.Image3->rect().center());
    };
    direct(); // every folder holds a snapshot, as in a repeated save
    for (auto _ : state) {
        bestDirect = std::min(bestDirect, timed(direct));
        const double seconds = timed(throughWindow);
        bestWindow = std::min(bestWindow, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_direct_ms"] = 1000 * bestDirect;
    state.counters["best_window_ms"] = 1000 * bestWindow;
    state.counters["window/direct"] = bestWindow / bestDirect;
}

BENCHMARK(BM_WholeDriveSave)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestDirect < 1e9 && bestWindow < 1e9)
        std::printf("whole-drive save, best of each: window %.0f ms, walk alone %.0f ms, "
                    "window / walk alone = %.2f\n",
                    bestWindow * 1e3, bestDirect * 1e3, bestWindow / bestDirect);
    return 0;
}
