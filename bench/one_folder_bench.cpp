// The one-folder check of a large folder through the main window: a folder of 100,000 files,
// saved, then 50 files added and 50 removed. Each round selects the drive's root (untimed), then
// times opening the folder in the folder list by a double-click (the folder list and the hidden
// file list show it) plus a click on "Check for movements in this folder" and the event-loop turn
// that shows the result. Against a reference in plain POSIX calls that does only what no check can
// avoid: read the folder's entries once (getdents64), read its kiv.dat whole, and compare both
// name sets in hash sets. Every round starts after `sync`; the figures are medians of seven rounds.
//
// Two settings: settled (the folder last changed seconds before the selection, as when a user
// picks a folder) and fresh (a file made and removed just before each selection, timed with it,
// so that the folder changed within the same tick of the clock as it was listed: a listing the
// folder's times cannot vouch for, so the check lists it again).
//
// `one_folder_bench --once=<window|reference>` makes the folder, prints "ready <pid>" and waits
// for a line on its standard input before it runs one settled round, prints "done ..." and waits
// for another line before it cleans up and ends: a tracer attached in between (strace -c -f -p
// <pid>) counts the system calls of exactly one round.

#include "bench/bench_drive.h"
#include "bench/bench_measure.h"
#include "kiv/gui/main/main_window.h"
#include "kiv/snapshot/folder_read.h"
#include "kiv/snapshot/snapshot.h"
#include "platform/forms/system.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using kiv::bench::BenchDrive;
constexpr const char* WinDir = "c:\\windows\\";
constexpr int FileCount = 100000;
constexpr int Changed = 50; // added, and as many removed, after the save
constexpr int Rounds = 7;

BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

struct Found {
    std::size_t added = 0, removed = 0;
};

// The names of the files listed in fd, kiv.dat and folders left out: one getdents64 pass.
std::vector<std::string> fileNames(int fd) {
    std::vector<std::string> names;
    static char entries[1 << 16];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || name == "kiv.dat" || entry->d_type == DT_DIR)
                continue;
            names.emplace_back(name);
        }
    }
    return names;
}

// What the open file fd holds, read whole; as much as could be read if a read fails.
std::string readWhole(int fd) {
    std::string stored;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return stored;
    stored.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < stored.size()) {
        const ssize_t n = ::read(fd, stored.data() + have, stored.size() - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    stored.resize(have);
    return stored;
}

// The reference: one getdents64 pass over the folder, kiv.dat read whole, both name sets compared
// in hash sets. No sorting, no name comparison, no lists shown.
Found referenceCheck(const stdfs::path& folder) {
    Found found;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    const std::vector<std::string> names = fileNames(fd);
    std::string stored;
    const int snapshot = ::openat(fd, "kiv.dat", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    if (snapshot >= 0) {
        stored = readWhole(snapshot);
        ::close(snapshot);
    }
    std::unordered_set<std::string_view> records;
    records.reserve(stored.size() / 100);
    for (std::size_t at = 0; at + 100 <= stored.size(); at += 100) {
        const auto length = static_cast<unsigned char>(stored[at + 2]);
        if (stored[at] != 8 || length == 0) break;
        records.emplace(stored.data() + at + 4, length);
    }
    std::unordered_set<std::string_view> listed(names.begin(), names.end());
    for (const auto& name : names)
        found.added += records.count(name) == 0 ? 1 : 0;
    for (const auto& record : records)
        found.removed += listed.count(record) == 0 ? 1 : 0;
    return found;
}

// The folder g:\big and the main window on drive g:, shown offscreen.
class OneFolder {
public:
    OneFolder() : fs_(drive().fs()), folder_(drive().hostRoot('g') / "big") {
        stdfs::create_directory(folder_);
        for (int i = 0; i < FileCount; ++i)
            BenchDrive::touch(folder_ / name(i));
        if (kiv::snapshot::saveFolder(fs_, WinDir, DosFolder,
                                      kiv::snapshot::fileListNames(fs_, DosFolder)) !=
            kiv::snapshot::SaveOutcome::Saved)
            std::fprintf(stderr, "the snapshot of %s could not be saved\n", DosFolder);
        for (int i = 0; i < Changed; ++i) {
            BenchDrive::touch(folder_ / ("Added " + std::to_string(i) + ".new"));
            stdfs::remove(folder_ / name(i * (FileCount / Changed)));
        }
        drive().markStartedBefore();
        session_ = std::make_unique<kiv::Session>(fs_);
        window_ = std::make_unique<kiv::main::Main>(*session_);
        window_->load();
        window_->showModeless();
        window_->Drive1->setDrive("g:");
        QCoreApplication::processEvents();
    }
    ~OneFolder() { stdfs::remove_all(folder_); }
    OneFolder(const OneFolder&) = delete;
    OneFolder& operator=(const OneFolder&) = delete;

    // Untimed: the root selected, so that the next round opens the folder anew.
    void prepare() {
        window_->Dir1->setPath("G:\\");
        QCoreApplication::processEvents();
    }

    // The user's part: a double-click on the folder's line, a click on the check button, the
    // result shown. Fresh, the folder changes first (a file made and removed again), within the
    // same tick of the clock as the listing as a rule. Answers the seconds of the selection alone.
    double throughWindow(bool fresh) {
        if (fresh) {
            BenchDrive::touch(folder_ / "passing.tmp");
            stdfs::remove(folder_ / "passing.tmp");
        }
        const double start = kiv::bench::now();
        const auto found = window_->Dir1->findItems("big", Qt::MatchFixedString);
        if (found.size() != 1) std::abort();
        QTest::mouseDClick(window_->Dir1->viewport(), Qt::LeftButton, {},
                           window_->Dir1->visualItemRect(found.front()).center());
        const double selected = kiv::bench::now();
        QTest::mouseClick(window_->Image1, Qt::LeftButton, {}, window_->Image1->rect().center());
        QCoreApplication::processEvents();
        return selected - start;
    }
    Found shown() const {
        return {static_cast<std::size_t>(window_->lstNew->ListCount()),
                static_cast<std::size_t>(window_->lstDel->ListCount())};
    }
    Found reference() const { return referenceCheck(folder_); }

private:
    static constexpr const char* DosFolder = "G:\\big\\";
    static std::string name(int i) {
        char text[32];
        std::snprintf(text, sizeof text, "Document %06d.TXT", i);
        return text;
    }

    platform::dosfs::FileSystem& fs_;
    stdfs::path folder_;
    std::unique_ptr<kiv::Session> session_;
    std::unique_ptr<kiv::main::Main> window_;
};

// Made on first use, and closed before the application goes.
std::unique_ptr<OneFolder> theFolder;
OneFolder& oneFolder() {
    if (!theFolder) theFolder = std::make_unique<OneFolder>();
    return *theFolder;
}

// A user picks a folder some time after it last changed (longer than the two seconds that the
// coarsest stored times need to vouch for a listing).
void settle() {
    std::this_thread::sleep_for(std::chrono::seconds(3));
}

struct Figures {
    double reference = 0, window = 0, selection = 0;
    Found shown, expected;
};
std::map<bool, Figures> results; // by fresh

void BM_OneFolderCheck(benchmark::State& state, bool fresh) {
    OneFolder& folder = oneFolder();
    if (!fresh) settle();
    std::vector<double> reference, window, selection;
    Figures& f = results[fresh];
    for (auto _ : state) {
        reference.push_back(kiv::bench::timed([&] { f.expected = folder.reference(); }));
        folder.prepare();
        double selected = 0;
        window.push_back(kiv::bench::timed([&] { selected = folder.throughWindow(fresh); }));
        selection.push_back(selected);
        f.shown = folder.shown();
        state.SetIterationTime(window.back());
    }
    f.reference = kiv::bench::median(reference);
    f.window = kiv::bench::median(window);
    f.selection = kiv::bench::median(selection);
    state.counters["ref_ms"] = 1000 * f.reference;
    state.counters["select_ms"] = 1000 * f.selection;
    state.counters["window_ms"] = 1000 * f.window;
    state.counters["window/ref"] = f.window / f.reference;
}

int runOnce(const std::string& what) {
    if (what != "window" && what != "reference") {
        std::fprintf(stderr, "--once=<window|reference>\n");
        return 2;
    }
    OneFolder& folder = oneFolder();
    settle();
    folder.prepare();
    return kiv::bench::tracedOnce(
        [&] {
            if (what == "window")
                folder.throughWindow(false);
            else
                folder.reference();
        },
        what + " check of a folder of " + std::to_string(FileCount) + " files");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::forms::useClassicLook();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--once=")) {
            const int status = runOnce(arg.substr(7));
            theFolder.reset();
            return status;
        }
    }
    for (const bool fresh : {false, true})
        benchmark::RegisterBenchmark(
            fresh ? "BM_OneFolderCheck/fresh" : "BM_OneFolderCheck/settled",
            [fresh](benchmark::State& state) { BM_OneFolderCheck(state, fresh); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(Rounds)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theFolder.reset();
    if (results.empty()) return 0;
    std::printf("\none-folder check of %d files (%d added, %d removed), median of %d, each after "
                "sync; window = selection + check click + the result shown:\n"
                "%-8s %7s %9s %7s %10s %10s %12s\n",
                FileCount, Changed, Changed, Rounds, "setting", "ref", "selection", "window",
                "window/ref", "shown +/-", "reference +/-");
    for (const auto& [fresh, f] : results)
        std::printf("%-8s %5.0fms %7.0fms %5.0fms %10.2f %5zu/%-5zu %6zu/%-5zu\n",
                    fresh ? "fresh" : "settled", 1000 * f.reference, 1000 * f.selection,
                    1000 * f.window, f.window / f.reference, f.shown.added, f.shown.removed,
                    f.expected.added, f.expected.removed);
    kiv::bench::Summary summary;
    for (const auto& [fresh, f] : results)
        summary.ratio(std::string("one-folder check (select + check) / reference, ") +
                          (fresh ? "fresh" : "settled"),
                      f.window, f.reference, 1.3);
    summary.print("one-folder check");
    return 0;
}
