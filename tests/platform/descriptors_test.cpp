/*
 * Checks that room for file descriptors can be reserved ahead: the kernel's table must grow, while
 * the number of descriptors held stays as it was. The table size is read from /proc, so the tests
 * need Linux.
 */
#include "platform/dosfs/descriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {

// The size of this process's descriptor table, as the kernel tells it.
std::size_t tableSize() {
    // "FDSize:" has seven characters, and stoul skips the blank space after it. Without such a
    // line the answer is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
    return 0;
}

using platform::dosfs::descriptorRoom;
using platform::dosfs::reserveDescriptors;

TEST(Descriptors, ReservingGrowsTheTableAndLeavesNothingOpen) {
    const std::size_t held = descriptorRoom().held;
    // Past what the table holds now, whatever earlier tests opened.
    const std::size_t wanted =
        std::min<std::size_t>(descriptorRoom().limit, std::max<std::size_t>(4096, 2 * tableSize()));
    ASSERT_LT(tableSize(), wanted);
    ASSERT_TRUE(reserveDescriptors(wanted));
    EXPECT_GE(tableSize(), wanted);
    EXPECT_EQ(descriptorRoom().held, held);
}

TEST(Descriptors, ReservingPastTheLimitStopsAtIt) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::size_t held = descriptorRoom().held;
    // Asking for 1048576 under a limit of 300 still succeeds, because the request is cut to the
    // limit.
    const bool reserved = reserveDescriptors(1u << 20);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(reserved);
    EXPECT_GE(tableSize(), 300u);
    EXPECT_EQ(descriptorRoom().held, held);
}

} // namespace
