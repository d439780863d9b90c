// A walk short of descriptors: each row runs the Save walk or the drive check in a child process
// whose descriptor limit is low and most of it held, from the start or taken away while the walk
// runs, and compares what it did with the same walk that had room. The walk must neither hang
// (the child is waited for a bounded time, then killed) nor answer wrongly: no snapshot removed
// or changed that a walk with room keeps, no name reported that did not change. Where it cannot
// go on, it ends as failed and says why.

#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/tree_walk.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/canary.h"
#include "tests/support/read_threads.h"
#include "tests/support/walks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kiv::snapshot;
using namespace kiv::testing;
using Lines = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";
constexpr rlim_t Limit = 320;

// 1 + 12 + 120 + 1,200 folders, three levels below the root, most holding a few files; one
// subtree untouchable.
void build(TempPrefix& prefix) {
    const fs::path d = prefix.addDrive('d');
    unsigned seed = 11;
    auto next = [&seed](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    auto files = [&](const fs::path& folder) {
        fs::create_directories(folder);
        for (unsigned f = next(5); f > 0; --f)
            TempPrefix::writeHostFile(folder / ("file" + std::to_string(f) + ".txt"));
    };
    files(d);
    for (int a = 0; a < 12; ++a) {
        const fs::path one = d / ("A" + std::to_string(a));
        files(one);
        for (int b = 0; b < 10; ++b) {
            const fs::path two = one / ("B" + std::to_string(b));
            files(two);
            for (int c = 0; c < 10; ++c)
                files(two / ("C" + std::to_string(c)));
        }
    }
    TempPrefix::writeHostFile(prefix.driveC() / "windows" / "kiv-untouchable.dat",
                              records({"d:\\A3\\B4\\"}, 128));
}

// Changes since the save: files added here, removed there.
void change(TempPrefix& prefix) {
    const fs::path d = prefix.path() / "drive_d";
    for (int a = 0; a < 12; a += 2)
        for (int b = 0; b < 10; b += 3) {
            TempPrefix::writeHostFile(d / ("A" + std::to_string(a)) / ("B" + std::to_string(b)) /
                                      "C5" / "New.TXT");
            fs::remove(d / ("A" + std::to_string(a + 1)) / ("B" + std::to_string(b)) / "C7" /
                       "file1.txt");
        }
    TempPrefix::writeHostFile(d / "A3" / "B4" / "C1" / "hidden-by-untouchable.txt");
}

// Every kiv.dat of drive d: and the index, byte for byte, with the stored attributes.
std::map<std::string, std::string> snapshots(TempPrefix& prefix) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(prefix.path() / "drive_d"))
        if (entry.path().filename() == "kiv.dat")
            found[entry.path().lexically_relative(prefix.path()).string()] =
                TempPrefix::readHostFile(entry.path()) + "|" + storedAttributes(entry.path());
    found["index"] = TempPrefix::readHostFile(prefix.driveC() / "kiv-folders.dat");
    return found;
}

// The first entry where two such maps differ, or nothing: whole snapshots would drown it.
std::string firstDifference(const std::map<std::string, std::string>& was,
                            const std::map<std::string, std::string>& is) {
    for (auto a = was.begin(), b = is.begin(); a != was.end() || b != is.end();) {
        if (a == was.end() || (b != is.end() && b->first < a->first)) return "new: " + b->first;
        if (b == is.end() || a->first < b->first) return "gone: " + a->first;
        if (a->second != b->second) return "differs: " + a->first;
        ++a;
        ++b;
    }
    return "";
}

// How a walk ended, as the child tells it: "end error failures", then the check's lines.
std::string endLine(const WalkOutcome& outcome) {
    std::ostringstream line;
    line << outcome.end << ' ' << outcome.error << ' ' << outcome.failures.size();
    for (const auto& failure : outcome.failures)
        line << ' ' << failure.folder << ':' << static_cast<int>(failure.step) << ':'
             << failure.error;
    return line.str();
}

// Holds every descriptor it can get, then lets go of `keep` of them.
class Squeeze {
public:
    void hold(std::size_t keep) {
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            held_.push_back(fd);
        }
        for (std::size_t i = 0; i < keep && !held_.empty(); ++i) {
            ::close(held_.back());
            held_.pop_back();
        }
    }

private:
    std::vector<int> held_; // never closed: the child ends
};

struct Row {
    const char* name;
    unsigned threads;
    std::size_t roomAtStart; // free descriptors when the walk starts
    int squeezeAfter;        // folders after which all but squeezedRoom are taken; 0: never
    std::size_t squeezedRoom;
    bool goesOn; // whether the walk can end Done: a walk on one thread needs its levels open
};

const Row Rows[] = {
    {"OneThreadFewFree", 1, 24, 0, 0, true},
    {"EightThreadsFewFree", 8, 24, 0, 0, true},
    {"EightThreadsFewerFree", 8, 14, 0, 0, true},
    {"EightThreadsSqueezedWhileReadingAhead", 8, 300, 40, 10, true},
    {"OneThreadSqueezedMidway", 1, 300, 40, 10, true},
    // What was read ahead is dropped, and its descriptors do for the rest.
    {"EightThreadsSqueezedToWhatTheyReadAhead", 8, 300, 40, 0, true},
    {"OneThreadSqueezedToNothing", 1, 300, 40, 0, false},
};

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Runs walk in a child process under the row's pressure; what it wrote to its report file, or
// a failure when it hung (killed after two minutes) or did not end well.
std::string underPressure(const Row& row, const fs::path& report,
                          const std::function<std::string(const std::function<bool()>&)>& walk) {
    std::fflush(nullptr); // nothing buffered twice
    const pid_t child = ::fork();
    if (child == 0) {
        const ReadThreads threads(row.threads);
        const rlimit low{Limit, Limit};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(3);
        // Report file first, while there is room; the walk's room then.
        std::ofstream out(report);
        Squeeze squeeze;
        squeeze.hold(row.roomAtStart);
        int folders = 0;
        const std::string text = walk([&] {
            if (++folders == row.squeezeAfter) squeeze.hold(row.squeezedRoom);
            return true;
        });
        out << text;
        out.close();
        ::_exit(out ? 0 : 4);
    }
    int status = -1;
    for (int waited = 0; waited < 1200; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the walk hung";
        return {};
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return TempPrefix::readHostFile(report);
}

class DescriptorPressure : public ::testing::TestWithParam<Row> {
protected:
    DescriptorPressure() { build(prefix); }

    std::string save(const std::function<bool()>& yield) {
        WalkSlot slot;
        return endLine(walk(prefix.fs(), slot, WinDir, "D:\\", WalkMode::Save,
                            Sink({}, [&](std::string_view) { return yield(); })));
    }

    std::string check(const std::function<bool()>& yield) {
        WalkSlot slot;
        std::string lines;
        const auto outcome = walk(prefix.fs(), slot, WinDir, "D:\\", WalkMode::Check,
                                  Sink(
                                      [&](FolderReport& report) {
                                          for (const auto& name : report.newFiles)
                                              lines += report.folder + " +" + name + "\n";
                                          for (const auto& name : report.deletedFiles)
                                              lines += report.folder + " -" + name + "\n";
                                          return true;
                                      },
                                      [&](std::string_view) { return yield(); }));
        return endLine(outcome) + "\n" + lines;
    }

    fs::path report() const { return outside.folder().parent_path() / "pressure-report"; }

    TempPrefix prefix;
    Canaries outside{prefix.path().parent_path() / (prefix.path().filename().string() + "-out")};
};

// Saved again with nothing changed, every snapshot comes out as it was: one removed or left
// unwritten for want of a descriptor would show.
TEST_P(DescriptorPressure, SaveLeavesWhatASaveWithRoomLeaves) {
    const Row& row = GetParam();
    const auto always = [] { return true; };
    ASSERT_EQ(save(always), "Done 0 0");
    const auto saved = snapshots(prefix);
    ASSERT_GT(saved.size(), 1000u);

    const std::string ended =
        underPressure(row, report(), [&](const auto& yield) { return save(yield); });
    auto now = snapshots(prefix);
    if (row.goesOn) {
        EXPECT_EQ(ended, "Done 0 0");
    } else {
        // It says where it stopped and why; the folders it reached are saved as before, and the
        // index lists them.
        EXPECT_TRUE(ended.starts_with("Failed 24 0")) << ended;
        EXPECT_TRUE(saved.at("index").starts_with(now.at("index")));
        EXPECT_LT(now.at("index").size(), saved.at("index").size());
        now["index"] = saved.at("index");
    }
    EXPECT_EQ(firstDifference(saved, now), "");
    EXPECT_EQ(outside.changes(), "");
}

// A check of changes: what a check with room reports, or, where the walk cannot go on, the
// beginning of it and no name more.
TEST_P(DescriptorPressure, CheckReportsWhatACheckWithRoomReports) {
    const Row& row = GetParam();
    const auto always = [] { return true; };
    ASSERT_EQ(save(always), "Done 0 0");
    change(prefix);
    const std::string expected = check(always);
    ASSERT_TRUE(expected.starts_with("Done 0 0\n")) << expected;
    const std::string expectedLines = expected.substr(expected.find('\n') + 1);
    ASSERT_GT(std::count(expectedLines.begin(), expectedLines.end(), '\n'), 24);
    ASSERT_EQ(expectedLines.find("hidden-by-untouchable"), std::string::npos);

    const std::string ended =
        underPressure(row, report(), [&](const auto& yield) { return check(yield); });
    const std::string end = ended.substr(0, ended.find('\n'));
    const std::string lines = ended.substr(ended.find('\n') + 1);
    if (row.goesOn) {
        EXPECT_EQ(end, "Done 0 0");
        EXPECT_EQ(lines, expectedLines);
    } else {
        EXPECT_TRUE(end.starts_with("Failed 24 0")) << end;
        EXPECT_TRUE(expectedLines.starts_with(lines)) << lines;
    }
    EXPECT_EQ(outside.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, DescriptorPressure, ::testing::ValuesIn(Rows), rowName);

} // namespace
