#pragma once
// Paths as plain text, the Windows way: "\" and "/" both separate, a path is
// joined with "\", and every path holds at most 259 characters (the
// platform's 260-byte buffers with their terminator). The file layer takes
// such paths as they are.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

constexpr size_t kMaxPathLength = 259;

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Everything before the last separator: a\b/c.txt -> a\b, a\b\ -> a\b,
// c.txt -> "" (no folder).
std::string FolderOf(const std::string& path);

// folder + "\" + name: C:\app, x.dll -> C:\app\x.dll
std::string JoinPath(const std::string& folder, const std::string& name);

// The steps a relative path walks, as the file layer reads it: empty and "."
// steps dropped, ".." taking one back: a\./b/../c -> a, c. False (and steps
// as far as they came) when a ".." climbs above the start: .. or a/../../b.
bool WalkRelativePath(const std::string& path, std::vector<std::string>& steps);

inline bool FitsPathLimit(const std::string& path) { return path.size() <= kMaxPathLength; }

// A folder is listed through its search pattern, folder + "\*.*", which must
// fit the limit as well.
inline bool FitsListingLimit(const std::string& folder) {
    return FitsPathLimit(JoinPath(folder, "*.*"));
}

// The entries "." and ".." that every folder listing holds.
inline bool IsDots(const std::string& name) { return name == "." || name == ".."; }

}  // namespace platform
