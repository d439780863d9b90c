#include "kiv/gui/session/walk_job.h"

#include <utility>

namespace kiv {

// On the walk's thread: every report kept or dropped, and the walk ended at the next folder
// once the job is stopped.
class WalkJob::Sink : public snapshot::WalkSink {
public:
    Sink(WalkJob& job, Reports reports) : job_(job), gathered_(reports == Reports::Gathered) {}

    bool folder(snapshot::FolderReport& report) override {
        if (stopped()) return false;
        if (!gathered_) return true;
        report.saved = {}; // the walk's own names, valid only during the call
        const std::lock_guard lock(job_.mutex_);
        auto& reports = job_.reports_;
        if (foundNothing(report) && !reports.empty() && foundNothing(reports.back()))
            reports.back().folder = std::move(report.folder);
        else
            reports.push_back(std::move(report));
        if (!std::exchange(job_.told_, true)) job_.post("reportsPosted");
        return !stopped();
    }

    bool between(std::string_view /*lastFolder*/) override { return !stopped(); }

private:
    bool stopped() const { return job_.stop_.load(std::memory_order_acquire); }
    static bool foundNothing(const snapshot::FolderReport& report) {
        return report.newFiles.empty() && report.deletedFiles.empty() &&
               report.removedSnapshot.empty() && report.failures.empty();
    }

    WalkJob& job_;
    bool gathered_;
};

WalkJob::WalkJob(platform::dosfs::FileSystem& fs, snapshot::WalkSlot& slot, QObject* parent)
    : QObject(parent), fs_(fs), slot_(slot) {}

WalkJob::~WalkJob() {
    stop();
    if (thread_.joinable()) thread_.join();
}

std::optional<snapshot::WalkClaim::Refusal> WalkJob::start(snapshot::WalkRequest request,
                                                           Reports reports) {
    if (running_) return snapshot::WalkClaim::Refusal{true, "this walk is running", {}};
    claim_.emplace(slot_);
    if (!claim_->held()) {
        auto refusal = claim_->refusal();
        claim_.reset();
        return refusal;
    }
    running_ = true;
    stop_.store(false, std::memory_order_release);
    {
        const std::lock_guard lock(mutex_);
        reports_.clear();
        told_ = false;
    }
    sink_ = std::make_unique<Sink>(*this, reports);
    // A WalkPause waits for this walk to stand between two folders from now on, until the walk's
    // thread says it has returned.
    slot_.setWalkingElsewhere(true);
    thread_ = std::thread([this, request = std::move(request)] {
        snapshot::WalkOutcome outcome = snapshot::WalkTree(fs_, *claim_, request, *sink_);
        slot_.setWalkingElsewhere(false);
        const std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        post("walkReturned");
    });
    return std::nullopt;
}

void WalkJob::stop() {
    stop_.store(true, std::memory_order_release);
    const std::lock_guard lock(mutex_);
    reports_.clear();
}

std::deque<snapshot::FolderReport> WalkJob::takeReports() {
    const std::lock_guard lock(mutex_);
    told_ = false;
    return std::exchange(reports_, {});
}

bool WalkJob::reportsWaiting() const {
    const std::lock_guard lock(mutex_);
    return !reports_.empty();
}

void WalkJob::post(const char* slot) {
    // Under the lock, which the slot takes again on the window's thread: the lock, not Qt's own
    // (which a race detector does not see), orders the message's making before its delivery.
    QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection);
}

void WalkJob::reportsPosted() {
    // Taken meanwhile (the window took a batch that came later), there is nothing to tell.
    if (reportsWaiting()) emit reportsReady();
}

void WalkJob::end() {
    if (!running_) return;
    {
        const snapshot::WalkPause pause(slot_);
        stop();
    }
    finish();
    ++endedEarly_;
}

void WalkJob::walkReturned() {
    // Told already by end(), which waited for the walk's thread.
    if (endedEarly_ > 0) {
        --endedEarly_;
        return;
    }
    finish();
}

void WalkJob::finish() {
    thread_.join();
    claim_.reset();
    sink_.reset();
    running_ = false;
    snapshot::WalkOutcome outcome;
    {
        const std::lock_guard lock(mutex_);
        outcome = std::move(outcome_);
    }
    emit ended(outcome);
}

} // namespace kiv
