// How fast a command starts: `kiv --version` and `kiv check` of a small folder, whole processes
// started and waited for, against a C program that prints its version, in the same run, warm and
// cold; and the same two commands run by the window program (which links Qt and also runs the
// commands, as Setup's package ships it), to show what loading Qt costs. `kiv` is measured as the
// Debian package installs it, stripped (KIV_BENCH_KIV names another file to measure instead;
// KIV_BENCH_BASELINE one to measure beside it, in the same rounds, as an earlier build). The
// figures are the medians of rounds, each taking the cases in an order of its own: the elapsed
// time from the start to the end of the process, and the CPU time it used (user and system, from
// wait4).
//
// Cold: before every timed run the files the program maps (its own file and each library the
// dynamic loader lists for it) are dropped from the page cache (posix_fadvise DONTNEED), which
// needs no root and leaves the rest of the machine's cache alone. Pages that a running process
// has mapped stay cached; the run says how much of those files was still cached when it started.
// Where the disk reads ahead more than a program's file holds, the first page fault reads all of
// what the file maps, so the C program is also measured with a table it never reads that makes it
// as large as `kiv` as installed: what the size alone costs. Run as root, every case is also
// measured with the whole page cache dropped ("all cold": the folder the check reads, its snapshot
// and the drive table too), unless --no-all-cold says to leave the machine's cache alone.

#include "bench/bench_measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

constexpr int WarmRounds = 200;
constexpr int ColdRounds = 30;
constexpr int AllColdRounds = 15; // each drops the whole machine's page cache
constexpr int SmallFolderFiles = 20;
constexpr unsigned RoundOrderSeed = 26; // fixed: every run takes the cases in the same orders

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Outcome {
    int status = -1;
    double cpuSeconds = 0; // user + system
};

// Starts program with argv (its first word included) and env added, output to /dev/null (or to
// the file out), and waits for it.
Outcome runProgram(const std::string& program, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, const char* out = "/dev/null") {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.insert(environment.end(), env.begin(), env.end());
    auto pointers = [](std::vector<std::string>& words) {
        std::vector<char*> list;
        list.reserve(words.size() + 1);
        for (auto& word : words)
            list.push_back(word.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<std::string> words = argv;
    auto args = pointers(words);
    auto envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    Outcome outcome;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

// The program's file and every library the dynamic loader maps for it.
std::vector<std::string> mappedFiles(const std::string& program, const stdfs::path& scratch) {
    const stdfs::path listing = scratch / "libraries";
    runProgram(program, {program}, {"LD_TRACE_LOADED_OBJECTS=1"}, listing.c_str());
    std::vector<std::string> files{program};
    std::ifstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" or "\t/lib64/ld-linux...
        // (0x...)"
        std::istringstream words(line);
        std::string word, path;
        while (words >> word)
            if (word.starts_with('/')) {
                path = word;
                break;
            }
        if (!path.empty()) files.push_back(path);
    }
    return files;
}

void evict(const std::vector<std::string>& files) {
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The share of the files' pages in the page cache now (mincore), 0 to 1.
double cachedShare(const std::vector<std::string>& files) {
    const long page = ::sysconf(_SC_PAGESIZE);
    std::size_t cached = 0, total = 0;
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            const auto size = static_cast<std::size_t>(info.st_size);
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                std::vector<unsigned char> resident((size + page - 1) / page);
                if (::mincore(map, size, resident.data()) == 0)
                    for (unsigned char r : resident)
                        cached += r & 1;
                total += resident.size();
                ::munmap(map, size);
            }
        }
        ::close(fd);
    }
    return total > 0 ? double(cached) / double(total) : 0;
}

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> files; // what it maps
};

struct Case {
    std::string name;
    const Program* program;
    std::vector<std::string> argv;
};

struct Figures {
    std::vector<double> wall, cpu;
    double cached = 0; // cold: the share of its files still cached at the start, over the runs
};

// Warm; the program's files dropped from the page cache; the whole page cache dropped.
enum class Start { Warm, Cold, AllCold };

std::vector<Figures> measure(const std::vector<Case>& cases, const std::vector<std::string>& env,
                             int rounds, Start start) {
    std::vector<kiv::bench::Measure> measures;
    std::vector<Figures> figures(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case* c = &cases[i];
        Figures* f = &figures[i];
        measures.push_back({c->name,
                            [c, f, &env] {
                                const Outcome outcome = runProgram(c->program->path, c->argv, env);
                                if (outcome.status != 0)
                                    std::fprintf(stderr, "%s ended with %d\n", c->name.c_str(),
                                                 outcome.status);
                                f->cpu.push_back(outcome.cpuSeconds);
                            },
                            [c, f, start] {
                                if (start != Start::Cold) return;
                                evict(c->program->files);
                                f->cached += cachedShare(c->program->files);
                            }});
    }
    // Each round in an order of its own: rotated rounds keep every case behind the same one, and
    // a case behind the window program (a large process just ended) starts measurably slower.
    const auto cache = start == Start::AllCold ? kiv::bench::Cache::Cold : kiv::bench::Cache::Warm;
    std::mt19937 shuffler(RoundOrderSeed);
    std::vector<std::size_t> order(cases.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        std::vector<kiv::bench::Measure> ordered;
        ordered.reserve(order.size());
        for (const std::size_t i : order)
            ordered.push_back(measures[i]);
        const auto times = kiv::bench::rotatedRounds(ordered, 1, cache);
        for (std::size_t k = 0; k < order.size(); ++k)
            figures[order[k]].wall.push_back(times[k].front());
    }
    for (auto& f : figures)
        f.cached /= rounds;
    return figures;
}

std::uintmax_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = stdfs::file_size(path, ec);
    return ec ? 0 : size;
}

// A small folder of 20 files, saved once: the check finds nothing changed and answers 0.
bool prepareSmallFolder(const Program& kiv, const stdfs::path& prefix,
                        const std::vector<std::string>& env) {
    runProgram(kiv.path, {"kiv", "drives"}, env);
    const stdfs::path small = prefix / "drive_c" / "small";
    stdfs::create_directories(small);
    for (int i = 0; i < SmallFolderFiles; ++i)
        std::ofstream(small / ("file" + std::to_string(i) + ".txt")) << "x";
    if (runProgram(kiv.path, {"kiv", "save", "c:\\small"}, env).status != 0) {
        std::fprintf(stderr, "startup_bench: kiv save c:\\small failed\n");
        return false;
    }
    return true;
}

// Every case's figures, warm, cold and (where the whole page cache could be dropped) all cold.
struct Measured {
    std::vector<Figures> warm, cold, coldAll;
    bool allCold = false;
    std::string whyNot; // why not all cold, if not
};

void printTable(const std::vector<Case>& cases, const Measured& m) {
    std::printf("\nstart-up: medians of shuffled rounds (warm %d, cold %d, all cold %d), whole "
                "processes\n",
                WarmRounds, ColdRounds, m.allCold ? AllColdRounds : 0);
    std::printf("%-34s %10s %10s %10s %10s %14s %10s\n", "", "warm", "warm CPU", "cold", "cold CPU",
                "cold: cached", "all cold");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::printf("%-34s %8.2fms %8.2fms %8.2fms %8.2fms %13.0f%%", cases[i].name.c_str(),
                    median(m.warm[i].wall) * 1e3, median(m.warm[i].cpu) * 1e3,
                    median(m.cold[i].wall) * 1e3, median(m.cold[i].cpu) * 1e3,
                    m.cold[i].cached * 100);
        if (m.allCold)
            std::printf(" %8.2fms\n", median(m.coldAll[i].wall) * 1e3);
        else
            std::printf(" %10s\n", "-");
    }
}

// The goals hold kiv against the C program warm and with the programs' files cold; the C program
// of kiv's size shows what of a cold start is the file's size alone.
void printSummary(const std::vector<Case>& cases, const Program& kiv, const Program* baseline,
                  const Measured& m) {
    kiv::bench::Summary summary;
    const auto add = [&](const char* how, const std::vector<Figures>& f, bool cpu, bool goals) {
        for (std::size_t i = 1; i < cases.size(); ++i) {
            const bool isKiv = cases[i].program == &kiv;
            summary.ratio(std::string(how) + ": " + cases[i].name + " / C program",
                          median(f[i].wall), median(f[0].wall), isKiv && goals ? 1.5 : NAN);
            if (cpu)
                summary.ratio(std::string(how) + " CPU: " + cases[i].name + " / C program",
                              median(f[i].cpu), median(f[0].cpu), isKiv && goals ? 1.5 : NAN);
        }
    };
    add("warm", m.warm, true, true);
    add("cold", m.cold, true, true);
    for (std::size_t i = 2; i < 4; ++i)
        summary.ratio("cold: " + cases[i].name + " / C program of kiv's size",
                      median(m.cold[i].wall), median(m.cold[1].wall), NAN);
    if (m.allCold) add("all cold", m.coldAll, false, false);
    if (baseline != nullptr)
        for (const auto& [how, f] : {std::pair{"warm", &m.warm}, std::pair{"cold", &m.cold}})
            for (std::size_t i = 2; i < 4; ++i)
                summary.ratio(std::string(how) + ": " + cases[i].name + " / baseline",
                              median((*f)[i].wall), median((*f)[i + 4].wall), NAN);
    summary.note("cold: the programs' own files dropped from the page cache before each run; "
                 "pages mapped by a running process stay (see \"cold: cached\")");
    if (!m.allCold) summary.note("all cold: not measured, " + m.whyNot);
    summary.print("start-up");
}

} // namespace

int main(int argc, char** argv) {
    bool allColdWanted = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-all-cold") {
            allColdWanted = false;
        } else {
            std::fprintf(stderr, "usage: startup_bench [--no-all-cold]\n");
            return 2;
        }
    }
    std::string pattern = (stdfs::temp_directory_path() / "kiv-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const stdfs::path scratch = pattern;
    const stdfs::path prefix = scratch / "prefix";
    const std::vector<std::string> env{"KIV_PREFIX=" + prefix.string()};

    const char* given = std::getenv("KIV_BENCH_KIV");
    const std::string kivPath = given != nullptr && *given != '\0' ? given : KIV_INSTALLED;
    std::vector<Program> programs{{"C program", VERSION_REFERENCE, {}},
                                  {"C, kiv's size", SIZED_REFERENCE, {}},
                                  {"kiv", kivPath, {}},
                                  {"window program", KIV_WINDOW, {}}};
    const char* baselineGiven = std::getenv("KIV_BENCH_BASELINE");
    const bool hasBaseline = baselineGiven != nullptr && *baselineGiven != '\0';
    if (hasBaseline) programs.push_back({"baseline kiv", baselineGiven, {}});
    for (auto& program : programs)
        program.files = mappedFiles(program.path, scratch);
    const Program& reference = programs[0];
    const Program& sized = programs[1];
    const Program& kiv = programs[2];
    const Program& window = programs[3];
    const Program* baseline = hasBaseline ? &programs[4] : nullptr;

    if (!prepareSmallFolder(kiv, prefix, env)) return 1;

    std::vector<Case> cases{
        {"C program: version", &reference, {"version_reference"}},
        {"C program of kiv's size: version", &sized, {"version_reference"}},
        {"kiv --version", &kiv, {"kiv", "--version"}},
        {"kiv check c:\\small", &kiv, {"kiv", "check", "c:\\small"}},
        {"window program --version", &window, {"kiv", "--version"}},
        {"window program check c:\\small", &window, {"kiv", "check", "c:\\small"}},
    };
    if (baseline != nullptr) {
        cases.push_back({"baseline kiv --version", baseline, {"kiv", "--version"}});
        cases.push_back({"baseline kiv check c:\\small", baseline, {"kiv", "check", "c:\\small"}});
    }
    for (const auto& c : cases)
        runProgram(c.program->path, c.argv, env); // once, untimed: everything read in

    for (const auto& program : programs)
        std::printf("%-16s %7.0f KiB, maps %zu files: %s\n", program.name.c_str(),
                    double(fileSize(program.path)) / 1024, program.files.size(),
                    program.path.c_str());
    Measured measured;
    measured.allCold = kiv::bench::canDropCaches(&measured.whyNot);
    if (!allColdWanted) {
        measured.allCold = false;
        measured.whyNot = "--no-all-cold";
    }
    measured.warm = measure(cases, env, WarmRounds, Start::Warm);
    measured.cold = measure(cases, env, ColdRounds, Start::Cold);
    if (measured.allCold) measured.coldAll = measure(cases, env, AllColdRounds, Start::AllCold);

    printTable(cases, measured);
    printSummary(cases, kiv, baseline, measured);
    stdfs::remove_all(scratch);
    return 0;
}
