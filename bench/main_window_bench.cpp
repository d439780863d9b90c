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

#include <chrono>
#include <cstdio>
#include <fstream>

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

double directSeconds = 0;
double windowSeconds = 0;

void BM_SaveWalkDirect(benchmark::State& state) {
    auto& fs = drive().tree();
    const double start = now();
    for (auto _ : state)
        kiv::snapshot::WalkTree(fs, "c:\\windows\\", "D:\\", kiv::snapshot::WalkMode::Save, "*.*",
                                [] {});
    directSeconds = (now() - start) / double(state.iterations());
}

void BM_SaveWalkThroughWindow(benchmark::State& state) {
    auto& fs = drive().tree();
    // A machine that has run before: c:\kiv.dat holds a name, so the window does no first run.
    {
        std::ofstream marker(drive().hostRoot('c') / "kiv.dat", std::ios::binary);
        std::string record(100, '\0');
        record[0] = 8; // a text of one character
        record[2] = 1;
        record[4] = 'x';
        marker.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    kiv::main::Main window(fs);
    window.load();
    window.showModeless();
    window.Drive1->setDrive("d:");
    const double start = now();
    for (auto _ : state)
        QTest::mouseClick(window.Image3, Qt::LeftButton, {}, window.Image3->rect().center());
    windowSeconds = (now() - start) / double(state.iterations());
}

BENCHMARK(BM_SaveWalkDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveWalkThroughWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (directSeconds > 0 && windowSeconds > 0)
        std::printf("whole-drive save: window %.1f ms, direct %.1f ms, window / direct = %.2f\n",
                    windowSeconds * 1e3, directSeconds * 1e3, windowSeconds / directSeconds);
    return 0;
}
