// Starting the updated program on Windows: the shell's "open" verb.

#include "platform/process.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/win32_text.h"

namespace platform {

namespace {

// COM on the calling thread for as long as the call runs: the shell may
// hand the file to an extension that needs it. A thread that has COM in
// another mode already keeps it.
class ComForShell {
public:
    ComForShell()
        : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForShell() {
        if (initialized_) CoUninitialize();
    }
    ComForShell(const ComForShell&) = delete;
    ComForShell& operator=(const ComForShell&) = delete;

private:
    const bool initialized_;
};

}  // namespace

bool OpenWithShell(const std::string& path) {
    std::wstring file;
    if (!WidePath(path, file) || file.empty()) return false;
    const ComForShell com;
    // No folder of its own: the program inherits the caller's current folder.
    // The shell neither waits for the program nor ties it to the caller; but
    // the caller ends right after this, so the shell must have handed the
    // file on (a document may go by DDE or to an extension) before it
    // returns, and must show no message box of its own that would hold the
    // closing updater.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace platform
