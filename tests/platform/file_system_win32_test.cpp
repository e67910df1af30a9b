// The file layer on Windows' own files: names of the ANSI code page,
// reparse points, sharing, and the executable's path.
//
// Links: Windows makes symbolic links (CreateSymbolicLinkW); Wine makes
// none through its own calls but shows the Unix links of its drives, a
// folder link as a reparse point and a file link as the file it leads to,
// and follows both whatever it is asked. The layer must never be led through
// either; a link it cannot open as itself (all of Wine's) it leaves in place.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/file_facts.h"
#include "support/temp_folder.h"

namespace {

std::wstring Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// The ANSI code page's spelling of text; false when it has none.
bool Ansi(const std::wstring& wide, std::string& text) {
    BOOL defaulted = FALSE;
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    text.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr,
                        utf8 ? nullptr : &defaulted);
    return length > 0 && !defaulted;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Runs a program to its end (or for at most the bound); false unless it ran.
bool RunToEnd(const std::wstring& program, std::wstring commandLine, DWORD& exitCode,
              std::chrono::seconds bound = std::chrono::seconds(60)) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(bound.count() * 1000));
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0;
}

// Under Wine: the Unix name of a Windows path.
std::wstring UnixName(const std::string& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = convert ? convert(Wide(path).c_str()) : nullptr;
    if (name == nullptr) return std::wstring();
    std::wstring wide(name, name + strlen(name));  // the test's paths are ASCII
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// True once the name is there, within a bound.
bool AppearsWithin(const std::string& path, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!FactsOf(path).exists) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The symbolic links a test makes, removed again when it ends (before its
// folders go, which must not be emptied through them).
class Links {
public:
    Links() = default;
    ~Links() {
        for (const auto& [link, folder] : made_) {
            if (UnderWine()) {
                DWORD exitCode = 0;
                RunToEnd(L"Z:\\bin\\rm", L"/bin/rm -f " + UnixName(link), exitCode, std::chrono::seconds(20));
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (FactsOf(link).exists && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            } else if (folder) {
                RemoveDirectoryW(Wide(link).c_str());  // the link itself
            } else {
                DeleteFileW(Wide(link).c_str());
            }
        }
    }
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;

    // link to target; false when this system lets the test make none.
    bool Make(const std::string& link, const std::string& target, bool folder) {
        made_.emplace_back(link, folder);
        if (UnderWine()) {
            // A Unix program's end may show before its work does.
            DWORD exitCode = 0;
            RunToEnd(L"Z:\\bin\\ln", L"/bin/ln -s " + UnixName(target) + L" " + UnixName(link), exitCode,
                     std::chrono::seconds(20));
            return AppearsWithin(link, std::chrono::seconds(10));
        }
        const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        return CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags) != 0;
    }

private:
    std::vector<std::pair<std::string, bool>> made_;
};

#define MAKE_LINK(links, link, target, folder)                                                         \
    if (!(links).Make(link, target, folder))                                                           \
        GTEST_SKIP() << "no symbolic link can be made here (Windows: developer mode is off; Wine: "   \
                     << "/bin/ln failed)";

std::map<std::string, bool> Listed(const std::string& folder) {
    platform::FolderListing listing;
    std::map<std::string, bool> names;
    EXPECT_TRUE(listing.Open(folder)) << folder;
    for (platform::FolderEntry entry; listing.Next(entry);) names[entry.name] = entry.isFolder;
    return names;
}

TEST(ToSystemPath, MapsEverySlash) {
    EXPECT_EQ(platform::ToSystemPath("a\\b/c"), "a\\b\\c");
    EXPECT_EQ(platform::ToSystemPath("C:/app//2024-03-09.txt"), "C:\\app\\\\2024-03-09.txt");
    EXPECT_EQ(platform::ToSystemPath(""), "");
}

// A name of the ANSI code page (Korean under code page 949) reaches the
// wide calls as itself and comes back from a listing in the same bytes.
TEST(AnsiNames, AreTheSameNamesForTheWideCalls) {
    std::string name;
    std::wstring wide = L"\xC5C5\xB370\xC774\xD2B8.txt";  // 업데이트.txt
    if (!Ansi(wide, name)) {
        wide = L"caf\x00E9.txt";
        ASSERT_TRUE(Ansi(wide, name)) << "code page " << GetACP();
    }
    TempFolder root;
    platform::OutputFile out;
    ASSERT_TRUE(out.Create(root.path() + "\\" + name));
    ASSERT_TRUE(out.Write("x", 1));
    ASSERT_TRUE(out.Close());
    EXPECT_NE(GetFileAttributesW((Wide(root.path()) + L"\\" + wide).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Listed(root.path()), (std::map<std::string, bool>{{".", true}, {"..", true}, {name, false}}));
    ASSERT_TRUE(platform::CopyFileOver(root / name, root / ("copy-" + name)));
    EXPECT_TRUE(platform::DeleteFileAt(root / name));
    EXPECT_TRUE(platform::DeleteFileAt(root / ("copy-" + name)));
    EXPECT_EQ(Listed(root.path()).size(), 2u);
}

// A name that the code page cannot spell is never turned into one that it
// can: U+0100 would "best fit" as A, the name of another file.
TEST(AnsiNames, ANameTheCodePageCannotSpellReachesNoOtherFile) {
    std::wstring strange;
    std::string spelled;
    for (const wchar_t* candidate : {L"\x0100", L"\x4E2D", L"\x0E01", L"\x05D0"}) {
        if (!Ansi(candidate, spelled)) {
            strange = candidate;
            break;
        }
    }
    if (strange.empty()) GTEST_SKIP() << "code page " << GetACP() << " spells every candidate";
    TempFolder root;
    root.Write("A.txt", "other");
    const HANDLE made = CreateFileW((Wide(root.path()) + L"\\" + strange + L".txt").c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);

    const std::map<std::string, bool> names = Listed(root.path());
    EXPECT_EQ(names, (std::map<std::string, bool>{{".", true}, {"..", true}, {"?.txt", false}, {"A.txt", false}}));
    platform::FolderListing listing;
    ASSERT_TRUE(listing.OpenTree(root.path()));
    EXPECT_FALSE(listing.DeleteEntry("?.txt"));
    EXPECT_FALSE(platform::CopyFileOver(listing, "?.txt", root / "copy"));
    listing.Close();
    EXPECT_EQ(root.Read("A.txt"), "other");
    EXPECT_FALSE(root.Exists("copy"));
    EXPECT_EQ(Listed(root.path()).size(), 4u);
}

TEST(Links, AreNeverFoldersAndNeverWalked) {
    TempFolder root, outside;
    outside.Write("keep.txt", "precious");
    root.Write("f.txt", "x");
    ASSERT_TRUE(platform::CreateFolder(root / "d"));
    Links links;
    MAKE_LINK(links, root / "link", outside.path(), true);
    MAKE_LINK(links, root / "flink", outside / "keep.txt", false);

    EXPECT_EQ(Listed(root.path()), (std::map<std::string, bool>{{".", true},
                                                                {"..", true},
                                                                {"f.txt", false},
                                                                {"d", true},
                                                                {"link", false},
                                                                {"flink", false}}));
    platform::FolderListing rootOfLink;
    for (const std::string name : {"link", "link/", "link\\", "flink"}) {
        EXPECT_TRUE(platform::IsSymbolicLink(root / name)) << name;
        EXPECT_FALSE(rootOfLink.OpenTree(root / name)) << name;
    }
    for (const std::string name : {"d", "f.txt", "missing"}) {
        EXPECT_FALSE(platform::IsSymbolicLink(root / name)) << name;
    }
    // A log folder may be a link: a plain listing goes through it.
    EXPECT_EQ(Listed(root / "link"), (std::map<std::string, bool>{{".", true}, {"..", true}, {"keep.txt", false}}));

    platform::FolderListing tree, sub;
    ASSERT_TRUE(tree.OpenTree(root.path()));
    for (const char* name : {"link", "flink"}) {
        EXPECT_TRUE(tree.IsLinkEntry(name)) << name;
        EXPECT_FALSE(sub.OpenSubFolder(tree, name)) << name;
        EXPECT_FALSE(tree.RemoveEmptyEntry(name)) << name;
        EXPECT_FALSE(platform::CopyFileOver(tree, name, root / "copy")) << "read through " << name;
    }
    for (const char* name : {"d", "f.txt"}) EXPECT_FALSE(tree.IsLinkEntry(name)) << name;
    EXPECT_FALSE(root.Exists("copy"));
    EXPECT_EQ(outside.Read("keep.txt"), "precious");
}

// A folder that the listing saw and that became a link before the walk went
// in is neither entered nor emptied; what it leads to stays whole.
TEST(Links, ALinkSwappedInForAListedFolderIsNeverEntered) {
    TempFolder root, outside;
    outside.Write("keep.txt", "precious");
    root.Write("tree/sub/inner.txt", "inner");
    platform::FolderListing tree, sub;
    ASSERT_TRUE(tree.OpenTree(root / "tree"));
    platform::FolderEntry entry;
    while (tree.Next(entry) && entry.name != "sub") {
    }
    ASSERT_EQ(entry.name, "sub");
    ASSERT_TRUE(entry.isFolder);
    ASSERT_TRUE(MoveFileW(Wide(root / "tree/sub").c_str(), Wide(root / "moved").c_str()));
    Links links;
    MAKE_LINK(links, root / "tree/sub", outside.path(), true);

    EXPECT_FALSE(sub.OpenSubFolder(tree, "sub"));
    EXPECT_TRUE(tree.IsLinkEntry("sub"));
    EXPECT_FALSE(tree.RemoveEmptyEntry("sub"));
    EXPECT_FALSE(platform::CopyFileOver(tree, "sub", root / "copy"));
    // Windows removes the link itself; Wine would remove what it leads to,
    // so the layer leaves it.
    EXPECT_EQ(tree.DeleteEntry("sub"), !UnderWine());
    EXPECT_EQ(root.Exists("tree/sub"), UnderWine());
    EXPECT_FALSE(root.Exists("copy"));
    EXPECT_EQ(outside.Read("keep.txt"), "precious");
    EXPECT_EQ(root.Read("moved/inner.txt"), "inner");
}

// Removing a link removes the link or nothing: never the file or the
// (empty) folder that it leads to.
TEST(Links, GoThemselvesOrStay) {
    TempFolder root, outside;
    outside.Write("keep.txt", "precious");
    ASSERT_TRUE(platform::CreateFolder(outside / "empty"));
    Links links;
    MAKE_LINK(links, root / "flink", outside / "keep.txt", false);
    MAKE_LINK(links, root / "dlink", outside / "empty", true);

    EXPECT_FALSE(platform::RemoveEmptyFolder(root / "dlink"));
    EXPECT_TRUE(outside.Exists("empty"));
    for (const char* name : {"flink", "dlink"}) {
        EXPECT_EQ(platform::DeleteFileAt(root / name), !UnderWine()) << name;
        EXPECT_EQ(root.Exists(name), UnderWine()) << name;
    }
    EXPECT_EQ(outside.Read("keep.txt"), "precious");
    EXPECT_TRUE(outside.Exists("empty"));
}

TEST(Sharing, ATargetHeldWithoutDeleteSharingStaysAsItWas) {
    TempFolder root;
    root.Write("new", "new");
    root.Write("app", "old and longer");
    const HANDLE running = CreateFileW(Wide(root / "app").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform::CopyFileOver(root / "new", root / "app"));
    EXPECT_FALSE(platform::DeleteFileAt(root / "app"));
    platform::FolderListing listing;
    ASSERT_TRUE(listing.OpenTree(root.path()));
    EXPECT_FALSE(listing.DeleteEntry("app"));
    listing.Close();
    CloseHandle(running);
    EXPECT_EQ(root.Read("app"), "old and longer");
    EXPECT_EQ(Listed(root.path()).size(), 4u);  // no temporary file left
    EXPECT_TRUE(platform::CopyFileOver(root / "new", root / "app"));
    EXPECT_EQ(root.Read("app"), "new");
}

// The day's file lets others read it while a line is being written, and a
// file that someone writes is not dated (so retention leaves it).
TEST(Sharing, ADailyFileIsReadableAndUndatedWhileWritten) {
    TempFolder root;
    const std::string day = root / "2024-03-05.txt";
    int64_t writeTime = 0;
    {
        platform::AppendingFile file;
        ASSERT_TRUE(file.Open(day));
        ASSERT_TRUE(file.AppendWhole("line\r\n"));
        const HANDLE reader = CreateFileW(Wide(day).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE) << "the day's file is not readable while open";
        char read[16] = {};
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(reader, read, sizeof read - 1, &got, nullptr));
        EXPECT_STREQ(read, "line\r\n");
        CloseHandle(reader);
        EXPECT_FALSE(platform::ReadLastWriteTime(day, writeTime));
    }
    EXPECT_TRUE(platform::ReadLastWriteTime(day, writeTime));
}

TEST(ExecutablePath, IsTheRunningProgram) {
    const std::string path = platform::ExecutablePath();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\");
    EXPECT_EQ(path.substr(path.size() - 21), "\\platform_fs_test.exe");
    EXPECT_TRUE(FactsOf(path).file) << path;
    // Tells a parent test (below) what a copy of this program saw.
    char report[MAX_PATH] = {};
    if (GetEnvironmentVariableA("VELMORA_EXE_REPORT", report, sizeof report) > 0) std::ofstream(report) << path;
}

// Longer than a 256-byte buffer of narrow characters holds, within the
// 259 characters of a path.
TEST(ExecutablePath, IsNotCutWhenLongerThan255) {
    TempFolder root;
    std::string folder = root.path();
    const std::string name = "\\platform_fs_test.exe";
    for (size_t left; (left = 258 - name.size() - folder.size()) >= 2;) {
        // "\" and a name of at most 100 characters, never leaving 1 over.
        const size_t length = left - 1 <= 100 ? left - 1 : std::min<size_t>(100, left - 3);
        folder += "\\" + std::string(length, 'a');
        ASSERT_TRUE(platform::CreateFolder(folder)) << folder;
    }
    const std::string copy = folder + name;
    ASSERT_EQ(copy.size(), 258u);
    ASSERT_TRUE(platform::CopyFileOver(platform::ExecutablePath(), copy));

    const std::string report = root / "report.txt";
    SetEnvironmentVariableA("VELMORA_EXE_REPORT", report.c_str());
    DWORD exitCode = 1;
    const bool ran = RunToEnd(Wide(copy), L"\"" + Wide(copy) + L"\" --gtest_filter=ExecutablePath.IsTheRunningProgram",
                         exitCode);
    SetEnvironmentVariableA("VELMORA_EXE_REPORT", nullptr);
    ASSERT_TRUE(ran) << "the copy did not end within a minute";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(root.Read("report.txt"), copy);
}

}  // namespace
