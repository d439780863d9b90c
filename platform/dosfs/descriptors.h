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

} // namespace platform::dosfs
