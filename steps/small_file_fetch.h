#pragma once
// A small file beside the package (its signature, the release manifest),
// fetched as the package is (PackageRequest), tried again after a failure
// that can pass, read at most to a bound and never held beyond it.

#include <cstddef>
#include <string>

#include "steps/step_host.h"

enum class SmallFetch {
    Whole,     // text holds the file
    Missing,   // no 200 reply came (detail: " (HTTP status 404)", " (network error 12029)")
    TooLarge,  // longer than the bound: announced so, or read past it
    Stopped,   // the user asked to stop
};

SmallFetch FetchSmallFile(IStepHost& host, const char* function, const std::string& url, size_t limit,
                          std::string& text, std::string& detail);
