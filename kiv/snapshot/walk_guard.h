#pragma once
// Only one walk over a drive at a time. The walks yield to the event loop after every folder, so
// a command started from a yield could otherwise start a second walk over the same index and
// snapshots; and another program on the same prefix (the command line, a second window) could
// walk the same drives. A program keeps one WalkSlot; every walk claims it for its whole length,
// and a walk that finds it taken, here or by another process on the prefix, is refused. Windows
// ask busy() before they start anything that walks.

#include "platform/dosfs/filesystem.h"

#include <optional>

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
    bool busy() const { return busy_; }

private:
    friend class WalkClaim;
    const platform::dosfs::FileSystem* fs_ = nullptr;
    bool busy_ = false;
};

// Holds the slot from construction to destruction, when it was free.
class WalkClaim {
public:
    explicit WalkClaim(WalkSlot& slot) {
        if (slot.busy_) return;
        if (slot.fs_ != nullptr) {
            lock_ = slot.fs_->lockWalks();
            if (!lock_) return;
        }
        slot_ = &slot;
        slot_->busy_ = true;
    }
    ~WalkClaim() {
        if (slot_ != nullptr) slot_->busy_ = false;
    }
    WalkClaim(const WalkClaim&) = delete;
    WalkClaim& operator=(const WalkClaim&) = delete;

    bool held() const { return slot_ != nullptr; }

private:
    WalkSlot* slot_ = nullptr;
    std::optional<platform::dosfs::FileSystem::WalkLock> lock_;
};

} // namespace kiv::snapshot
