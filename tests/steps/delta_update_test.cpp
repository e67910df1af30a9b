// The delta step on a scripted network: a real package and its manifest,
// a program folder that holds one of its two files already, and the one
// range request the other needs. Each sequence of replies -> the outcome,
// the requests asked, the tree left below the work folder, and the log.

#include "steps/delta_update.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "sign/package_hash.h"
#include "support/fake_http.h"
#include "support/log_tail.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace {

const std::string kServer = "127.0.0.1:8080";
const std::string kPackageUrl = "http://" + kServer + "/update/v2/p.zip";
const std::string kPatchFile = "p.zip.patch-from-1";
const std::string kPatchUrl = "http://" + kServer + "/update/v2/" + kPatchFile;
const std::string kETag = "\"v1\"";
const std::string kKept = "keep.txt";
const std::string kFetched = "data/new.bin";

std::string Text(unsigned seed, size_t size) {
    std::string text;
    for (unsigned n = seed; text.size() < size; n = n * 1103515245u + 12345u) {
        text += "word" + std::to_string(n % 977) + (n % 7 == 0 ? "\n" : " ");
    }
    return text.substr(0, size);
}

ItemDigest HashOf(const std::string& data) {
    ItemHash hash;
    hash.Add(data.data(), data.size());
    return hash.Final();
}

// As publish makes one: level 19 in patch mode, the old data as the prefix.
std::string MakePatch(const std::string& old, const std::string& made) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
    ZSTD_CCtx_refPrefix(context, old.data(), old.size());
    std::string patch(ZSTD_compressBound(made.size()), '\0');
    const size_t size = ZSTD_compress2(context, &patch[0], patch.size(), made.data(), made.size());
    ZSTD_freeCCtx(context);
    patch.resize(ZSTD_isError(size) ? 0 : size);
    return patch;
}

// A package of two stored files, the one the program folder keeps first,
// and its manifest. The fetched file's record runs to the package's end.
struct TestRelease {
    TestRelease(size_t keptSize, size_t fetchedSize) : kept(Text(1, keptSize)), fetched(Text(2, fetchedSize)) {
        package = BuildZip({TestZipItem(kKept, kept), TestZipItem(kFetched, fetched)});
        first = 30 + kKept.size() + kept.size();
        uint64_t offset = 0;
        for (const auto& [path, data] : {std::pair{kKept, kept}, std::pair{kFetched, fetched}}) {
            ManifestItem item;
            item.path = path;
            item.size = data.size();
            item.mode = 0100644;
            item.time = 1798000000;
            item.hash = HashOf(data);
            item.offset = offset;
            item.compressedSize = data.size();
            manifest.items.push_back(item);
            offset = first;
        }
        manifest.format = 1;
        manifest.program = "app.sh";
        manifest.version = "2.0";
        manifest.release = 2;
        manifest.packageName = "p.zip";
        manifest.packageLength = package.size();
    }

    std::string Range() const { return "bytes " + std::to_string(first) + "-" + std::to_string(Last()) + "/" + std::to_string(package.size()); }
    uint64_t Last() const { return package.size() - 1; }

    std::string kept, fetched, package;
    uint64_t first = 0;  // of the fetched file's record
    ReleaseManifest manifest;
};

const TestRelease kRelease(300000, 100000);
const std::string kPlanLine = "delta : keep 1, patch 0, fetch 1 : 0.1 MB of 0.4 MB";

// "bytes=F-L", with If-Range when given.
std::string Asked(uint64_t from, const std::string& validator = "") {
    return "bytes=" + std::to_string(from) + "-" + std::to_string(kRelease.Last()) +
           (validator.empty() ? "" : " If-Range: " + validator);
}

// A 206 of body under the Content-Range given.
FakeReply Partial(const std::string& contentRange, std::string body, const std::string& etag = kETag) {
    return With("ETag", etag, With("Content-Range", contentRange, Reply(206, std::move(body))));
}

// The package from `from` on, as asked.
FakeReply Rest(uint64_t from, const std::string& etag = kETag) {
    return Partial("bytes " + std::to_string(from) + "-" + std::to_string(kRelease.Last()) + "/" +
                       std::to_string(kRelease.package.size()),
                   kRelease.package.substr(from), etag);
}

// The rest from `from` on announced, cut after `count` bytes.
FakeReply CutRest(uint64_t from, size_t count) {
    FakeReply reply = Rest(from);
    reply.length = reply.body.size();
    reply.body.resize(count);
    reply.cut = 12030;
    return reply;
}

// The fetched file's record with one byte of its data changed.
std::string Damaged() {
    std::string body = kRelease.package.substr(kRelease.first);
    body[30 + kFetched.size() + 5000] ^= 0x20;
    return body;
}

std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(head, 0) == 0; });
    return found;
}

class DeltaUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        host.job.serverHost = kServer;
        host.job.retries = 3;
        host.job.appFolder = app.path();
        host.job.workFolder = work.path();
        host.log = &log.logger;
    }

    // The release checked, and the program folder of the one before: the
    // kept file as it is, the fetched one in an older form.
    void Install(const TestRelease& release, const std::string& fetchedBefore = "an older form\n") {
        auto checked = std::make_shared<SignedRelease>();
        checked->manifest = release.manifest;
        host.job.release = checked;
        app.Write(kKept, release.kept);
        app.Write(kFetched, fetchedBefore);
    }

    // Every request went to url and was let go.
    void ExpectRequests(const std::string& url, const std::vector<std::string>& ranges) {
        ASSERT_EQ(host.http.requests.size(), ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(host.http.requests[i].sent, "GET " + url + " as MyWeb, direct") << "request " << i;
            EXPECT_EQ(host.http.requests[i].range, ranges[i]) << "request " << i;
            EXPECT_TRUE(host.http.requests[i].released) << "request " << i;
        }
    }

    // The retries' pauses, which reach the host in slices of at most 50 ms
    // (a plan that failed elsewhere ends them too): the back-off of the
    // retries 1 to n, each 1 s << (k - 1) within a quarter.
    void ExpectPausesOf(size_t retries) {
        long long total = 0;
        for (const std::chrono::milliseconds pause : host.pauses) {
            EXPECT_LE(pause.count(), 50);
            total += pause.count();
        }
        const long long base = 1000ll * ((1ll << retries) - 1);
        EXPECT_GE(total, base * 3 / 4);
        EXPECT_LE(total, base * 5 / 4);
    }

    // The tree holds the fetched file alone, the release's.
    void ExpectTree(const std::string& fetched) {
        EXPECT_EQ(work.Read("temp/" + kFetched), fetched);
        EXPECT_FALSE(work.Exists("temp/" + kKept));
    }

    TempFolder app;
    TempFolder work;
    PrivateLog log;
    FakeHttpHost host;
};

struct ReplyCase {
    const char* name;
    std::vector<FakeReply> script;
    DeltaOutcome outcome;
    std::vector<std::string> asked;  // each request's range
    std::string refused;             // the fallback's reason; "" for none
    size_t retries;
    std::string logged;  // a line the log holds; "" for none in particular
};

void PrintTo(const ReplyCase& row, std::ostream* out) { *out << row.name; }

const std::string kWanted = "bytes " + std::to_string(kRelease.first) + "-" + std::to_string(kRelease.Last()) + " were asked";
const std::string kOtherStart = "bytes " + std::to_string(kRelease.first - 1) + "-" + std::to_string(kRelease.Last()) + "/" +
                                std::to_string(kRelease.package.size());
const std::string kOtherTotal = "bytes " + std::to_string(kRelease.first) + "-" + std::to_string(kRelease.Last()) + "/" +
                                std::to_string(kRelease.package.size() + 1);

const ReplyCase kReplies[] = {
    {"PartialContentMakesTheFile", {Rest(kRelease.first)}, DeltaOutcome::Ready, {Asked(kRelease.first)}, "", 0, ""},
    {"WholeFileWhereARangeWasAsked", {Reply(200, kRelease.package)}, DeltaOutcome::Whole, {Asked(kRelease.first)},
     "HTTP status 200 where 206 was asked (" + kPackageUrl + ")", 0, ""},
    {"NotSatisfiable", {Reply(416, "")}, DeltaOutcome::Whole, {Asked(kRelease.first)},
     "HTTP status 416 where 206 was asked (" + kPackageUrl + ")", 0, ""},
    {"RangeThatStartsElsewhere",
     {Partial(kOtherStart, kRelease.package.substr(kRelease.first - 1))}, DeltaOutcome::Whole,
     {Asked(kRelease.first)}, "Content-Range \"" + kOtherStart + "\" where " + kWanted + " (" + kPackageUrl + ")", 0,
     ""},
    {"RangeOfAnotherLength", {Partial(kOtherTotal, kRelease.package.substr(kRelease.first))},
     DeltaOutcome::Whole, {Asked(kRelease.first)},
     "Content-Range \"" + kOtherTotal + "\" where " + kWanted + " (" + kPackageUrl + ")", 0, ""},
    {"CutThenTheRestFromWhereItBroke", {CutRest(kRelease.first, 40000), Rest(kRelease.first + 40000)},
     DeltaOutcome::Ready, {Asked(kRelease.first), Asked(kRelease.first + 40000, kETag)}, "", 1,
     " s : network error 12030 (" + kPackageUrl + ")"},
    {"FileChangedBetweenTries", {CutRest(kRelease.first, 40000), Rest(kRelease.first + 40000, "\"v2\"")},
     DeltaOutcome::Whole, {Asked(kRelease.first), Asked(kRelease.first + 40000, kETag)},
     "the file changed between two requests (" + kPackageUrl + ")", 1, ""},
    {"BusyUntilTheRetriesRunOut",
     {Reply(503, "busy"), Reply(503, "busy"), Reply(503, "busy"), Reply(503, "busy")}, DeltaOutcome::Whole,
     {Asked(kRelease.first), Asked(kRelease.first), Asked(kRelease.first), Asked(kRelease.first)},
     "HTTP status 503 (" + kPackageUrl + ")", 3, " s : HTTP status 503 (" + kPackageUrl + ")"},
    {"BytesThatAreNotTheFile", {Partial(kRelease.Range(), Damaged())}, DeltaOutcome::Whole,
     {Asked(kRelease.first)}, "the item \"" + kFetched + "\" does not match its size or hash", 0, ""},
};

class DeltaUpdateReplies : public DeltaUpdate, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(DeltaUpdateReplies, GiveTheTreeOrTheWholePackage) {
    const ReplyCase& row = GetParam();
    Install(kRelease);
    host.http.script.assign(row.script.begin(), row.script.end());
    EXPECT_EQ(FetchByDelta(host, kPackageUrl), row.outcome);
    ExpectRequests(kPackageUrl, row.asked);
    ExpectPausesOf(row.retries);
    if (row.outcome == DeltaOutcome::Ready) {
        ExpectTree(kRelease.fetched);
    } else {
        EXPECT_FALSE(work.Exists("temp"));
    }
    const std::vector<std::string> lines = LogMessages(log.tail);
    EXPECT_EQ(StartingWith(lines, "delta : "), std::vector<std::string>{kPlanLine});
    const std::vector<std::string> refused = StartingWith(lines, "delta refused : ");
    if (row.refused.empty()) {
        EXPECT_TRUE(refused.empty()) << refused.front();
    } else {
        EXPECT_EQ(refused, std::vector<std::string>{"delta refused : " + row.refused + "; the whole package instead"});
    }
    const std::vector<std::string> retries = StartingWith(lines, "retry ");
    EXPECT_EQ(retries.size(), row.retries);
    if (!row.logged.empty()) {
        EXPECT_TRUE(std::any_of(retries.begin(), retries.end(), [&](const std::string& line) {
            return line.size() >= row.logged.size() && line.compare(line.size() - row.logged.size(), std::string::npos, row.logged) == 0;
        })) << "no retry line ending " << row.logged;
    }
    EXPECT_EQ(app.Read(kKept), kRelease.kept);
    EXPECT_TRUE(host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Script, DeltaUpdateReplies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeltaUpdate, StopWhileReadingLeavesNoTree) {
    Install(kRelease);
    FakeReply reply = Rest(kRelease.first);
    reply.beforeRead = [this](uint64_t) { host.stop = true; };
    host.http.script = {reply};
    EXPECT_EQ(FetchByDelta(host, kPackageUrl), DeltaOutcome::Stopped);
    ExpectRequests(kPackageUrl, {Asked(kRelease.first)});
    EXPECT_FALSE(work.Exists("temp"));
    const std::vector<std::string> lines = LogMessages(log.tail);
    EXPECT_EQ(StartingWith(lines, "delta : "), std::vector<std::string>{kPlanLine});
    EXPECT_TRUE(StartingWith(lines, "delta refused : ").empty());
}

// Nothing installed is the release's: a plan would be the package in pieces.
TEST_F(DeltaUpdate, NothingToBuildOnAsksForNothing) {
    Install(kRelease);
    app.Write(kKept, std::string(kRelease.kept.size(), 'x'));
    EXPECT_EQ(FetchByDelta(host, kPackageUrl), DeltaOutcome::Whole);
    EXPECT_TRUE(host.http.requests.empty());
    EXPECT_EQ(LogMessages(log.tail), std::vector<std::string>{});
    EXPECT_FALSE(work.Exists("temp"));
}

TEST_F(DeltaUpdate, APlanOverNinetyPercentIsNotTaken) {
    const TestRelease release(1000, 300000);
    Install(release);
    EXPECT_EQ(FetchByDelta(host, kPackageUrl), DeltaOutcome::Whole);
    EXPECT_TRUE(host.http.requests.empty());
    EXPECT_EQ(StartingWith(LogMessages(log.tail), "delta "),
              std::vector<std::string>{"delta : the whole package : the plan's 0.3 MB is over 90% of 0.3 MB"});
    EXPECT_FALSE(work.Exists("temp"));
}

// The fetched file made from the installed one by a patch in the patch file
// beside the package, behind another patch of that file.
TEST_F(DeltaUpdate, APatchMakesTheFileFromTheInstalledOne) {
    const std::string before = kRelease.fetched.substr(0, 50000) + "a line that went\n" + kRelease.fetched.substr(50000);
    const std::string patch = MakePatch(before, kRelease.fetched);
    ASSERT_FALSE(patch.empty());
    TestRelease release = kRelease;
    ManifestPatch listed;
    listed.file = kPatchFile;
    listed.offset = 100;
    listed.length = patch.size();
    listed.hash = HashOf(patch);
    listed.oldHash = HashOf(before);
    listed.item = 1;  // the fetched item, after the kept one
    release.manifest.patches.push_back(listed);
    Install(release, before);
    const uint64_t last = listed.offset + patch.size() - 1;
    host.http.script = {Partial("bytes 100-" + std::to_string(last) + "/" + std::to_string(last + 1 + 200), patch)};
    EXPECT_EQ(FetchByDelta(host, kPackageUrl), DeltaOutcome::Ready);
    ExpectRequests(kPatchUrl, {"bytes=100-" + std::to_string(last)});
    ExpectTree(kRelease.fetched);
    EXPECT_EQ(app.Read(kFetched), before);
    const std::vector<std::string> lines = LogMessages(log.tail);
    EXPECT_EQ(StartingWith(lines, "delta "), std::vector<std::string>{"delta : keep 1, patch 1, fetch 0 : 0.0 MB of 0.4 MB"});
}

}  // namespace
