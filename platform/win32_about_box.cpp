#include "platform/win32_about_box.h"

#include "platform/win32_window_parts.h"
#include "res/resource_ids.h"

namespace platform {

namespace {

// Enter and the button give IDOK, Esc and the close box IDCANCEL.
INT_PTR CALLBACK AboutProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;  // the focus goes to the button
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(box, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

int RunWin32AboutBox(HWND owner) {
    return static_cast<int>(DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner,
                                            AboutProc, 0));
}

}  // namespace platform
