// The update dialog as the end-to-end scenarios see it under Wine, where X
// tools reach no window of Wine's private display: run in the updater's own
// Wine prefix, it finds the dialog titled "Kestrune" and
//   read_dialog show    prints its status line, bar and heading, one a line:
//                       "status: TEXT", "bar: LOW HIGH POSITION TEXT", "heading: TEXT"
//                       (texts in CP949, as the updater logs them);
//   read_dialog escape  hands it IDCANCEL, as Esc does.
// Exit status 0, or 2 for a wrong command, 3 when no dialog shows within 10 s.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kBar = 1001;      // the progress bar; its text is the percentage
constexpr int kHeading = 1002;  // the two lines above it
constexpr DWORD kFindMilliseconds = 10000;

std::string Cp949Text(HWND control) {
    if (control == nullptr) return "";
    wchar_t wide[1024] = {};
    const int length = GetWindowTextW(control, wide, 1024);
    if (length <= 0) return "";
    char narrow[4096] = {};
    const int bytes = WideCharToMultiByte(949, 0, wide, length, narrow, sizeof narrow - 1, nullptr, nullptr);
    // Line breaks inside a text would split it across the output's lines.
    std::string text(narrow, bytes > 0 ? bytes : 0);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = '|';
    }
    return text;
}

// The status line is the first control without an id of its own.
HWND StatusLine(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == -1 || GetDlgCtrlID(child) == 0xFFFF) return child;
    }
    return nullptr;
}

HWND FindDialog() {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND dialog = FindWindowW(nullptr, L"Kestrune");
        if (dialog != nullptr) return dialog;
        if (GetTickCount() - start > kFindMilliseconds) return nullptr;
        Sleep(50);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "escape") != 0)) {
        std::fprintf(stderr, "usage: read_dialog show|escape\n");
        return 2;
    }
    HWND dialog = FindDialog();
    if (dialog == nullptr) {
        std::fprintf(stderr, "read_dialog: no window titled Kestrune within %lu ms\n", kFindMilliseconds);
        return 3;
    }
    if (std::strcmp(argv[1], "escape") == 0) {
        // Posted, so that a busy dialog cannot hold this program.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    HWND bar = GetDlgItem(dialog, kBar);
    // A PBRANGE would not cross into another process: the limits come back
    // one at a time as the answer (TRUE: the low one).
    long low = 0, high = 0, position = 0;
    if (bar != nullptr) {
        low = static_cast<long>(SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
        high = static_cast<long>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
        position = static_cast<long>(SendMessageW(bar, PBM_GETPOS, 0, 0));
    }
    std::printf("status: %s\n", Cp949Text(StatusLine(dialog)).c_str());
    std::printf("bar: %ld %ld %ld %s\n", low, high, position, Cp949Text(bar).c_str());
    std::printf("heading: %s\n", Cp949Text(GetDlgItem(dialog, kHeading)).c_str());
    return 0;
}
