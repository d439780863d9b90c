// Whole-drive walks and one-folder checks on a generated drive, against a reference traversal
// that does only the work no walk can avoid: list each folder, read each subfolder's attributes,
// write one file per folder. The walk / reference ratio is printed at the end of the run.

#include "bench/bench_drive.h"
#include "kiv/snapshot/record_file.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/dosfs/filesystem.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
namespace dosfs = platform::dosfs;
using namespace kiv::snapshot;

using kiv::bench::FilesPerFolder;
constexpr const char* WinDir = "c:\\windows\\";

// Drive d: holds the walked tree, drive e: the folders of the one-folder checks.
kiv::bench::BenchDrive& drive() {
    static kiv::bench::BenchDrive d("e");
    return d;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The unavoidable work of a Save walk, and nothing else: no untouchable test, no index, no
// old-snapshot handling, no record encoding (a fixed body of the right size is written).
int referenceTraversal(dosfs::FileSystem& fs) {
    const std::string body(FilesPerFolder * SnapshotRecordLength, 'x');
    std::vector<std::string> pending{"D:\\"};
    int folders = 0;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        ++folders;
        const auto entries = fs.listFolder(
            folder, "*.*", dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if ((it->attributes & dosfs::attr::Directory) == 0 || it->name == "." ||
                it->name == "..")
                continue;
            const std::string child = folder + it->name + "\\";
            if (fs.attributes(child) == dosfs::attr::Directory) pending.push_back(child);
        }
        fs.replaceFile(folder + "kiv.dat", body, dosfs::attr::Hidden | dosfs::attr::System);
    }
    return folders;
}

void saveWalk(dosfs::FileSystem& fs) {
    WalkSlot walks;
    WalkTree(fs, walks, WinDir, "D:\\", WalkMode::Save, "*.*", [] {});
}

void deleteWalk(dosfs::FileSystem& fs) {
    WalkSlot walks;
    WalkTree(fs, walks, WinDir, "D:\\", WalkMode::Delete, "*.*", [] {});
}

// The best time of each whole-drive operation over all iterations: on a shared machine the
// fastest run is the one least disturbed by others, and the ratios are taken between those.
struct WholeDrive {
    double reference = 1e9, save = 1e9, remove = 1e9;
} best;

// Times work from a clean start: the host's writeback of files written before would otherwise
// slow whichever operation happens to run next.
double timed(const std::function<void()>& work) {
    ::sync();
    const double start = now();
    work();
    return now() - start;
}

// Each iteration runs the reference traversal, a Save walk and a Delete walk on the same drive,
// each one replacing or removing the snapshots the one before left. The reported time is the
// Save walk's; the counters give the best times of all three and the ratios.
void BM_WholeDrive(benchmark::State& state) {
    auto& fs = drive().tree();
    saveWalk(fs); // every folder holds a snapshot, as in a repeated Save walk
    for (auto _ : state) {
        best.reference = std::min(best.reference, timed([&] { referenceTraversal(fs); }));
        const double save = timed([&] { saveWalk(fs); });
        best.save = std::min(best.save, save);
        best.remove = std::min(best.remove, timed([&] { deleteWalk(fs); }));
        saveWalk(fs);
        state.SetIterationTime(save);
    }
    state.counters["best_ref_ms"] = 1000 * best.reference;
    state.counters["best_save_ms"] = 1000 * best.save;
    state.counters["best_delete_ms"] = 1000 * best.remove;
    state.counters["save/ref"] = best.save / best.reference;
    state.counters["delete/ref"] = best.remove / best.reference;
}

// A folder of n files on drive e:, saved with 1% of its names replaced by others, so that the
// check finds new and deleted files as well as matches.
struct CheckFolder {
    std::string path;
    std::vector<std::string> listed;
};

CheckFolder makeCheckFolder(int n) {
    auto& fs = drive().fs();
    const std::string name = "check" + std::to_string(n);
    const stdfs::path host = drive().hostRoot('e') / name;
    stdfs::create_directories(host);
    CheckFolder folder{"E:\\" + name + "\\", {}};
    std::vector<std::string> saved;
    for (int i = 0; i < n; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "Document %06d.TXT", i);
        kiv::bench::BenchDrive::touch(host / file);
        folder.listed.push_back(file);
        saved.push_back(i % 100 == 0 ? "gone " + std::to_string(i) : std::string(file));
    }
    saveFolder(fs, WinDir, folder.path, saved);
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

BENCHMARK(BM_WholeDrive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_CheckFolder)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (best.reference < 1e9)
        std::printf("best of each: save walk / reference traversal %.2f, delete walk / reference "
                    "%.2f\n",
                    best.save / best.reference, best.remove / best.reference);
    return 0;
}
