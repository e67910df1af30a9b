#pragma once
// Reader of Windows private profile (INI) files: section names in square
// brackets, one "key = value" a line; names are matched without regard to
// case, spaces around "=" are trimmed and lines starting with ";" ignored.

#include <cstddef>
#include <string>

namespace platform {

// The key's integer value as the Windows reader parses it (optional sign,
// leading digits, "0x" for hexadecimal; "12ab" gives 12, "abc" 0); the
// default when the file, the section or the key is missing or the value empty.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file);

// Copies the key's text (or the default) into buffer, cut to size - 1 bytes
// and zero-terminated; returns the number of bytes copied. One pair of
// enclosing quotes ("..." or '...') is removed from the text.
size_t GetPrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue, char* buffer, size_t size,
                               const std::string& file);

}  // namespace platform
