// How fast a command starts: `kiv --version` and `kiv check` of a small folder, whole processes
// started and waited for, against a C program that prints its version, in the same run, warm and
// cold; and the same two commands run by the window program (which links Qt and also runs the
// commands, as Setup's package ships it), to show what loading Qt costs. The figures are the
// medians of rotated rounds: the elapsed time from the start to the end of the process, and the
// CPU time it used (user and system, from wait4).
//
// Cold: before every timed run the files the program maps (its own file and each library the
// dynamic loader lists for it) are dropped from the page cache (posix_fadvise DONTNEED), which
// needs no root and leaves the rest of the machine's cache alone. Pages that a running process
// has mapped stay cached; the run says how much of those files was still cached when it started.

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
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

constexpr int WarmRounds = 200;
constexpr int ColdRounds = 30;
constexpr int SmallFolderFiles = 20;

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
    std::vector<double> cpu = {};
    double cachedAtStart = 0; // cold: the share of its files still cached, summed over the runs
};

struct Figures {
    std::vector<double> wall, cpu;
    double cached = 0;
};

std::vector<Figures> measure(std::vector<Case>& cases, const std::vector<std::string>& env,
                             int rounds, bool cold) {
    std::vector<kiv::bench::Measure> measures;
    std::vector<Figures> figures(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case* c = &cases[i];
        Figures* f = &figures[i];
        measures.push_back({c->name,
                            [c, f, &env] {
                                const Outcome outcome = runProgram(c->program->path, c->argv, env);
                                if (outcome.status != 0)
                                    std::fprintf(stderr, "%s ended with %d\n", c->name.c_str(),
                                                 outcome.status);
                                f->cpu.push_back(outcome.cpuSeconds);
                            },
                            [c, f, cold] {
                                if (!cold) return;
                                evict(c->program->files);
                                f->cached += cachedShare(c->program->files);
                            }});
    }
    const auto times = kiv::bench::rotatedRounds(measures, rounds);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        figures[i].wall = times[i];
        figures[i].cached /= rounds;
    }
    return figures;
}

} // namespace

int main() {
    std::string pattern = (stdfs::temp_directory_path() / "kiv-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const stdfs::path scratch = pattern;
    const stdfs::path prefix = scratch / "prefix";
    const std::vector<std::string> env{"KIV_PREFIX=" + prefix.string()};

    const Program reference{"C program", VERSION_REFERENCE, {}};
    const Program kiv{"kiv", KIV_PROGRAM, {}};
    const Program window{"window program", KIV_WINDOW, {}};
    std::vector<Program> programs{reference, kiv, window};
    for (auto& program : programs)
        program.files = mappedFiles(program.path, scratch);

    // A small folder of 20 files, saved once: the check finds nothing changed and answers 0.
    runProgram(programs[1].path, {"kiv", "drives"}, env);
    const stdfs::path small = prefix / "drive_c" / "small";
    stdfs::create_directories(small);
    for (int i = 0; i < SmallFolderFiles; ++i)
        std::ofstream(small / ("file" + std::to_string(i) + ".txt")) << "x";
    if (runProgram(programs[1].path, {"kiv", "save", "c:\\small"}, env).status != 0) {
        std::fprintf(stderr, "startup_bench: kiv save c:\\small failed\n");
        return 1;
    }

    std::vector<Case> cases{
        {"C program: version", &programs[0], {"version_reference"}},
        {"kiv --version", &programs[1], {"kiv", "--version"}},
        {"kiv check c:\\small", &programs[1], {"kiv", "check", "c:\\small"}},
        {"window program --version", &programs[2], {"kiv", "--version"}},
        {"window program check c:\\small", &programs[2], {"kiv", "check", "c:\\small"}},
    };
    for (auto& c : cases)
        runProgram(c.program->path, c.argv, env); // once, untimed: everything read in

    for (const auto& program : programs)
        std::printf("%-16s maps %zu files: %s\n", program.name.c_str(), program.files.size(),
                    program.path.c_str());
    const auto warm = measure(cases, env, WarmRounds, false);
    const auto cold = measure(cases, env, ColdRounds, true);

    std::printf("\nstart-up: medians of rotated rounds (warm %d, cold %d), whole processes\n",
                WarmRounds, ColdRounds);
    std::printf("%-34s %10s %10s %10s %10s %14s\n", "", "warm", "warm CPU", "cold", "cold CPU",
                "cold: cached");
    for (std::size_t i = 0; i < cases.size(); ++i)
        std::printf("%-34s %8.2fms %8.2fms %8.2fms %8.2fms %13.0f%%\n", cases[i].name.c_str(),
                    median(warm[i].wall) * 1e3, median(warm[i].cpu) * 1e3,
                    median(cold[i].wall) * 1e3, median(cold[i].cpu) * 1e3, cold[i].cached * 100);

    kiv::bench::Summary summary;
    const char* how[] = {"warm", "cold"};
    const std::vector<Figures>* sets[] = {&warm, &cold};
    for (int s = 0; s < 2; ++s) {
        const auto& f = *sets[s];
        const double base = median(f[0].wall), baseCpu = median(f[0].cpu);
        for (std::size_t i = 1; i < cases.size(); ++i) {
            const bool isKiv = cases[i].program == &programs[1];
            summary.ratio(std::string(how[s]) + ": " + cases[i].name + " / C program",
                          median(f[i].wall), base, isKiv ? 1.5 : NAN);
            summary.ratio(std::string(how[s]) + " CPU: " + cases[i].name + " / C program",
                          median(f[i].cpu), baseCpu, isKiv ? 1.5 : NAN);
        }
    }
    summary.note("cold: the programs' own files dropped from the page cache before each run; "
                 "pages mapped by a running process stay (see \"cold: cached\")");
    summary.print("start-up");
    stdfs::remove_all(scratch);
    return 0;
}
