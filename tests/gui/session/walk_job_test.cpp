// A window's walk as a job: it runs beside the window's event loop, hands the folders' reports
// over in batches, in walk order, tells its end once, stands still while a pause is held, and ends
// between two folders when the window goes.

#include "kiv/gui/session/walk_job.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/walk_end.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kiv::WalkJob;
using kiv::snapshot::WalkEnd;
using kiv::snapshot::WalkMode;
using kiv::testing::TempPrefix;
using kiv::testing::walkEnded;
using Names = std::vector<std::string>;

constexpr const char* WinDir = "c:\\windows\\";

// The job needs an event loop to tell its end on, not a display.
class CoreApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[16] = "walk_job_tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

class WalkJobTest : public ::testing::Test {
protected:
    // D:\ with 30 folders f00 ... f29, a file in each.
    WalkJobTest() {
        for (int i = 0; i < 30; ++i)
            TempPrefix::writeHostFile(d / folder(i) / "a.txt");
    }
    static std::string folder(int i) { return (i < 10 ? "f0" : "f") + std::to_string(i); }
    kiv::snapshot::WalkRequest request(WalkMode mode) const {
        return {.root = "D:\\", .mode = mode, .windowsDirectory = WinDir, .threads = 1};
    }
    // Every change of the disk, counted, each a little slowly: the walk lasts while the test
    // acts.
    void slowSteps() {
        prefix.fs().setFaultHook([this](platform::dosfs::Operation, const fs::path&) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        });
    }
    // The folders holding a kiv.dat, each whole.
    Names saved() const {
        Names names;
        for (int i = 0; i < 30; ++i) {
            const fs::path file = d / folder(i) / "kiv.dat";
            if (!fs::exists(file)) continue;
            EXPECT_EQ(TempPrefix::readHostFile(file), kiv::testing::records({"a.txt"}, 100));
            names.push_back(folder(i));
        }
        return names;
    }

    TempPrefix prefix;
    fs::path d = prefix.addDrive('d');
    kiv::snapshot::WalkSlot slot{prefix.fs()};
    std::atomic<int> steps = 0;
};

TEST_F(WalkJobTest, ReportsComeInBatchesInWalkOrderAndTheEndOnceWithItsOutcome) {
    WalkJob job(prefix.fs(), slot);
    Names found; // "folder name" for every new file, as the reports came
    int batches = 0;
    std::vector<WalkEnd> ends;
    QObject::connect(&job, &WalkJob::reportsReady, [&] {
        ++batches;
        for (auto& report : job.takeReports())
            for (const auto& name : report.newFiles)
                found.push_back(report.folder + " " + name);
    });
    QObject::connect(&job, &WalkJob::ended, [&](const kiv::snapshot::WalkOutcome& outcome) {
        EXPECT_FALSE(slot.busy());
        EXPECT_FALSE(job.reportsWaiting());
        ends.push_back(outcome.end);
    });
    ASSERT_EQ(job.start(request(WalkMode::Check), WalkJob::Reports::Gathered), std::nullopt);
    EXPECT_TRUE(job.running());
    EXPECT_TRUE(slot.busy());
    ASSERT_TRUE(walkEnded(job));

    Names expected;
    for (int i = 0; i < 30; ++i)
        expected.push_back("D:\\" + folder(i) + "\\ a.txt");
    EXPECT_EQ(found, expected);
    EXPECT_GE(batches, 1);
    EXPECT_LE(batches, 31);
    EXPECT_EQ(ends, std::vector<WalkEnd>{WalkEnd::Done});
    // Started again, it walks again; reports it was not asked to gather are dropped.
    ASSERT_EQ(job.start(request(WalkMode::Save)), std::nullopt);
    ASSERT_TRUE(walkEnded(job));
    EXPECT_EQ(ends, (std::vector<WalkEnd>{WalkEnd::Done, WalkEnd::Done}));
    EXPECT_EQ(found.size(), 30u);
    EXPECT_EQ(saved().size(), 30u);
}

TEST_F(WalkJobTest, NothingStartsWhileTheSlotIsTaken) {
    WalkJob job(prefix.fs(), slot);
    {
        const kiv::snapshot::WalkClaim other(slot);
        const auto refusal = job.start(request(WalkMode::Save));
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->held);
        EXPECT_EQ(refusal->message, "another walk of this program is running");
        EXPECT_FALSE(job.running());
    }
    EXPECT_EQ(saved(), Names{});
    EXPECT_FALSE(slot.busy());
}

TEST_F(WalkJobTest, APauseKeepsTheWalkBetweenTwoFoldersUntilItGoes) {
    slowSteps();
    WalkJob job(prefix.fs(), slot);
    ASSERT_EQ(job.start(request(WalkMode::Save)), std::nullopt);
    {
        const kiv::snapshot::WalkPause pause(slot);
        // Standing between two folders: every folder visited so far holds its whole snapshot.
        const Names before = saved();
        const int stepsBefore = steps;
        QTest::qWait(30);
        EXPECT_EQ(steps, stepsBefore);
        EXPECT_EQ(saved(), before);
        EXPECT_LT(before.size(), 30u);
    }
    ASSERT_TRUE(walkEnded(job));
    prefix.fs().setFaultHook(nullptr);
    EXPECT_EQ(saved().size(), 30u);
}

TEST_F(WalkJobTest, EndedOrDestroyedMidwayTheWalkStopsBetweenTwoFoldersAndFreesTheSlot) {
    slowSteps();
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "ended");
        for (int i = 0; i < 30; ++i)
            fs::remove(d / folder(i) / "kiv.dat");
        std::vector<WalkEnd> ends;
        {
            WalkJob job(prefix.fs(), slot);
            QObject::connect(&job, &WalkJob::ended,
                             [&](const kiv::snapshot::WalkOutcome& o) { ends.push_back(o.end); });
            ASSERT_EQ(job.start(request(WalkMode::Save)), std::nullopt);
            ASSERT_TRUE(QTest::qWaitFor([&] { return steps > 12; }, 10000));
            if (!destroyed) {
                job.end();
                EXPECT_FALSE(job.running());
                EXPECT_EQ(ends, std::vector<WalkEnd>{WalkEnd::Stopped});
            }
        }
        EXPECT_FALSE(slot.busy());
        // Nothing more changes afterwards, and every snapshot written is whole.
        const int stepsAfter = steps;
        const Names after = saved();
        QTest::qWait(30);
        EXPECT_EQ(steps, stepsAfter);
        EXPECT_EQ(saved(), after);
        EXPECT_LT(after.size(), 30u);
        EXPECT_EQ(ends.size(), destroyed ? 0u : 1u);
        steps = 0;
    }
    prefix.fs().setFaultHook(nullptr);
}

} // namespace
