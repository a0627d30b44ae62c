// The Windows host's Win32 pieces on a real Win32 implementation (wine64): the version
// resource, icon and manifest of the real resource script, the system theme read, the
// caption attributes, the DPI and work area, text and argument conversion, COM, and the stores'
// file read.
#include "host/win32_host_win.h"
#include "host/window_theme.h"
#include "platform/file_read_win.h"
#include "platform/installed_version.h"
#include "platform/win32_text_win.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const wchar_t* const kTestKey = L"Software\\KavloraHostTest";

// A scratch key under the current user, removed again at the end.
struct ScratchKey {
    HKEY key = nullptr;
    ScratchKey() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
    }
    ~ScratchKey() {
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    }
    void setDword(DWORD value) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    void setText(const wchar_t* value) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    }
    void remove() { RegDeleteValueW(key, L"AppsUseLightTheme"); }
};

// A hidden top-level window of a class of its own.
struct HiddenWindow {
    HWND window = nullptr;
    HiddenWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KAVLORA_HOST_TEST";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, windowClass.lpszClassName, L"test", WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    }
    ~HiddenWindow() {
        if (window)
            DestroyWindow(window);
        UnregisterClassW(L"KAVLORA_HOST_TEST", GetModuleHandleW(nullptr));
    }
};

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

} // namespace

TEST(VersionResource, ProductVersionIsTheBuildsOwn) {
    const std::optional<InstalledVersionInfo> info = readInstalledVersion();
    ASSERT_TRUE(info);
    // The same CMake values the Linux build compiles in.
    EXPECT_EQ(info->productVersion, KAVELORA_PRODUCT_VERSION);
    EXPECT_EQ(info->productVersion, "1.1.0+47");
    const std::array<std::uint16_t, 4> expected{KAVELORA_VERSION_NUMERIC};
    EXPECT_EQ(info->numeric, expected);
    EXPECT_EQ(info->numeric, (std::array<std::uint16_t, 4>{1, 1, 0, 47}));
}

TEST(VersionResource, ManifestAndIconAreEmbedded) {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(self, manifest)));
    const std::string xml(text, SizeofResource(self, manifest));
    EXPECT_NE(xml.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(xml.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);

    // Icon 101 holds the seven sizes in 32-bit colour (a width byte of 0 means 256).
    HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr);
    const auto* header =
        static_cast<const GroupIconHeader*>(LockResource(LoadResource(self, group)));
    ASSERT_EQ(header->count, 7);
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    std::vector<int> sizes;
    for (int i = 0; i < header->count; ++i) {
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        EXPECT_EQ(entries[i].bitCount, 32) << i;
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

    for (int metric : {SM_CXICON, SM_CXSMICON}) {
        HICON icon = LoadAppIcon(GetSystemMetrics(metric));
        EXPECT_NE(icon, nullptr) << metric;
        if (icon)
            DestroyIcon(icon);
    }
}

TEST(SystemTheme, OnlyADoubleWordIsRead) {
    ScratchKey scratch;
    ASSERT_NE(scratch.key, nullptr);
    DWORD value = 7;

    scratch.setDword(0);
    EXPECT_EQ(ReadSystemDark(HKEY_CURRENT_USER, kTestKey), true);
    scratch.setDword(1);
    EXPECT_EQ(ReadSystemDark(HKEY_CURRENT_USER, kTestKey), false);

    scratch.setText(L"0");
    EXPECT_EQ(ReadAppsUseLightTheme(HKEY_CURRENT_USER, kTestKey, &value), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(ReadSystemDark(HKEY_CURRENT_USER, kTestKey), std::nullopt);

    scratch.remove();
    EXPECT_EQ(ReadAppsUseLightTheme(HKEY_CURRENT_USER, kTestKey, &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadSystemDark(HKEY_CURRENT_USER, kTestKey), std::nullopt);
}

TEST(SystemTheme, CaptionAttributesAreAccepted) {
    HiddenWindow hidden;
    ASSERT_NE(hidden.window, nullptr);
    for (bool dark : {true, false}) {
        const std::array<HRESULT, 3> results = ApplyWindowTheme(hidden.window, dark);
        for (HRESULT result : results)
            EXPECT_EQ(result, S_OK) << dark;
    }
}

TEST(Placement, DpiAndWorkAreaOfThisSystem) {
    // The test prefix runs at 144 dpi ("LogPixels") on wine's 1024 × 768 screen.
    EXPECT_EQ(MonitorDpiNearest(POINT{10, 10}), 144);
    const std::optional<PixelRect> area = PrimaryWorkArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(*area, (PixelRect{0, 0, 1024, 768}));
    EXPECT_EQ(NativeInitialFrame(), (PixelRect{0, 0, 1024, 768}));
    EXPECT_EQ(minimumTrackingSize(MonitorDpiNearest(POINT{10, 10})), (PixelSize{1350, 930}));
}

TEST(Text, ToUtf8RefusesBrokenTextAndCapsTheLength) {
    EXPECT_EQ(ToUtf8(nullptr), "");
    EXPECT_EQ(ToUtf8(L""), "");
    EXPECT_EQ(ToUtf8(L"\u0643\u0627\u0641\u0644\u0648\u0631\u0627"),
              "\xD9\x83\xD8\xA7\xD9\x81\xD9\x84\xD9\x88\xD8\xB1\xD8\xA7");
    EXPECT_EQ(ToUtf8(L"a\xD800"
                     L"b"),
              ""); // an unpaired surrogate
    EXPECT_EQ(ToUtf8(L"\xDC00"), "");
    EXPECT_EQ(ToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80"); // a paired one is fine
    const std::wstring longText(40000, L'x');
    EXPECT_EQ(ToUtf8(longText.c_str()).size(), 32767u);
}

TEST(Text, CommandLineDropsTheProgramAndFollowsQuoting) {
    EXPECT_EQ(CommandLineArgumentsUtf8(L"kavelora.exe \"a b\" d\\\"e"),
              (std::vector<std::string>{"a b", "d\"e"}));
    EXPECT_EQ(CommandLineArgumentsUtf8(L"\"C:\\Program Files\\kavelora.exe\""),
              std::vector<std::string>{});
    EXPECT_EQ(CommandLineArgumentsUtf8(L"kavelora.exe \u0643 x\xD800y z"),
              (std::vector<std::string>{"\xD9\x83", "", "z"}));
}

TEST(Com, TheHostApartmentIsSingleThreaded) {
    // On a thread of its own, so no other test's COM state is involved.
    HRESULT first = E_FAIL, second = E_FAIL, multi = E_FAIL, ole = E_FAIL;
    std::thread([&] {
        first = InitializeHostApartment();
        second = InitializeHostApartment();
        multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ole = OleInitialize(nullptr); // as the UI toolkit does after the host
        if (SUCCEEDED(ole))
            OleUninitialize();
        UninitializeHostApartment();
        UninitializeHostApartment();
    }).join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, S_FALSE);
    EXPECT_EQ(multi, RPC_E_CHANGED_MODE);
    EXPECT_TRUE(SUCCEEDED(ole)) << std::hex << ole;
}

namespace {

// A scratch folder in the temporary folder, removed with what it holds at the end.
struct ScratchFolder {
    std::wstring path;
    ScratchFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"kavlora-read-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~ScratchFolder() {
        WIN32_FIND_DATAW entry{};
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((path + L"\\" + entry.cFileName).c_str());
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }
    std::wstring file(const wchar_t* name) const { return path + L"\\" + name; }
};

void put(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

TEST(FileRead, MissingOnlyWhenTheOpenFindsNoFileOrFolder) {
    ScratchFolder folder;
    EXPECT_EQ(readFileWin(folder.file(L"missing").c_str(), -1).outcome,
              Win32FileRead::Outcome::Missing);
    EXPECT_EQ(readFileWin(folder.file(L"no-folder\\missing").c_str(), -1).outcome,
              Win32FileRead::Outcome::Missing);

    put(folder.file(L"empty"), "");
    const Win32FileRead empty = readFileWin(folder.file(L"empty").c_str(), -1);
    EXPECT_EQ(empty.outcome, Win32FileRead::Outcome::Read);
    EXPECT_EQ(empty.bytes, "");

    put(folder.file(L"data"), "0123456789");
    const Win32FileRead whole = readFileWin(folder.file(L"data").c_str(), -1);
    ASSERT_EQ(whole.outcome, Win32FileRead::Outcome::Read);
    EXPECT_EQ(whole.bytes, "0123456789");
    EXPECT_EQ(whole.size, 10);
    // Written just now: within a day of the system's clock.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const long long nowMs =
        ((static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000 -
        11644473600000LL;
    EXPECT_LT(std::llabs(nowMs - whole.modifiedMs), 86400000LL);
    const Win32FileRead capped = readFileWin(folder.file(L"data").c_str(), 4);
    EXPECT_EQ(capped.bytes, "0123");
    EXPECT_EQ(capped.size, 10);

    // A folder is there but is no file: a failure with the system's text, not an absence.
    const Win32FileRead folderRead = readFileWin(folder.path.c_str(), -1);
    EXPECT_EQ(folderRead.outcome, Win32FileRead::Outcome::Failed);
    EXPECT_FALSE(folderRead.errorText.empty());
}

// A writer renames new files over the one being read: every read finds the old or the new
// file. (A replace may be refused while the file is open; the writer's own error then says so.)
TEST(FileRead, ReadsDuringReplacesFindTheOldOrTheNewFile) {
    ScratchFolder folder;
    const std::wstring path = folder.file(L"store.bin");
    const std::wstring twin = folder.file(L".store.bin.twin");
    put(path, "old");
    std::atomic<bool> stop{false};
    std::atomic<int> replaced{0};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            put(twin, i % 2 ? "old" : "new");
            if (MoveFileExW(twin.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
                ++replaced;
        }
    });
    int missing = 0;
    int failed = 0;
    // At least 5,000 reads and as many as it takes to see 100 replaces.
    for (int i = 0; i < 5000 || replaced.load() < 100; ++i) {
        const Win32FileRead read = readFileWin(path.c_str(), -1);
        missing += read.outcome == Win32FileRead::Outcome::Missing;
        failed += read.outcome == Win32FileRead::Outcome::Failed;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(failed, 0);
}
