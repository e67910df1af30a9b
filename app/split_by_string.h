#pragma once

#include <string>
#include <vector>

// Cuts text at every occurrence of separator, left to right, without
// overlapping matches: ("a///b", "//") gives a, /b. Always one piece more
// than there were matches. An empty separator gives the whole text.
std::vector<std::string> SplitByString(const std::string& text, const std::string& separator);
