#pragma once
// The folder routines build their paths as the platform's fixed buffers
// allowed: at most 259 characters and the terminator.

#include <cstddef>
#include <string>

constexpr size_t MAX_PATH_CHARS = 259;

inline bool FitsPathLimit(const std::string& path) { return path.size() <= MAX_PATH_CHARS; }

inline bool IsDots(const std::string& name) { return name == "." || name == ".."; }
