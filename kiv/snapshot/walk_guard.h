#pragma once
// Only one walk over a drive at a time, and commands that run between two of its folders.
//
// A command started while a walk runs (a click in a window) could otherwise start a second walk
// over the same index and snapshots; and another program on the same prefix (the command line, a
// second window) could walk the same drives. A program keeps one WalkSlot; every walk claims it
// for its whole length, and a walk that finds it taken, here or by another process on the
// prefix, is refused. Windows ask busy() before they start anything that walks.
//
// A window's walk runs on a thread of its own, while the window goes on answering. A command the
// user starts meanwhile that reads or changes what the walk works on, or opens a dialog the walk
// must wait for, runs between two folders of the walk, never in the middle of one: it holds a
// WalkPause, which waits until the walk's thread stands parked in betweenFolders() and keeps it
// there until the command is done.

#include "platform/dosfs/filesystem.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace kiv::snapshot {

class WalkSlot {
public:
    // A slot of this process only.
    WalkSlot() = default;
    // A slot that also holds the prefix's walk lock while claimed, so that no other process on
    // the prefix walks meanwhile.
    explicit WalkSlot(const platform::dosfs::FileSystem& fs) : fs_(&fs) {}
    WalkSlot(const WalkSlot&) = delete;
    WalkSlot& operator=(const WalkSlot&) = delete;

    // Whether a walk of this process holds it (another process's walk shows only when claiming).
    // Any thread may ask.
    bool busy() const { return busy_.load(std::memory_order_acquire); }

    // The walk's own thread, after each folder: waits here while a WalkPause is held.
    // Before it parks, beforeParking brings the walk's changes so far to the disk, so that a
    // command run meanwhile finds them there.
    void betweenFolders(const std::function<void()>& beforeParking = {}) {
        if (!pauseAsked_.load(std::memory_order_acquire)) return;
        if (beforeParking) beforeParking();
        std::unique_lock lock(mutex_);
        if (pauses_ == 0) return;
        parked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return pauses_ == 0; });
        parked_ = false;
    }

    // Marks, from the thread that starts it, that a walk runs on another thread and parks in
    // betweenFolders(); that thread takes the mark away when the walk has returned.
    void setWalkingElsewhere(bool walking) {
        const std::lock_guard lock(mutex_);
        walkingElsewhere_ = walking;
        changed_.notify_all();
    }

private:
    friend class WalkClaim;
    friend class WalkPause;
    const platform::dosfs::FileSystem* fs_ = nullptr;
    std::atomic<bool> busy_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    int pauses_ = 0;                       // WalkPauses held (nested commands each hold one)
    bool parked_ = false;                  // the walk's thread waits in betweenFolders()
    bool walkingElsewhere_ = false;        // a walk runs on a thread that parks
    std::atomic<bool> pauseAsked_ = false; // pauses_ > 0, read without the lock
};

// Holds the slot from construction to destruction, when it was free.
class WalkClaim {
public:
    using LockWait = platform::dosfs::FileSystem::LockWait;
    using Refusal = platform::dosfs::FileSystem::WalkLockRefusal;
    // With LockWait::Yes it waits while another process's walk holds the prefix's lock (a signal
    // ends the wait); a walk of this process is never waited for.
    explicit WalkClaim(WalkSlot& slot, LockWait wait = LockWait::No) {
        if (slot.busy()) {
            refusal_ = {true, "another walk of this program is running", {}};
            return;
        }
        if (slot.fs_ != nullptr) {
            auto attempt = slot.fs_->tryLockWalks(wait);
            if (auto* refused =
                    std::get_if<platform::dosfs::FileSystem::WalkLockRefusal>(&attempt)) {
                refusal_ = std::move(*refused);
                return;
            }
            lock_ = std::move(std::get<platform::dosfs::FileSystem::WalkLock>(attempt));
        }
        bool expected = false;
        if (!slot.busy_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            lock_.reset();
            refusal_ = {true, "another walk of this program is running", {}};
            return;
        }
        slot_ = &slot;
    }
    ~WalkClaim() {
        if (slot_ != nullptr) slot_->busy_.store(false, std::memory_order_release);
    }
    WalkClaim(const WalkClaim&) = delete;
    WalkClaim& operator=(const WalkClaim&) = delete;

    bool held() const { return slot_ != nullptr; }
    // The slot held; null when it was not free.
    WalkSlot* slot() const { return slot_; }
    // Not held: why (held: another walk has it, here or in another process, and ends some time;
    // otherwise the lock cannot be had at all).
    const Refusal& refusal() const { return refusal_; }

private:
    WalkSlot* slot_ = nullptr;
    std::optional<platform::dosfs::FileSystem::WalkLock> lock_;
    platform::dosfs::FileSystem::WalkLockRefusal refusal_;
};

// From construction to destruction the slot's walk, when one runs on another thread, stands
// between two folders: the constructor waits until it is parked there (or has ended). Without
// such a walk it costs one atomic read. Pauses nest. Never held by the walk's own thread.
class WalkPause {
public:
    explicit WalkPause(WalkSlot& slot) {
        if (!slot.busy()) return;
        std::unique_lock lock(slot.mutex_);
        if (!slot.walkingElsewhere_) return;
        slot_ = &slot;
        ++slot.pauses_;
        slot.pauseAsked_.store(true, std::memory_order_release);
        slot.changed_.wait(lock, [&] { return slot.parked_ || !slot.walkingElsewhere_; });
    }
    ~WalkPause() {
        if (slot_ == nullptr) return;
        const std::lock_guard lock(slot_->mutex_);
        if (--slot_->pauses_ == 0) slot_->pauseAsked_.store(false, std::memory_order_release);
        slot_->changed_.notify_all();
    }
    WalkPause(const WalkPause&) = delete;
    WalkPause& operator=(const WalkPause&) = delete;

private:
    WalkSlot* slot_ = nullptr;
};

} // namespace kiv::snapshot
