// Holds one file open as a running program holds its own: reading and
// writing shared, deleting and renaming not. Says "held" on its output once
// it has the file, and lets go when its input ends or it is ended.
//
//   hold_file.exe PATH      (PATH in the ANSI code page)

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const int length = MultiByteToWideChar(CP_ACP, 0, argv[1], -1, nullptr, 0);
    std::wstring path(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, &path[0], length);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    // Until the test closes its end of the input.
    char buffer[64];
    DWORD read = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read != 0) {
    }
    CloseHandle(file);
    return 0;
}
