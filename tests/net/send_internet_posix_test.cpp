// The version request where no name can resolve, which only a Linux network
// namespace of the test's own gives without asking this machine's resolver.

#include <gtest/gtest.h>
#include <sched.h>

#include "isolated_child.h"
#include "net/send_internet.h"
#include "support/log_tail.h"

namespace {

// The child has no network at all, so no resolver of this machine is ever asked.
TEST(SendInternetWithoutNetwork, UnknownHostIsNotResolved) {
    const IsolatedRun run = RunIsolated(
        CLONE_NEWNET, [] { return true; },
        [] {
            PrivateLog log;
            std::string response = "kept";
            const uint32_t code =
                Send_Internet(log.logger, "http://update.invalid/version", "filename=Velmora.exe&format=json", response);
            return std::to_string(code) + " " + response;
        });
    if (!run.permitted) GTEST_SKIP() << "network namespaces are not permitted here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "12007 kept");
}

}  // namespace
