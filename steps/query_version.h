#pragma once
// Step 1: ask the update server which package to fetch.

#include <string>
#include <utility>
#include <vector>

#include "steps/step_host.h"

// Returns (packageFolder, packageFile); both empty after a failed request,
// which it has shown with showError.
std::pair<std::string, std::string> QueryVersion(IStepHost& host, const std::string& targetProgram);

// Cuts text at every separator byte, as reading delimited fields from a
// stream does: "a:b:" gives a, b; "" gives nothing.
std::vector<std::string> SplitByChar(const std::string& text, char separator);
