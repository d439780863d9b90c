// Whole-drive Save and Delete walks against the minimal traversal of bench_drive.h, in the same
// run on each of the three drive shapes, each run after `sync`, medians of three; and one-folder
// checks. The ratios to the minimal traversal are printed at the end of the run.

#include "bench/bench_drive.h"
#include "bench/bench_measure.h"
#include "bench/bench_walk.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/dosfs/filesystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
namespace dosfs = platform::dosfs;
using namespace kiv::snapshot;
using kiv::bench::Shape;

constexpr const char* WinDir = "c:\\windows\\";

kiv::bench::BenchDrive& drive() {
    static kiv::bench::BenchDrive d;
    return d;
}

void walk(Shape shape, WalkMode mode) {
    WalkSlot walks;
    kiv::bench::walkTree(drive().tree(shape), walks, WinDir, kiv::bench::BenchDrive::dosRoot(shape),
                         mode);
}

struct Figures {
    double minimal = 0, save = 0, remove = 0;
};
std::map<Shape, Figures> results;

// Each iteration runs the minimal traversal, a Save walk and a Delete walk on the same drive,
// each one replacing or removing the snapshots the one before left. The reported time is the
// Save walk's.
void BM_WholeDrive(benchmark::State& state, Shape shape) {
    walk(shape, WalkMode::Save); // every folder holds a snapshot, as in a repeated Save walk
    const auto root = drive().hostRoot(shape);
    std::vector<double> minimal, save, remove;
    for (auto _ : state) {
        minimal.push_back(kiv::bench::timed([&] { kiv::bench::minimalSave(root); }));
        save.push_back(kiv::bench::timed([&] { walk(shape, WalkMode::Save); }));
        remove.push_back(kiv::bench::timed([&] { walk(shape, WalkMode::Delete); }));
        walk(shape, WalkMode::Save);
        state.SetIterationTime(save.back());
    }
    Figures& f = results[shape];
    f = {kiv::bench::median(minimal), kiv::bench::median(save), kiv::bench::median(remove)};
    state.counters["minimal_ms"] = 1000 * f.minimal;
    state.counters["save_ms"] = 1000 * f.save;
    state.counters["delete_ms"] = 1000 * f.remove;
    state.counters["save/minimal"] = f.save / f.minimal;
    state.counters["delete/minimal"] = f.remove / f.minimal;
}

// A folder of n files on drive g:, saved with 1% of its names replaced by others, so that the
// check finds new and deleted files as well as matches.
struct CheckFolder {
    std::string path;
    std::vector<std::string> listed;
};

CheckFolder makeCheckFolder(int n) {
    auto& fs = drive().fs();
    const std::string name = "check" + std::to_string(n);
    const stdfs::path host = drive().hostRoot('g') / name;
    stdfs::create_directories(host);
    CheckFolder folder{"G:\\" + name + "\\", {}};
    std::vector<std::string> saved;
    for (int i = 0; i < n; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "Document %06d.TXT", i);
        kiv::bench::BenchDrive::touch(host / file);
        folder.listed.push_back(file);
        saved.push_back(i % 100 == 0 ? "gone " + std::to_string(i) : std::string(file));
    }
    // Without its snapshot the check would find every name new: say so beside the figures.
    if (saveFolder(fs, WinDir, folder.path, saved) != SaveOutcome::Saved)
        std::fprintf(stderr, "the snapshot of %s could not be saved\n", folder.path.c_str());
    return folder;
}

void BM_CheckFolder(benchmark::State& state) {
    const int n = int(state.range(0));
    static std::map<int, CheckFolder> folders;
    if (!folders.count(n)) folders.emplace(n, makeCheckFolder(n));
    const CheckFolder& folder = folders.at(n);
    std::size_t found = 0;
    for (auto _ : state) {
        const CheckResult result = checkFolder(drive().fs(), WinDir, folder.path, folder.listed);
        found = result.newFiles.size() + result.deletedFiles.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["new+deleted"] = double(found);
    state.SetComplexityN(n);
}

BENCHMARK(BM_CheckFolder)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A Save walk of 421 folders on g: (one file each) with an untouchable-folders file of n entries
// (n = 80,000 is 10 MB) that names none of them, written just before each walk, so that its
// times are as fresh as they can be when the walk first looks at it.
void BM_SaveWithUntouchableList(benchmark::State& state) {
    const int n = int(state.range(0));
    const stdfs::path root = drive().hostRoot('g') / "untouchable";
    if (!stdfs::exists(root))
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b) {
                // Appended rather than added: GCC's -Wrestrict misreads "a" + std::string.
                std::string first = "a", second = "b";
                first += std::to_string(a);
                second += std::to_string(b);
                const stdfs::path folder = root / first / second;
                stdfs::create_directories(folder);
                kiv::bench::BenchDrive::touch(folder / "f.txt");
            }
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        entries.push_back("c:\\long\\folder-number-" + std::to_string(i) + "\\");
    const std::string bytes = encodeList(entries, 128);
    const stdfs::path list = drive().hostRoot('c') / "windows" / "kiv-untouchable.dat";
    for (auto _ : state) {
        state.PauseTiming();
        if (!drive().fs().replaceFile("c:\\windows\\kiv-untouchable.dat", bytes, 0))
            std::fprintf(stderr, "the untouchable-folders file could not be written\n");
        state.ResumeTiming();
        WalkSlot walks;
        kiv::bench::walkTree(drive().fs(), walks, WinDir, "G:\\untouchable\\", WalkMode::Save,
                             /*writeIndex=*/false);
    }
    std::error_code ec;
    stdfs::remove(list, ec);
    state.counters["list_bytes"] = double(bytes.size());
}

BENCHMARK(BM_SaveWithUntouchableList)->Arg(0)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    for (Shape shape : kiv::bench::AllShapes)
        benchmark::RegisterBenchmark(
            (std::string("BM_WholeDrive/") + kiv::bench::shapeName(shape)).c_str(),
            [shape](benchmark::State& state) { BM_WholeDrive(state, shape); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!results.empty())
        std::printf("\nwhole-drive walks, median of 3, each after sync:\n"
                    "%-10s %8s %8s %8s %13s %15s\n",
                    "shape", "minimal", "save", "delete", "save/minimal", "delete/minimal");
    for (const auto& [shape, f] : results)
        std::printf("%-10s %6.0fms %6.0fms %6.0fms %13.2f %15.2f\n", kiv::bench::shapeName(shape),
                    f.minimal * 1e3, f.save * 1e3, f.remove * 1e3, f.save / f.minimal,
                    f.remove / f.minimal);
    kiv::bench::Summary summary;
    for (const auto& [shape, f] : results) {
        summary.ratio(std::string("save walk / minimal, ") + kiv::bench::shapeName(shape), f.save,
                      f.minimal, 0.8);
        summary.ratio(std::string("delete walk / minimal save, ") + kiv::bench::shapeName(shape),
                      f.remove, f.minimal, NAN);
    }
    summary.print("snapshot walks");
    return 0;
}
