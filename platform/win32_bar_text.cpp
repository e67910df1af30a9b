/*
 * Subclasses a progress bar so that its own painting runs first and its window text is then drawn
 * into the same device context. SetBarText only stores the text and invalidates the bar; BarProc
 * reads it back at the next WM_PAINT or WM_PRINTCLIENT.
 */
#include "platform/win32_bar_text.h"

#include <commctrl.h>

#include <string>

namespace platform {

namespace {

constexpr UINT_PTR kSubclassId = 1;

void DrawText(HWND bar, HDC dc) {
    const int length = GetWindowTextLengthW(bar);
    if (length <= 0) return;
    // One extra place for the terminator, which the returned count leaves out: "50%" needs 4 and
    // is cut back to 3.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(bar, &text[0], length + 1)));
    RECT box;
    GetClientRect(bar, &box);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(bar), WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The font is the dialog's, so it must not stay selected in the context.
    if (previous != nullptr) SelectObject(dc, previous);
}

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                         DWORD_PTR) {
    switch (message) {
    case WM_PAINT: {
        // The bar paints into a given context (as common controls do), then the text goes over it.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(bar, &paint);
        // Given a context, the bar skips its own BeginPaint, which would find the update region
        // already validated.
        DefSubclassProc(bar, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        DrawText(bar, dc);
        EndPaint(bar, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:  // PrintWindow and the like get the text too
        DefSubclassProc(bar, message, wParam, lParam);
        DrawText(bar, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_NCDESTROY:
        // The subclass must go before the window does; the message still travels on below.
        RemoveWindowSubclass(bar, BarProc, kSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(bar, message, wParam, lParam);
}

}  // namespace

void DrawTextOverBar(HWND bar) { SetWindowSubclass(bar, BarProc, kSubclassId, 0); }

void SetBarText(HWND bar, const wchar_t* text) {
    SetWindowTextW(bar, text);
    InvalidateRect(bar, nullptr, TRUE);  // the bar does not redraw for its text itself
}

}  // namespace platform
