/*
 * Converts CP949 text for display, finds the resource module and child controls, and owns the
 * status font. The free functions keep no state; StatusFont alone holds a resource, a GDI font
 * created in its constructor and deleted in its destructor. Its face name passes through the same
 * conversion as the dialogs' texts.
 */
#include "platform/win32_window_parts.h"

#include <string>

namespace platform {

namespace {

constexpr UINT kKoreanCodePage = 949;

}  // namespace

std::wstring WideFromCp949(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // Measures only. With an explicit size no terminating null is counted: "Static" gives 6.
    const int length = MultiByteToWideChar(kKoreanCodePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(kKoreanCodePage, 0, text.data(), size, &wide[0], length);
    return wide;
}

HINSTANCE ResourceModule() { return GetModuleHandleW(nullptr); }

HWND FirstChildWithId(HWND parent, int id) {
    // A DIALOG template keeps 16-bit ids (-1 is 0xFFFF), a DIALOGEX one 32-bit.
    const int wanted = id & 0xFFFF;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // Masking both sides lets -1 match 0xFFFF and 0xFFFFFFFF alike.
        if ((GetDlgCtrlID(child) & 0xFFFF) == wanted) return child;
    }
    return nullptr;
}

// Text compiled to CP949 like every Korean text of the program.
StatusFont::StatusFont()
    : font_(CreateFontW(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, WideFromCp949("굴림체").c_str())) {}

StatusFont::~StatusFont() {
    if (font_ != nullptr) DeleteObject(font_);
}

}  // namespace platform
