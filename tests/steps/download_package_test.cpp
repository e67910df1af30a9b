// The package download against a real server on 127.0.0.1: the request, the
// file it leaves and the step's advance.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>

#include "net/isolated_child.h"
#include "platform/file_system.h"
#include "steps/download_package.h"
#include "support/failing_new.h"
#include "support/loopback_server.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

std::string DownloadRequest(const std::string& target, const std::string& host) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: MyWeb\r\n\r\n";
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ClearProxyEnvironment(); }
    TempFolder work;
    RecordingHost host;
};

struct UrlCase {
    const char* name;
    std::string folder;
    std::string target;
};

void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }

const UrlCase kUrls[] = {
    {"WithFolder", "v2", "/update/v2/p.zip"},
    {"WithoutFolder", "", "/update/p.zip"},
};

class DownloadPackageUrl : public DownloadTest, public ::testing::WithParamInterface<UrlCase> {};

// The work folder as the job holds it, with a backslash.
TEST_P(DownloadPackageUrl, StoresThePackageInTheWorkFolderAndAdvances) {
    LoopbackServer server(HttpReply("200 OK", "PK\x03\x04 package"));
    host.job.serverHost = server.hostPort();
    work.Write("PatchTemp/.keep", "");
    DownloadPackage(host, GetParam().folder, "p.zip", work.path() + "\\PatchTemp");
    EXPECT_EQ(server.Requests(), std::vector<std::string>{DownloadRequest(GetParam().target, server.hostPort())});
    EXPECT_EQ(work.Read("PatchTemp/p.zip"), "PK\x03\x04 package");
    EXPECT_EQ(host.advances, std::vector<int>{STEP_UNPACK});
    EXPECT_TRUE(host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Urls, DownloadPackageUrl, ::testing::ValuesIn(kUrls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, UnreachableServerLeavesNoFileAndStillAdvances) {
    ClosedPort closed;
    host.job.serverHost = closed.hostPort();
    DownloadPackage(host, "", "p.zip", work.path());
    EXPECT_FALSE(work.Exists("p.zip"));
    EXPECT_EQ(host.advances, std::vector<int>{STEP_UNPACK});
    EXPECT_EQ(DownloadToFile("http://" + closed.hostPort() + "/update/p.zip", work / "p.zip"), 0u);
    EXPECT_FALSE(work.Exists("p.zip"));
}

TEST_F(DownloadTest, ExceptionIsShownAndStopsTheSequence) {
    LoopbackServer server(HttpReply("200 OK", "PK"));
    host.job.serverHost = server.hostPort();
    std::string folder, file = "p.zip", workFolder = work.path();
    {
        FailingAllocations outOfMemory(4096);
        DownloadPackage(host, std::move(folder), std::move(file), std::move(workFolder));
    }
    EXPECT_EQ(host.errors, std::vector<std::string>{"std::bad_alloc"});
    EXPECT_TRUE(host.advances.empty());
}

// What the server sends -> what the file holds; the count is its length.
struct BodyCase {
    const char* name;
    std::string reply;
    std::string stored;
};

void PrintTo(const BodyCase& row, std::ostream* out) { *out << row.name; }

const BodyCase kBodies[] = {
    {"NotFoundPageIsStored", HttpReply("404 Not Found", "<h1>Not Found</h1>"), "<h1>Not Found</h1>"},
    {"EmptyBodyLeavesAnEmptyFile", HttpReply("200 OK", ""), ""},
    {"BytesUnchanged", HttpReply("200 OK", std::string("\0\r\n\x1A\xFF%41+", 8)),
     std::string("\0\r\n\x1A\xFF%41+", 8)},
    {"CutShortKeepsWhatArrived", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'z'),
     std::string(300, 'z')},
    {"NoLengthEndsAtClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'n'),
     std::string(5000, 'n')},
};

class DownloadToFileBody : public DownloadTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(DownloadToFileBody, IsStoredAsSent) {
    LoopbackServer server(GetParam().reply);
    work.Write("p.zip", "an older and longer file that must go");
    EXPECT_EQ(DownloadToFile("http://" + server.hostPort() + "/update/p.zip", work / "p.zip"),
              GetParam().stored.size());
    EXPECT_EQ(work.Read("p.zip"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DownloadToFileBody, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, DestinationThatCannotBeOpenedGivesZero) {
    LoopbackServer server(HttpReply("200 OK", "PK"));
    EXPECT_EQ(DownloadToFile("http://" + server.hostPort() + "/update/p.zip", work / "missing/p.zip"), 0u);
    EXPECT_FALSE(work.Exists("missing"));
}

// The download goes direct, whatever proxy the environment names.
TEST_F(DownloadTest, IgnoresTheEnvironmentsProxy) {
    LoopbackServer proxy(HttpReply("200 OK", "from the proxy"));
    LoopbackServer server(HttpReply("200 OK", "PK"));
    setenv("http_proxy", ("http://" + proxy.hostPort()).c_str(), 1);
    const uint32_t count = DownloadToFile("http://" + server.hostPort() + "/update/p.zip", work / "p.zip");
    unsetenv("http_proxy");
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(server.Requests().size(), 1u);
}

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
            LoopbackServer server([&](int socket, const std::string&) {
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

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 256 MiB made on the fly by the server and never stored: the download
// streams it through, so the process grows by far less than the body.
// AddressSanitizer holds freed memory back for a while, so its builds show
// growth that is not the program's; they check the transfer only.
TEST_F(DownloadTest, LargeBodyStreamsWithFlatMemory) {
    constexpr uint64_t kSize = 256ull << 20;
    LoopbackServer server([](int socket, const std::string&) {
        if (!SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n")) return;
        const std::string block(64 << 10, 'b');
        for (uint64_t sent = 0; sent < kSize && SendAll(socket, block); sent += block.size()) {
        }
    });
    const long before = PeakResidentKilobytes();
    EXPECT_EQ(DownloadToFile("http://" + server.hostPort() + "/update/big.zip", "/dev/null"), kSize);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(PeakResidentKilobytes() - before, 32 * 1024);
#else
    (void)before;
#endif
}

}  // namespace
