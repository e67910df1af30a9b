#pragma once
// Pieces both Win32 dialogs share: text conversion, the resources of the
// running executable, finding a control, and the status font. Internal to
// the window layer.

#include <windows.h>

#include <string>

namespace platform {

// CP949 bytes to UTF-16, only to display; bytes that are no CP949 show as U+FFFD.
std::wstring WideFromCp949(const std::string& text);

// The module whose resources hold the dialogs: the executable itself.
HINSTANCE ResourceModule();

// The first child (in creation order) whose id is id. Several statics share
// the id -1, so the dialog manager's GetDlgItem would be ambiguous.
HWND FirstChildWithId(HWND parent, int id);

// Bold 12 px 굴림체 (sans serif where missing), for the status line and the
// heading. Deleted with this object, so keep it until the window is gone.
class StatusFont {
public:
    StatusFont();
    ~StatusFont();
    StatusFont(const StatusFont&) = delete;
    StatusFont& operator=(const StatusFont&) = delete;

    HFONT Handle() const { return font_; }

private:
    HFONT font_;
};

}  // namespace platform
