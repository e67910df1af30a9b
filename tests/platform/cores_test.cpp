// The usable cores follow the affinity that the process is given.

#include <gtest/gtest.h>

#include <thread>

#include "platform/cores.h"
#include "support/this_process.h"

namespace {

TEST(UsableCores, AreTheCoresTheAffinityAllows) {
    const unsigned all = platform::UsableCores();
    EXPECT_GE(all, 1u);
    const unsigned online = std::thread::hardware_concurrency();
    if (online > 0) {
        EXPECT_LE(all, online);
    }
    {
        const OneCore one;
        EXPECT_EQ(platform::UsableCores(), 1u);
    }
    EXPECT_EQ(platform::UsableCores(), all);
}

}  // namespace
