// The version query on a scripted network, no server: the request as it is
// opened, the text a failure's code shows, and an exception inside the
// request reaching the step's boundary.

#include <gtest/gtest.h>

#include <stdexcept>

#include "net/request_headers.h"
#include "steps/query_version.h"
#include "steps/step_guard.h"
#include "support/fake_http.h"
#include "support/log_tail.h"

namespace {

const std::string kNetworkError = "네트워크 오류입니다. 네트워크 상태를 확인해 주세요. ";
const std::string kRequestSent =
    "GET http://127.0.0.1:8080/version/appinfo.php?filename=Velmora.exe&format=json as Request, via proxy";

// The message part of each log line: "[INFO]  ... [f:1] : text" -> "text".
std::vector<std::string> Messages(const LogTail& tail) {
    std::vector<std::string> messages;
    for (const std::string& line : tail.Lines()) messages.push_back(line.substr(line.find("] : ") + 4));
    return messages;
}

const std::vector<std::string> kRequestLines = {"URL : http://127.0.0.1:8080/version/appinfo.php",
                                                "POST Msg : filename=Velmora.exe&format=json"};

class FakeQueryVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.job.serverHost = "127.0.0.1:8080";
        host.log = &log.logger;
    }
    PrivateLog log;
    FakeHttpHost host;
};

TEST_F(FakeQueryVersionTest, OpensTheRequestWithItsHeadersAndLogsIt) {
    host.http.script = {Reply(200, "X%3Ap.zip%3Av2")};
    EXPECT_EQ(QueryVersion(host, "Velmora.exe"), (std::pair<std::string, std::string>{"v2", "p.zip"}));
    ASSERT_EQ(host.http.requests.size(), 1u);
    const FakeRequestRecord& request = host.http.requests[0];
    EXPECT_EQ(request.sent, kRequestSent);
    EXPECT_EQ(request.headers, RequestHeaderBlock());
    EXPECT_EQ(request.range, "");
    EXPECT_TRUE(request.released);
    std::vector<std::string> lines = kRequestLines;
    lines.push_back("response : X:p.zip:v2");
    EXPECT_EQ(Messages(log.tail), lines);
}

// How the request ends -> the text after the network error message.
struct FailureCase {
    const char* name;
    FakeReply reply;
    std::string text;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

const FailureCase kFailures[] = {
    {"CannotConnect", Failure(12029), "(Cannot connect)"},
    {"NameNotResolved", Failure(12007), "(Service Name Not Resolved)"},
    {"Timeout", Failure(12002), "(Timeout)"},
    {"CodeWithoutAnyText", Failure(12345), "(UnKnown)"},
    {"CutInsideTheFolderField", CutReply("X:p.zip:v2/su", 100), "(Connection Aborted)"},
    {"ResetMidway", CutReply("X:p.zip", 100, 12031), "(Connection Reset)"},
};

class FakeQueryVersionFailure : public FakeQueryVersionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FakeQueryVersionFailure, ShowsTheCodesTextAndNamesNoPackage) {
    host.http.script = {GetParam().reply};
    EXPECT_EQ(QueryVersion(host, "Velmora.exe"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(host.errors, std::vector<std::string>{kNetworkError + GetParam().text});
    ASSERT_EQ(host.http.requests.size(), 1u);
    EXPECT_TRUE(host.http.requests[0].released);
    EXPECT_EQ(Messages(log.tail), kRequestLines);  // no reply logged
}

INSTANTIATE_TEST_SUITE_P(Failures, FakeQueryVersionFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// An exception while the reply is read is not the request's to catch: it
// reaches the step's boundary, which shows its text, and the handles go.
TEST_F(FakeQueryVersionTest, ExceptionInsideTheRequestIsShownByTheBoundary) {
    FakeReply reply = Reply(200, "X:p.zip:v2");
    reply.beforeRead = [](uint64_t) { throw std::runtime_error("reply buffer lost"); };
    host.http.script = {reply};
    const StepOutcome outcome = RunGuarded(
        [](IStepHost& h) {
            QueryVersion(h, "Velmora.exe");
            return StepOutcome::Next;
        },
        host);
    EXPECT_EQ(outcome, StepOutcome::Stop);
    EXPECT_EQ(host.errors, std::vector<std::string>{"reply buffer lost"});
    ASSERT_EQ(host.http.requests.size(), 1u);
    EXPECT_TRUE(host.http.requests[0].released);
    EXPECT_EQ(Messages(log.tail), kRequestLines);
}

}  // namespace
