// The download onto a disk too small for the package, which only a Linux
// mount namespace of the test's own can give without touching the machine.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "download_test.h"
#include "net/isolated_child.h"
#include "platform/file_system.h"
#include "steps/download_package.h"
#include "support/loopback_server.h"

namespace {

// A package that does not fit: a server that never stops (256 MiB, unless
// the download goes away first) onto a 1 MiB tmpfs in a mount namespace of
// the test's own. The download stops at once, leaves no file and gives the
// room back; a package announced larger than the room never starts.
struct FullDiskCase {
    const char* name;
    std::string headers;
    bool diskFullAlready;
};

void PrintTo(const FullDiskCase& row, std::ostream* out) { *out << row.name; }

const FullDiskCase kFullDisks[] = {
    {"EndlessFillsTheDisk", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false},
    {"EndlessOnAFullDisk", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
    {"LongerThanTheRoomLeft", "HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\n", false},
};

class DownloadToFullDisk : public DownloadTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(DownloadToFullDisk, StopsAtOnceAndLeavesNoFile) {
    const std::string disk = work.path();
    const FullDiskCase& row = GetParam();
    const IsolatedRun run = RunOnSmallDisk(
        disk, "1m",
        [&disk, &row] {
            std::atomic<uint64_t> sent{0};
            LoopbackServer server([&](TestSocket socket, const std::string&) {
                if (!SendAll(socket, row.headers)) return;
                const std::string block(64 << 10, 'z');
                while (sent < (256ull << 20) && SendAll(socket, block)) sent += block.size();
            });
            if (row.diskFullAlready) {
                platform::OutputFile filler;
                const std::string block(4096, 'f');
                if (filler.Create(disk + "/filler")) while (filler.Write(block.data(), block.size())) {}
            }
            const uint64_t freeBefore = platform::FreeSpace(disk);
            const uint32_t count = DownloadToFile("http://" + server.hostPort() + "/update/p.zip", disk + "/p.zip");
            const uint64_t freeAfter = platform::FreeSpace(disk);
            const bool stoppedEarly = sent < (16u << 20);
            return std::to_string(count) + (platform::PathExists(disk + "/p.zip") ? " file" : " no file") +
                   (freeAfter == freeBefore ? " room given back" : " room kept") +
                   (stoppedEarly ? " stopped" : " read on");
        });
    if (!run.permitted) GTEST_SKIP() << "mount namespaces are not permitted here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "0 no file room given back stopped");
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadToFullDisk, ::testing::ValuesIn(kFullDisks),
                         [](const auto& info) { return std::string(info.param.name); });

// The control: a package that fits on the same small disk is stored whole.
TEST_F(DownloadTest, PackageThatFitsASmallDiskIsStored) {
    const std::string disk = work.path();
    const IsolatedRun run = RunOnSmallDisk(
        disk, "1m",
        [&disk] {
            LoopbackServer server(HttpReply("200 OK", std::string(512 << 10, 'p')));
            const uint32_t count = DownloadToFile("http://" + server.hostPort() + "/update/p.zip", disk + "/p.zip");
            std::string stored;
            platform::InputFile file;
            if (file.Open(disk + "/p.zip")) stored = std::to_string(file.Size());
            return std::to_string(count) + " " + stored;
        });
    if (!run.permitted) GTEST_SKIP() << "mount namespaces are not permitted here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "524288 524288");
}

}  // namespace
