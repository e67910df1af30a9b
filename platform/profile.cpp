/*
 * Looks up single values in an INI-style text file. Both public readers go through FindValue,
 * which opens the file anew and scans it to the first match, so no state is kept between calls.
 * The integer reader then parses the text found, while the string reader cuts it to fit the
 * caller's buffer.
 */
#include "platform/profile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

namespace {

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // A character outside the set exists here, so find_last_not_of can't return npos.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to ASCII case; other bytes (CP949) must be equal.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// "text" or 'text' -> text; one pair only.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The key's value, trimmed and unquoted; false when the file, the section or
// the key is missing.
bool FindValue(const std::string& section, const std::string& key, const std::string& file,
               std::string& value) {
    std::ifstream in(ToSystemPath(file), std::ios::binary);
    if (!in) return false;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';') continue;
        if (text.front() == '[') {
            // "[net]" has its bracket at 4, so 3 characters are taken. With no "]", npos - 1 still
            // exceeds the line's length and substr takes the rest.
            const std::string_view name = text.substr(1, text.find(']') - 1);
            // Set anew at each header, so a section that appears twice is searched in both places.
            inSection = SameName(Trim(name), section);
            continue;
        }
        if (!inSection) continue;
        const size_t equals = text.find('=');
        if (!SameName(Trim(text.substr(0, equals)), key)) continue;
        // A line without "=" is a key with an empty value. Trimming comes before unquoting, so
        // blanks inside the quotes survive.
        value = equals == std::string_view::npos ? std::string()
                                                 : std::string(Unquote(Trim(text.substr(equals + 1))));
        return true;
    }
    return false;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "-12x" -> -12, "0x1F" -> 31, "abc" -> 0; the result wraps at 32 bits.
int ParseProfileInt(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        // DigitValue knows hex letters in either base, so this check ends "12ab" at 12 in decimal.
        if (digit < 0 || digit >= base) break;
        // Unsigned, since signed overflow would be undefined: 4294967295 comes out as -1.
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file) {
    std::string value;
    // An empty value reads as no value at all, as the Windows reader has it.
    if (!FindValue(section, key, file, value) || value.empty()) return defaultValue;
    return ParseProfileInt(value);
}

size_t GetPrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue, char* buffer, size_t size,
                               const std::string& file) {
    if (buffer == nullptr || size == 0) return 0;
    std::string value;
    // Only a missing key takes the default; a key that is present but empty gives "", unlike in
    // GetPrivateProfileInt.
    if (!FindValue(section, key, file, value)) value = defaultValue;
    // size is at least 1 here, so size - 1 can't wrap. With size 4, "abcdef" becomes "abc" and 3
    // is returned, the same as for a value that fits exactly.
    const size_t length = value.size() < size - 1 ? value.size() : size - 1;
    memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return length;
}

}  // namespace platform
