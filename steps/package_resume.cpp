/*
 * Judges whether a broken-off download can go on and whether the server's answer fits the bytes
 * kept. The validator picked from one reply goes back as If-Range in the next request, and that
 * reply's status and Content-Range are then held against the same resume point.
 */
#include "steps/package_resume.h"

#include "platform/decimal.h"

namespace {

// Decimal digits from at, as a number; false without any or beyond 18 of them.
bool ParseNumber(const std::string& text, size_t& at, uint64_t& value) { return ParseDecimal(text, at, 18, value); }

bool Skip(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

bool CanResume(const ResumePoint& point) { return point.received > 0 && !point.validator.empty(); }

void AskForTheRest(const ResumePoint& point, platform::HttpRequest& request) {
    request.ranged = CanResume(point);
    if (!request.ranged) return;
    request.range.first = point.received;
    request.range.ifRange = point.validator;
}

std::string ResumeValidator(const std::string& etag, const std::string& lastModified) {
    if (!etag.empty() && etag.compare(0, 2, "W/") != 0) return etag;
    return lastModified;
}

bool ParseContentRange(const std::string& text, uint64_t& first, uint64_t& last, uint64_t& total) {
    const std::string unit = "bytes ";
    if (text.compare(0, unit.size(), unit) != 0) return false;
    size_t at = unit.size();
    uint64_t a = 0, b = 0, t = kUnknownLength;
    if (!ParseNumber(text, at, a) || !Skip(text, at, '-') || !ParseNumber(text, at, b) || !Skip(text, at, '/')) {
        return false;
    }
    // After a '*' t stays kUnknownLength. A stated total must lie above last, which counts from 0:
    // "100-199/200" passes, "100-200/200" does not.
    if (!Skip(text, at, '*') && (!ParseNumber(text, at, t) || b >= t)) return false;
    // Text left over after the total fails the parse. The outputs are set only after this last
    // check, so a refused text leaves the caller's values as they were.
    if (at != text.size() || b < a) return false;
    first = a;
    last = b;
    total = t;
    return true;
}

ResumeVerdict JudgeResumeReply(const ResumePoint& point, uint32_t status, const std::string& contentRange,
                               uint64_t& total) {
    if (status == 416) return ResumeVerdict::Misfit;
    if (status != 206) return ResumeVerdict::Restart;
    uint64_t first = 0, last = 0, whole = kUnknownLength;
    // With 100 bytes kept the range has to start at 100: an earlier start would repeat bytes when
    // appended, a later one would leave a gap.
    if (!ParseContentRange(contentRange, first, last, whole) || first != point.received) return ResumeVerdict::Misfit;
    if (point.total != kUnknownLength && whole != point.total) return ResumeVerdict::Misfit;
    total = point.total != kUnknownLength ? point.total : whole;
    return ResumeVerdict::Append;
}
