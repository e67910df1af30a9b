// The network tests' system on Windows: WinINet, whose configured proxy a
// process may set for itself alone (INTERNET_OPTION_PROXY on no handle).
// Wine's WinINet ignores that and reads the user's Internet Settings only;
// under Wine those belong to the run's own prefix (scripts/wine-run), so
// there they are set, and put back afterwards.

#include "net_system.h"

#include <windows.h>
#include <wininet.h>

#include <optional>
#include <vector>

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

constexpr char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

void SetProcessProxy(DWORD accessType, const char* proxy) {
    INTERNET_PROXY_INFO info{};  // of char texts: this build is not UNICODE
    info.dwAccessType = accessType;
    info.lpszProxy = proxy;
    InternetSetOptionA(nullptr, INTERNET_OPTION_PROXY, &info, sizeof info);
}

// One registry value as it was, or none.
struct SavedValue {
    std::string name;
    std::optional<std::pair<DWORD, std::vector<BYTE>>> value;
};

std::vector<SavedValue>& Saved() {
    static std::vector<SavedValue> saved;
    return saved;
}

SavedValue Save(HKEY key, const char* name) {
    SavedValue saved{name, std::nullopt};
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<BYTE> data(size);
        if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            saved.value = std::make_pair(type, data);
        }
    }
    return saved;
}

void SetUserProxy(const std::string& hostPort) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (Saved().empty()) Saved() = {Save(key, "ProxyEnable"), Save(key, "ProxyServer")};
    const DWORD enable = 1;
    RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(hostPort.c_str()),
                   static_cast<DWORD>(hostPort.size() + 1));
    RegCloseKey(key);
}

void RestoreUserProxy() {
    HKEY key = nullptr;
    if (Saved().empty() ||
        RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    for (const SavedValue& saved : Saved()) {
        if (saved.value) {
            RegSetValueExA(key, saved.name.c_str(), 0, saved.value->first, saved.value->second.data(),
                           static_cast<DWORD>(saved.value->second.size()));
        } else {
            RegDeleteValueA(key, saved.name.c_str());
        }
    }
    RegCloseKey(key);
    Saved().clear();
}

// The proxy that a session of the system's settings takes now.
std::string ConfiguredProxy() {
    HINTERNET session = InternetOpenA("Test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) return "";
    std::vector<char> buffer(4096);
    DWORD size = static_cast<DWORD>(buffer.size());
    std::string proxy;
    if (InternetQueryOptionA(session, INTERNET_OPTION_PROXY, buffer.data(), &size)) {
        const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
        if (info->dwAccessType == INTERNET_OPEN_TYPE_PROXY && info->lpszProxy != nullptr) {
            proxy = reinterpret_cast<const char*>(info->lpszProxy);
        }
    }
    InternetCloseHandle(session);
    return proxy;
}

}  // namespace

// Not the process's own setting under Wine: there it is ignored, and Wine 8
// now and then crashes freeing the setting made before (in its
// free_global_proxy, seen on a loaded two-core machine).
bool UseSystemProxy(const std::string& hostPort) {
    if (UnderWine()) {
        SetUserProxy(hostPort);
    } else {
        SetProcessProxy(INTERNET_OPEN_TYPE_PROXY, hostPort.c_str());
    }
    return ConfiguredProxy() == hostPort;
}

void ClearSystemProxy() {
    if (UnderWine()) {
        RestoreUserProxy();
    } else {
        SetProcessProxy(INTERNET_OPEN_TYPE_DIRECT, nullptr);
    }
}

bool LayerEscapesDotSegments() { return true; }
