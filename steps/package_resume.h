#pragma once
// Where a package download that broke off goes on: the bytes kept so far,
// the package's whole length, and the validator of the reply they came from,
// so that the next try asks for the rest only if the file is still the same
// (Range with If-Range), and takes what the server answers only when it fits.

#include <cstdint>
#include <string>

#include "net/http.h"
#include "steps/download_sink.h"

struct ResumePoint {
    uint64_t received = 0;            // bytes of the package kept
    uint64_t total = kUnknownLength;  // its length as first announced
    std::string validator;            // ETag, else Last-Modified; empty: no resume
};

// Whether the next try can ask for the rest rather than the whole.
bool CanResume(const ResumePoint& point);

// Makes request ask for bytes N- with If-Range: V when the point can
// resume; else for the whole.
void AskForTheRest(const ResumePoint& point, platform::HttpRequest& request);

// The strong ETag if there is one (If-Range takes no weak "W/" tag), else
// Last-Modified, else "".
std::string ResumeValidator(const std::string& etag, const std::string& lastModified);

// "bytes 100-199/200" -> 100, 199, 200; "bytes 100-199/*" -> total
// kUnknownLength. False for any other form, or last before first.
bool ParseContentRange(const std::string& text, uint64_t& first, uint64_t& last, uint64_t& total);

enum class ResumeVerdict {
    Append,   // a 206 that starts at the point, of the same whole: the rest follows
    Restart,  // a whole reply instead (200, or any status but 206 and 416): from byte 0
    Misfit,   // a 416, or a 206 that does not fit: from byte 0, by a new request
};

// The reply to a ranged request. On Append, total is the package's length
// (the point's, or the range's when the point had none).
ResumeVerdict JudgeResumeReply(const ResumePoint& point, uint32_t status, const std::string& contentRange,
                               uint64_t& total);
