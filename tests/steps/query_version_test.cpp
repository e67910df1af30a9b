// The version query against a real server on 127.0.0.1: which package the
// reply names, and what the user sees when the request fails.

#include <gtest/gtest.h>

#include "steps/query_version.h"
#include "steps/step_guard.h"
#include "support/failing_new.h"
#include "support/loopback_server.h"
#include "support/recording_host.h"

namespace {

const std::string kNetworkError = "네트워크 오류입니다. 네트워크 상태를 확인해 주세요. ";

class QueryVersionTest : public ::testing::Test {
protected:
    // Proxy settings inherited from the machine could otherwise come between the query and
    // 127.0.0.1.
    void SetUp() override { ClearProxyEnvironment(); }
    RecordingHost host;
};

TEST_F(QueryVersionTest, AsksForTheTargetProgramsPackage) {
    LoopbackServer server(HttpReply("200 OK", "X:Y:Z"));
    host.job.serverHost = server.hostPort();
    QueryVersion(host, "bin/Velmora.exe");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // Only the request line is compared, so headers may change freely. The slash in the program's
    // path is sent unescaped.
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              "GET /version/appinfo.php?filename=bin/Velmora.exe&format=json HTTP/1.1");
}

// Reply (percent escapes decoded) -> package file (field 1) and folder (field 2).
struct ReplyCase {
    const char* name;
    std::string reply;
    std::string file;
    std::string folder;
};

void PrintTo(const ReplyCase& row, std::ostream* out) { *out << row.name; }

// Percent escapes are decoded before the cut, so "X%3AY%3AZ" gives the same fields as "X:Y:Z". A
// file name with a slash or backslash comes back empty while the folder is still returned, and
// nothing is trimmed, neither spaces nor a line break.
const ReplyCase kReplies[] = {
    {"FileAndFolder", "X:Y:Z", "Y", "Z"},
    {"NoFolder", "X:Y", "Y", ""},
    {"NoFolderAfterColon", "X:Y:", "Y", ""},
    {"FolderButNoFile", "X::Z", "", "Z"},
    {"SlashInFile", "X:a/Y:Z", "", "Z"},
    {"BackslashInFile", "X:a\\Y:Z", "", "Z"},
    {"LineBreakStaysInFolder", "X:Y:Z\r\n", "Y", "Z\r\n"},
    {"LaterFieldsIgnored", "X:Y:Z:W", "Y", "Z"},
    {"EncodedColons", "X%3AY%3AZ", "Y", "Z"},
    {"SpacesKept", " X : Y : Z ", " Y ", " Z "},
    {"NoColon", "XYZ", "", ""},
    {"Empty", "", "", ""},
};

class QueryVersionReply : public QueryVersionTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(QueryVersionReply, NamesThePackage) {
    LoopbackServer server(HttpReply("200 OK", GetParam().reply));
    host.job.serverHost = server.hostPort();
    // The folder comes first in the pair. Both halves are strings, so swapping them would still
    // compile.
    const auto [folder, file] = QueryVersion(host, "Velmora.exe");
    EXPECT_EQ(file, GetParam().file);
    EXPECT_EQ(folder, GetParam().folder);
    // A reply without a usable file name shows no error here; the caller has to look for an empty
    // file.
    EXPECT_TRUE(host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, QueryVersionReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryVersionTest, UnreachableServerShowsCannotConnect) {
    ClosedPort closed;
    host.job.serverHost = closed.hostPort();
    // The pair is as empty as after an empty reply, so only the error shown tells the two apart.
    EXPECT_EQ(QueryVersion(host, "Velmora.exe"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(host.errors, std::vector<std::string>{kNetworkError + "(Cannot connect)"});
}

// An exception inside the request reaches the step's boundary, which shows its text.
TEST_F(QueryVersionTest, ExceptionIsShownByTheBoundary) {
    LoopbackServer server(HttpReply("200 OK", "X:Y:Z"));
    host.job.serverHost = server.hostPort();
    StepOutcome outcome = StepOutcome::Next;
    {
        // The block ends this object's life before the checks below, which allocate strings and
        // vectors themselves.
        FailingAllocations outOfMemory(4096);
        // As the sequencer runs it.
        outcome = RunGuarded(
            [](IStepHost& h) {
                QueryVersion(h, "Velmora.exe");
                // Reached only if the query swallowed the exception; the outcome would then be
                // Next and the test would fail.
                return StepOutcome::Next;
            },
            host);
    }
    EXPECT_EQ(outcome, StepOutcome::Stop);
    EXPECT_EQ(host.errors, std::vector<std::string>{"std::bad_alloc"});
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
};

void PrintTo(const SplitCase& row, std::ostream* out) { *out << row.name; }

// An empty piece is kept at the front and in the middle but not at the end: "a::b" gives three
// pieces, "a:b:" only two, and an empty text none. The number of separators therefore does not
// tell how many pieces there are.
const SplitCase kSplits[] = {
    {"Empty", "", {}},
    {"OnlySeparator", ":", {""}},
    {"NoSeparator", "abc", {"abc"}},
    {"Two", "a:b", {"a", "b"}},
    {"NoTrailingEmptyPiece", "a:b:", {"a", "b"}},
    {"LeadingEmptyPiece", ":a", {"", "a"}},
    {"EmptyPieceBetween", "a::b", {"a", "", "b"}},
    {"LineBreakStays", "a:b\r\n", {"a", "b\r\n"}},
};

class SplitByCharCase : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitByCharCase, Cuts) { EXPECT_EQ(SplitByChar(GetParam().text, ':'), GetParam().pieces); }

INSTANTIATE_TEST_SUITE_P(Table, SplitByCharCase, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
