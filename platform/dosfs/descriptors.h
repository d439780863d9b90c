#pragma once
// How many descriptors this process may open and how many it holds already, so that work that
// holds many open at once (a walk reading folders ahead) can size itself to the room left.

#include <cstddef>

namespace platform::dosfs {

struct DescriptorRoom {
    std::size_t limit; // the soft limit of open descriptors (large when there is none)
    std::size_t held;  // open now
    std::size_t free() const { return limit > held ? limit - held : 0; }
};

DescriptorRoom descriptorRoom();

// Grows this process's descriptor table to hold every descriptor numbered below count, as far as
// the limit allows. The kernel grows the table by doubling as descriptors are opened, and while
// threads share it each growth waits for a grace period of the whole system (milliseconds, tens
// of them on a busy machine); grown in one step before a walk's readers start, it waits once at
// most, and not at all while the process has one thread. The table never shrinks, so this is
// paid once a process. False when it could not be grown; nothing else changes.
bool reserveDescriptors(std::size_t count);

} // namespace platform::dosfs
