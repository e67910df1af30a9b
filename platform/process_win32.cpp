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
    // The shell neither waits for it nor ties it to the caller.
    const HINSTANCE started = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace platform
