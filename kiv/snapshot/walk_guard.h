#pragma once
// Only one walk over a drive at a time. The walks yield to the event loop after every folder, so
// a command started from a yield could otherwise start a second walk over the same index and
// snapshots. A program keeps one WalkSlot; every walk claims it for its whole length, and a walk
// that finds it taken is refused. Windows ask busy() before they start anything that walks.

namespace kiv::snapshot {

class WalkSlot {
public:
    WalkSlot() = default;
    WalkSlot(const WalkSlot&) = delete;
    WalkSlot& operator=(const WalkSlot&) = delete;

    bool busy() const { return busy_; }

private:
    friend class WalkClaim;
    bool busy_ = false;
};

// Holds the slot from construction to destruction, when it was free.
class WalkClaim {
public:
    explicit WalkClaim(WalkSlot& slot) : slot_(slot.busy_ ? nullptr : &slot) {
        if (slot_ != nullptr) slot_->busy_ = true;
    }
    ~WalkClaim() {
        if (slot_ != nullptr) slot_->busy_ = false;
    }
    WalkClaim(const WalkClaim&) = delete;
    WalkClaim& operator=(const WalkClaim&) = delete;

    bool held() const { return slot_ != nullptr; }

private:
    WalkSlot* slot_;
};

} // namespace kiv::snapshot
