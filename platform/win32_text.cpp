#include "platform/win32_text.h"

#include <windows.h>

#include <algorithm>

namespace platform {

bool WidePath(const std::string& path, std::wstring& wide) {
    wide.clear();
    if (path.empty()) return true;
    const int size = static_cast<int>(path.size());
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), size, &wide[0], length);
    // "/" (0x2F) is never part of a double-byte character, so it is one
    // wherever it stands.
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return true;
}

bool AnsiText(const std::wstring& wide, std::string& text) {
    text.clear();
    if (wide.empty()) return true;
    // UTF-8 as the ANSI code page spells everything and takes neither flag
    // nor default character.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    text.resize(static_cast<size_t>(length));
    BOOL defaulted = FALSE;
    WideCharToMultiByte(CP_ACP, flags, wide.data(), size, &text[0], length, utf8 ? nullptr : "?",
                        utf8 ? nullptr : &defaulted);
    return !defaulted;
}

}  // namespace platform
