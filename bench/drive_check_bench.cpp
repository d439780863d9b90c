// The drive check through its window (opened, walked, "Done ...") against a reference traversal
// in plain POSIX calls that does only what no drive check can avoid: read each folder's entries,
// each subfolder's attribute store and each folder's kiv.dat whole. Two shapes of drive: the
// generated one (5,000 folders of 50 files) and a mirror of /usr's folder and file names as empty
// files. Each is checked after a Save walk with 50 new files spread over it, and with no
// snapshots at all (every file new). The walk alone (CheckTree with a yield that does nothing),
// the longest gap between two turns of the event loop during the window's walk, and the
// process's resident memory with the window's lists full are reported too. Last, the result
// list alone: 255,000 lines appended folder by folder, the last one selected after each.

#include "bench/bench_drive.h"
#include "kiv/drivecheck/check_in_drive.h"
#include "kiv/drivecheck/check_tree.h"
#include "kiv/main/main_window.h"
#include "kiv/snapshot/tree_walk.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using kiv::bench::BenchDrive;
using kiv::bench::now;
constexpr const char* WinDir = "c:\\windows\\";
constexpr int NewFiles = 50;

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Drive d: the generated tree; drive e: the names of /usr (or KIV_BENCH_MIRROR).
BenchDrive& drive() {
    static BenchDrive d;
    static bool made = false;
    if (!made) {
        made = true;
        d.tree(kiv::bench::Shape::Generated);
        d.tree(kiv::bench::Shape::RealTree);
        d.markStartedBefore();
    }
    return d;
}

// The unavoidable work, in plain POSIX calls: no name comparison, no untouchable test, no
// snapshot decoding, no result lists.
long referenceTraversal(const stdfs::path& hostRoot) {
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

void removeSnapshots(const stdfs::path& root) {
    for (const auto& folder : hostFolders(root))
        ::unlink((folder / "kiv.dat").c_str());
}

struct WindowRun {
    double seconds = 0;
    double longestGapMs = 0;
    long residentKb = 0;
    int newLines = 0;
    int deletedLines = 0;
};

// Opens the drive-check window on main's drive with its timer's first tick at once, and turns
// the event loop until it reads "Done ...". A timer without interval records how long the loop
// went without a turn while the walk ran.
WindowRun checkThroughWindow(kiv::main::Main& main) {
    WindowRun run;
    const double start = now();
    kiv::drivecheck::CheckInDrive window(main);
    window.showModeless();
    window.Timer1->setInterval(1);
    double lastTurn = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const double t = now();
        if (lastTurn > 0 && main.walkSlot().busy())
            run.longestGapMs = std::max(run.longestGapMs, 1000 * (t - lastTurn));
        lastTurn = t;
    });
    turns.start(0);
    while (window.lblPath->Caption() != kiv::drivecheck::DoneCaption)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = now() - start;
    run.residentKb = residentKb();
    run.newLines = window.lstNew->ListCount();
    run.deletedLines = window.lstDel->ListCount();
    window.unload();
    return run;
}

double checkAlone(platform::dosfs::FileSystem& fs, const std::string& root) {
    kiv::snapshot::WalkSlot slot;
    const double start = now();
    kiv::drivecheck::CheckTree(
        fs, slot, WinDir, root, [](kiv::drivecheck::FolderResult&) { return true; },
        [] { return true; });
    return now() - start;
}

struct Figures {
    double reference = 1e9, window = 1e9, alone = 1e9, longestGapMs = 0;
    long residentKb = 0;
    int newLines = 0, deletedLines = 0;
};
std::map<std::string, Figures> figures;

// Which snapshots the drive holds before each check.
enum class Prepared { SavedWithNewFiles, NoSnapshots };

void BM_DriveCheck(benchmark::State& state, char letter, Prepared prepared) {
    BenchDrive& bench = drive();
    auto& fs = bench.fs();
    const stdfs::path root = bench.hostRoot(letter);
    const std::string dosRoot = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\";
    kiv::main::Main main(fs);
    main.load();
    main.Drive1->setDrive(std::string(1, letter) + ":");

    const auto folders = hostFolders(root);
    std::vector<stdfs::path> added;
    if (prepared == Prepared::SavedWithNewFiles) {
        kiv::snapshot::WalkTree(fs, main.walkSlot(), WinDir, dosRoot, kiv::snapshot::WalkMode::Save,
                                "*.*", [] {});
        for (int i = 0; i < NewFiles; ++i) {
            added.push_back(folders[folders.size() * i / NewFiles] / "new-file.txt");
            BenchDrive::touch(added.back());
        }
    }
    const auto prepare = [&] {
        if (prepared == Prepared::NoSnapshots) removeSnapshots(root);
        ::sync();
    };

    Figures& f =
        figures[std::string(1, letter) +
                (prepared == Prepared::NoSnapshots ? " no snapshots" : " saved, 50 new files")];
    for (auto _ : state) {
        prepare();
        double start = now();
        referenceTraversal(root);
        f.reference = std::min(f.reference, now() - start);

        prepare();
        f.alone = std::min(f.alone, checkAlone(fs, dosRoot));

        prepare();
        const WindowRun run = checkThroughWindow(main);
        f.window = std::min(f.window, run.seconds);
        f.longestGapMs = std::max(f.longestGapMs, run.longestGapMs);
        f.residentKb = std::max(f.residentKb, run.residentKb);
        f.newLines = run.newLines;
        f.deletedLines = run.deletedLines;
        state.SetIterationTime(run.seconds);
    }
    state.counters["ref_ms"] = 1000 * f.reference;
    state.counters["window_ms"] = 1000 * f.window;
    state.counters["alone_ms"] = 1000 * f.alone;
    state.counters["window/ref"] = f.window / f.reference;
    state.counters["gap_ms"] = f.longestGapMs;
    state.counters["rss_MB"] = f.residentKb / 1024.0;
    state.counters["new_lines"] = f.newLines;

    for (const auto& path : added)
        stdfs::remove(path);
    kiv::snapshot::WalkTree(fs, main.walkSlot(), WinDir, dosRoot, kiv::snapshot::WalkMode::Delete,
                            "*.*", [] {});
}

BENCHMARK_CAPTURE(BM_DriveCheck, generated_saved, 'd', Prepared::SavedWithNewFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);
BENCHMARK_CAPTURE(BM_DriveCheck, generated_no_snapshots, 'd', Prepared::NoSnapshots)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);
BENCHMARK_CAPTURE(BM_DriveCheck, usr_saved, 'e', Prepared::SavedWithNewFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);
BENCHMARK_CAPTURE(BM_DriveCheck, usr_no_snapshots, 'e', Prepared::NoSnapshots)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

// The result list alone: 5,000 folders of one folder line and 50 file lines, the last line
// selected after each folder, on a list box that is shown. The cost of the last folder's lines
// against the first's tells whether appending grows with the list.
void BM_ListBoxAppend(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    double first = 0, last = 0, best = 1e9;
    for (auto _ : state) {
        platform::forms::Form form;
        form.setClientSizeTwips(4575, 4935);
        auto* list = new platform::forms::ListBox(&form, {120, 840, 3975, 1425});
        form.show();
        QCoreApplication::processEvents();
        const double start = now();
        for (int folder = 0; folder < 5000; ++folder) {
            const double folderStart = now();
            std::vector<std::string> lines{"d:\\folder" + std::to_string(folder) + "\\"};
            for (int i = 0; i < 50; ++i)
                lines.push_back("\tfile" + std::to_string(i) + ".txt");
            if (batched) {
                list->AddItems(lines);
            } else {
                for (const auto& line : lines)
                    list->AddItem(line);
            }
            list->setListIndex(list->ListCount() - 1);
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

BENCHMARK(BM_ListBoxAppend)
    ->ArgName("batched")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.empty()) return 0;
    std::printf("\n%-28s %9s %9s %9s %11s %12s %9s %8s %8s\n", "drive check (best of each)",
                "ref ms", "window ms", "alone ms", "window/ref", "longest gap", "RSS MB", "new",
                "deleted");
    for (const auto& [name, f] : figures)
        std::printf("%-28s %9.0f %9.0f %9.0f %11.2f %9.1f ms %9.1f %8d %8d\n", name.c_str(),
                    1000 * f.reference, 1000 * f.window, 1000 * f.alone, f.window / f.reference,
                    f.longestGapMs, f.residentKb / 1024.0, f.newLines, f.deletedLines);
    return 0;
}
