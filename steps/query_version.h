#pragma once
// Step 1: ask the update server which package to fetch.

#include <string>
#include <utility>
#include <vector>

#include "steps/step_host.h"

// Returns (packageFolder, packageFile); both empty after a failed request,
// which it has shown with showError.
std::pair<std::string, std::string> QueryVersion(IStepHost& host, const std::string& targetProgram);

// The server's reply "x:file:folder[:...]" as (packageFolder, packageFile);
// missing fields are empty, and a file name with a path in it counts as none.
std::pair<std::string, std::string> ParseVersionReply(const std::string& reply);

// Cuts text at every separator byte, as reading delimited fields from a
// stream does: "a:b:" gives a, b; "" gives nothing.
std::vector<std::string> SplitByChar(const std::string& text, char separator);
