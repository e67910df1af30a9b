#include "win32_shown_window.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kProgressId = 1001;
constexpr int kHeadingId = 1002;
constexpr int kUnnamedId = 0xFFFF;  // -1, as a 16-bit control id

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
    return text;
}

// The control's box in its dialog's client area.
ShownBox BoxOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The children of id in creation order.
std::vector<HWND> ChildrenWithId(HWND parent, int id) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetDlgCtrlID(child) & 0xFFFF) == (id & 0xFFFF)) found.push_back(child);
    }
    return found;
}

ShownFont FontOf(HWND control) {
    ShownFont shown;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW log{};
    if (font == nullptr || GetObjectW(font, sizeof(log), &log) == 0) return shown;
    shown.face = Utf8(log.lfFaceName);
    shown.height = log.lfHeight;
    shown.weight = log.lfWeight;
    shown.charset = log.lfCharSet;
    shown.pitchAndFamily = log.lfPitchAndFamily;
    return shown;
}

// Lines of the text as a static control breaks it: at its line breaks and
// wherever a word would pass the control's width.
int LinesOf(HWND control, const std::wstring& text) {
    if (text.empty()) return 0;
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT needed = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return metrics.tmHeight > 0 ? (needed.bottom - needed.top) / metrics.tmHeight : 0;
}

ShownText TextOf(HWND control) {
    ShownText shown;
    if (control == nullptr) return shown;
    std::wstring text = WindowText(control);
    shown.lines = LinesOf(control, text);
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at)) text.erase(at, 1);
    shown.text = Utf8(text);
    shown.box = BoxOf(control);
    shown.font = FontOf(control);
    return shown;
}

std::vector<ShownMenuItem> MenuOf(HMENU menu) {
    std::vector<ShownMenuItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        ShownMenuItem item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.text = item.separator ? std::string() : Utf8(text);
        item.id = info.wID;
        items.push_back(item);
    }
    return items;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
    return out << box.x << "," << box.y << " " << box.width << "x" << box.height;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

namespace {

struct TitleSearch {
    std::string title;
    HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM data) {
    TitleSearch* search = reinterpret_cast<TitleSearch*>(data);
    if (Utf8(WindowText(window)) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindThreadWindow(const std::string& title) {
    TitleSearch search{title, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

ShownBox DialogUnitsBox(HWND dialog, int x, int y, int width, int height) {
    // The dialog manager maps a control's place and its size each by itself.
    RECT rect{x, y, width, height};
    MapDialogRect(dialog, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

ShownUpdateWindow InspectUpdateWindow() {
    ShownUpdateWindow shown;
    HWND window = FindThreadWindow("Kestrune");
    if (window == nullptr) return shown;
    shown.window = window;
    shown.title = Utf8(WindowText(window));
    shown.enabled = IsWindowEnabled(window) != FALSE;
    shown.heading = TextOf(GetDlgItem(window, kHeadingId));
    const std::vector<HWND> unnamed = ChildrenWithId(window, kUnnamedId);
    if (unnamed.size() == 2) {
        shown.status = TextOf(unnamed[0]);
        shown.logo = BoxOf(unnamed[1]);
        shown.statusFont = reinterpret_cast<HFONT>(SendMessageW(unnamed[0], WM_GETFONT, 0, 0));
    }
    if (HWND bar = GetDlgItem(window, kProgressId)) {
        shown.progress = BoxOf(bar);
        PBRANGE range{};
        SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
        shown.rangeLow = range.iLow;
        shown.rangeHigh = range.iHigh;
        shown.position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        shown.progressText = Utf8(WindowText(bar));
    }
    shown.bigIcon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    shown.smallIcon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    shown.dragIcon = reinterpret_cast<HICON>(SendMessageW(window, WM_QUERYDRAGICON, 0, 0));
    shown.systemMenu = MenuOf(GetSystemMenu(window, FALSE));
    return shown;
}

ShownAboutBox InspectAboutBox() {
    ShownAboutBox shown;
    HWND box = FindThreadWindow(u8"VelmoraUpdater 정보");
    if (box == nullptr) return shown;
    shown.window = box;
    shown.title = Utf8(WindowText(box));
    shown.owner = GetWindow(box, GW_OWNER);
    for (HWND child : ChildrenWithId(box, kUnnamedId)) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if ((style & SS_TYPEMASK) == SS_ICON) {
            shown.hasIcon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else {
            shown.texts.push_back(TextOf(child));
        }
    }
    shown.button = TextOf(GetDlgItem(box, IDOK));
    return shown;
}

std::vector<COLORREF> DrawnPixels(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    const int width = client.right, height = client.bottom;
    std::vector<COLORREF> pixels;
    if (width <= 0 || height <= 0) return pixels;
    HDC screen = GetDC(control);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory, x, y));
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(control, screen);
    return pixels;
}
