#pragma once

#include <string>

// The headers of the version query, 131 characters: Accept, User-Agent and
// Content-type lines, then two empty lines that add no header.
std::string RequestHeaderBlock();
