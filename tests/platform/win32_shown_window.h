#pragma once
// What the real Win32 windows show, read back the way a screen reader or an
// automation tool reads them: the thread's top-level windows by caption, the
// controls by id, their texts by WM_GETTEXT, the bar by its messages. Texts
// are UTF-8 for readable failures; boxes are in pixels of the dialog's client
// area. Call on the window's thread.

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

struct ShownBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ShownBox& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
std::ostream& operator<<(std::ostream& out, const ShownBox& box);

struct ShownFont {
    std::string face;  // UTF-8
    int height = 0, weight = 0, charset = -1, pitchAndFamily = -1;
};

struct ShownText {
    std::string text;  // UTF-8, line breaks as "\n"
    ShownBox box;
    ShownFont font;
    int lines = 0;  // as drawn in its box with its font
};

struct ShownMenuItem {
    std::string text;  // UTF-8 with its "&"; "" for a separator
    bool separator = false;
    unsigned id = 0;
};

struct ShownUpdateWindow {
    HWND window = nullptr;  // null: no update window open
    std::string title;
    bool enabled = false;
    ShownText heading, status;  // 1002, and the first -1 control
    ShownBox progress, logo;
    int rangeLow = -1, rangeHigh = -1, position = -1;
    std::string progressText;  // the bar's window text
    HFONT statusFont = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr, dragIcon = nullptr;
    std::vector<ShownMenuItem> systemMenu;
};

struct ShownAboutBox {
    HWND window = nullptr;  // null: no About box open
    std::string title;
    HWND owner = nullptr;
    std::vector<ShownText> texts;  // its two lines
    ShownText button;              // IDOK
    bool hasIcon = false;
};

// The first top-level window of this thread with that UTF-8 caption, or null.
HWND FindThreadWindow(const std::string& title);

ShownUpdateWindow InspectUpdateWindow();
ShownAboutBox InspectAboutBox();

// The dialog-unit box of a dialog in its pixels (MapDialogRect).
ShownBox DialogUnitsBox(HWND dialog, int x, int y, int width, int height);

// The control's client area as it draws itself (WM_PRINTCLIENT), row by row.
std::vector<COLORREF> DrawnPixels(HWND control);

std::string Utf8(const std::wstring& text);
