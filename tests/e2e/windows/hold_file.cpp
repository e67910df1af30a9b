// Holds one file open as a running program holds a file it works on:
// reading and writing shared, deleting and renaming not. Says "held" on its
// output once it has the file, and lets go when its input ends or it is
// ended. With "-" it holds nothing but its own file, which the system maps
// as any running program's: a copy of it stands for a running application.
//
//   hold_file.exe PATH      (PATH in the ANSI code page)
//   hold_file.exe -

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "held", then until the test closes its end of the input.
void SayHeldAndWait() {
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    if (std::strcmp(argv[1], "-") == 0) {
        SayHeldAndWait();
        return 0;
    }
    const int length = MultiByteToWideChar(CP_ACP, 0, argv[1], -1, nullptr, 0);
    std::wstring path(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, &path[0], length);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    SayHeldAndWait();
    CloseHandle(file);
    return 0;
}
