#pragma once
// What the benchmark programs share beyond the drives: rounds of measures taken in turn, warm or
// after dropping the host's page cache; git status on a drive's tree as the yardstick a
// developer knows; the process's resident memory; and the summary table each program ends with.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace kiv::bench {

// One measured piece of work; prepare runs before every timed run, untimed.
struct Measure {
    std::string name;
    std::function<void()> run;
    std::function<void()> prepare = {};
};

// Whether the page cache can be dropped here (root, and /proc/sys writable); why not otherwise.
inline bool canDropCaches(std::string* why = nullptr) {
    if (::geteuid() != 0) {
        if (why != nullptr) *why = "the benchmark does not run as root";
        return false;
    }
    if (::access("/proc/sys/vm/drop_caches", W_OK) != 0) {
        if (why != nullptr) *why = "/proc/sys/vm/drop_caches cannot be written here";
        return false;
    }
    return true;
}

inline void dropCaches() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, "3\n", 2) < 0) std::perror("drop_caches");
    ::close(fd);
}

enum class Cache { Warm, Cold };

// Runs the measures in rounds, each round starting one measure further on (round r runs measure
// r, r+1, ...), so that none always follows the same one. Every timed run starts after `sync`
// (warm) or after dropping the page cache (cold). Answers each measure's times, in seconds.
inline std::vector<std::vector<double>> rotatedRounds(const std::vector<Measure>& measures,
                                                      int rounds, Cache cache = Cache::Warm) {
    std::vector<std::vector<double>> times(measures.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < measures.size(); ++k) {
            const std::size_t m = (k + static_cast<std::size_t>(round)) % measures.size();
            if (measures[m].prepare) measures[m].prepare();
            if (cache == Cache::Cold)
                dropCaches();
            else
                ::sync();
            const auto start = std::chrono::steady_clock::now();
            measures[m].run();
            times[m].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    return times;
}

// Starts arguments[0], looked up on PATH, with actions done in the child first, then destroys
// actions. Answers the child's pid, or -1 when it could not be started.
inline pid_t spawnWith(const std::vector<std::string>& arguments,
                       posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Runs a program (looked up on PATH) with its standard output read back; stdin from /dev/null.
// Answers the number of lines it wrote, or -1 when it could not run or failed.
inline long runCounting(const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const pid_t pid = spawnWith(arguments, actions);
    ::close(out[1]);
    long lines = 0;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        for (ssize_t i = 0; i < got; ++i)
            lines += buffer[i] == '\n';
    ::close(out[0]);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : -1;
}

// A git repository over a drive's host folder as it stands: its work tree is the host folder,
// its git folder lies beside the prefix, so that the drive holds exactly the tree Kiv walks.
class GitTree {
public:
    GitTree(std::filesystem::path workTree, std::filesystem::path gitDir)
        : workTree_(std::move(workTree)), gitDir_(std::move(gitDir)) {}

    // Commits everything the work tree holds now, then leaves git's index fresh and warm: once
    // the commit's second is over (so that no entry is racily clean) the index is refreshed and
    // written again, and status runs once.
    bool commitAll() {
        if (git({"init", "-q"}) < 0 || git({"add", "-A"}) < 0 ||
            git({"-c", "user.name=bench", "-c", "user.email=bench@localhost", "commit", "-q", "-m",
                 "tree"}) < 0)
            return false;
        ::sleep(1);
        git({"update-index", "-q", "--really-refresh"});
        return status() >= 0;
    }
    // `git status --porcelain --untracked-files=all`: answers its lines, -1 when it failed.
    long status() { return git({"status", "--porcelain", "--untracked-files=all"}); }

private:
    long git(std::vector<std::string> arguments) {
        std::vector<std::string> all{"git", "--git-dir=" + gitDir_.string(),
                                     "--work-tree=" + workTree_.string(), "-c", "gc.auto=0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runCounting(all);
    }

    std::filesystem::path workTree_;
    std::filesystem::path gitDir_;
};

// The process's resident memory now (VmRSS) and its peak since the last resetPeakResident()
// (VmHWM), in KiB.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return 0;
}
inline long residentKb() {
    return statusKb("VmRSS");
}
inline long peakResidentKb() {
    return statusKb("VmHWM");
}
inline void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The table every program ends with: one line per measure with its figure, the reference it is
// held against, their ratio and the goal (a ratio, or a bound on the figure where there is no
// reference).
class Summary {
public:
    // A figure against a reference, both in seconds (or in unit); the goal bounds their ratio
    // (NAN: none).
    void ratio(std::string measure, double figure, double reference, double goal,
               const char* unit = nullptr) {
        if (unit == nullptr)
            rows_.push_back({std::move(measure), figure * 1e3, reference * 1e3, goal, true, "ms"});
        else
            rows_.push_back({std::move(measure), figure, reference, goal, true, unit});
    }
    // A line of its own (a measure left out, and why).
    void note(std::string text) { rows_.push_back({std::move(text), 0, 0, NAN, false, nullptr}); }
    // A figure in its own unit; the goal bounds it (NAN: none).
    void bound(std::string measure, double figure, const char* unit, double goal) {
        rows_.push_back({std::move(measure), figure, 0, goal, false, unit});
    }

    void print(const char* title) const {
        if (rows_.empty()) return;
        std::printf("\nsummary: %s\n%-52s %11s %11s %7s %9s %s\n", title, "measure", "figure",
                    "reference", "ratio", "goal", "");
        for (const auto& row : rows_) {
            char figure[32], reference[32] = "-", ratio[32] = "-", goal[32] = "-";
            const char* verdict = "";
            if (row.unit == nullptr) {
                std::printf("%s\n", row.measure.c_str());
                continue;
            }
            if (row.isRatio) {
                std::snprintf(figure, sizeof figure, "%.1f%s", row.figure, row.unit);
                std::snprintf(reference, sizeof reference, "%.1f%s", row.reference, row.unit);
                const double r = row.reference > 0 ? row.figure / row.reference : NAN;
                std::snprintf(ratio, sizeof ratio, "%.2f", r);
                if (!std::isnan(row.goal)) {
                    std::snprintf(goal, sizeof goal, "<=%.2fx", row.goal);
                    verdict = r <= row.goal ? "met" : "MISSED";
                }
            } else {
                std::snprintf(figure, sizeof figure, "%.1f%s", row.figure, row.unit);
                if (!std::isnan(row.goal)) {
                    std::snprintf(goal, sizeof goal, "<=%.0f%s", row.goal, row.unit);
                    verdict = row.figure <= row.goal ? "met" : "MISSED";
                }
            }
            std::printf("%-66s %11s %11s %7s %9s %s\n", row.measure.c_str(), figure, reference,
                        ratio, goal, verdict);
        }
    }

private:
    struct Row {
        std::string measure;
        double figure, reference, goal;
        bool isRatio;
        const char* unit;
    };
    std::vector<Row> rows_;
};

} // namespace kiv::bench
