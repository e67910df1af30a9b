#include "zip/item_name.h"

#include <cstring>
#include <vector>

#include "platform/path.h"

using platform::IsSeparator;

namespace {

bool IsLeadByte(char byte) {
    const unsigned char value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}

// First occurrence of pattern at a character boundary from position from on;
// a pattern byte never matches the second byte of a two-byte character.
size_t FindCharacterwise(const std::string& text, size_t from, const char* pattern) {
    const size_t length = std::strlen(pattern);
    for (size_t at = from; at < text.size(); at += IsLeadByte(text[at]) ? 2 : 1) {
        if (text.compare(at, length, pattern) == 0) return at;
    }
    return std::string::npos;
}

// The parent-folder steps inside a name, in the order they are looked for.
constexpr const char* kParentSteps[] = {"\\..\\", "\\../", "/../", "/..\\"};

// Where the name continues after the first rule that applies at cursor, or
// npos when none does.
size_t SkipUnsafePart(const std::string& name, size_t cursor) {
    if (cursor + 1 < name.size() && name[cursor + 1] == ':') {
        return cursor + 2;  // C:
    }
    if (cursor < name.size() && IsSeparator(name[cursor])) return cursor + 1;
    for (const char* step : kParentSteps) {
        const size_t found = FindCharacterwise(name, cursor, step);
        if (found != std::string::npos) return found + std::strlen(step);
    }
    if (name.compare(cursor, 3, "..\\") == 0 || name.compare(cursor, 3, "../") == 0) {
        return cursor + 3;
    }
    return std::string::npos;
}

}  // namespace

std::string SanitiseItemName(const std::string& storedName) {
    size_t cursor = 0;
    for (;;) {
        const size_t next = SkipUnsafePart(storedName, cursor);
        if (next == std::string::npos) return storedName.substr(cursor);
        cursor = next;
    }
}

bool StaysInsideRoot(const std::string& name) {
    std::vector<std::string> steps;
    return platform::WalkRelativePath(name, steps);
}
