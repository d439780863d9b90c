#pragma once
// A window's walk as an object: WalkTree on a thread of its own while the window's thread goes on
// with its event loop, and a click handler that starts one returns at once. The job tells the
// window through signals: the folders' reports in batches, when the window gathers them, and
// the walk's end with its outcome, after which the slot is free again. A command the window runs
// during the walk holds a WalkPause of the slot where it needs one (walk_guard.h): the walk then
// stands between two folders, every snapshot so far on disk, until the command is done.
//
// Qt Core only. What the two threads share goes through the job's own lock; the signals carry
// nothing but the news, and are sent on the window's thread.

#include "kiv/snapshot/tree_walk.h"
#include "kiv/snapshot/walk_guard.h"
#include "platform/dosfs/filesystem.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kiv {

class WalkJob : public QObject {
    Q_OBJECT
public:
    // Whether the job keeps the folders' reports for the window to take.
    enum class Reports { Dropped, Gathered };

    WalkJob(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot, QObject* parent = nullptr);
    // Gone during its walk: the walk ends at its next folder, and is waited for.
    ~WalkJob() override;
    WalkJob(const WalkJob&) = delete;
    WalkJob& operator=(const WalkJob&) = delete;

    // Claims the slot here, on the window's thread, so that a click arriving meanwhile finds it
    // busy, and starts the walk. Nothing starts while this job walks; when the slot is taken
    // the claim's refusal tells why.
    std::optional<snapshot::WalkClaim::Refusal> start(snapshot::WalkRequest request,
                                                      Reports reports = Reports::Dropped);
    // Ends the walk at its next folder; reports not yet taken are dropped, none come any more.
    void stop();
    // Ends the walk between two folders, as a window closed meanwhile ends it: waits for it to
    // stand there, stops it and waits for its thread. The end is told before this returns, and
    // the slot is free.
    void end();
    // From start until the end has been told.
    bool running() const { return running_; }

    // The reports gathered since the last take, in walk order. Of folders in a row that found
    // nothing, only the last is kept: all a window shows of them is its progress line.
    std::deque<snapshot::FolderReport> takeReports();
    // Whether reports wait to be taken.
    bool reportsWaiting() const;

signals:
    // Reports wait to be taken: told once until they are.
    void reportsReady();
    // The walk is over and its thread gone; the slot is free.
    void ended(const snapshot::WalkOutcome& outcome);

private slots:
    // The walk's thread's messages, on the window's thread.
    void reportsPosted();
    void walkReturned();

private:
    class Sink;

    // The walk's thread, under the lock: calls slot on the window's thread, at a turn of its
    // event loop.
    void post(const char* slot);
    // Joins the walk's thread, frees the slot and tells the end.
    void finish();

    platform::dosfs::FileSystem& fs_;
    snapshot::WalkSlot& slot_;
    bool running_ = false;
    std::optional<snapshot::WalkClaim> claim_;
    std::unique_ptr<Sink> sink_;
    int endedEarly_ = 0; // walks whose end end() told before their thread's word came

    // Shared with the walk's thread, under mutex_.
    mutable std::mutex mutex_;
    std::deque<snapshot::FolderReport> reports_;
    bool told_ = false; // reportsReady sent, and the reports not taken since
    snapshot::WalkOutcome outcome_;
    std::atomic<bool> stop_ = false;

    std::thread thread_; // last: joined before anything above goes
};

} // namespace kiv
