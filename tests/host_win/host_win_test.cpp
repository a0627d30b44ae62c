// The Windows host's Win32 pieces on a real Win32 implementation (wine64): the version
// resource, icon and manifest of the real resource script, the system theme read, the
// caption attributes, the DPI and work area, text and argument conversion, COM, and the stores'
// file read and replace.
#include "host/win32_host_win.h"
#include "host/window_theme.h"
#include "platform/file_read_win.h"
#include "platform/file_replace_win.h"
#include "platform/installed_version.h"
#include "platform/win32_text_win.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The names in a folder, sorted.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes a read finds, or what it found instead.
std::string readBack(const std::wstring& path) {
    const Win32FileRead read = readFileWin(path.c_str(), -1);
    switch (read.outcome) {
    case Win32FileRead::Outcome::Read:
        return read.bytes;
    case Win32FileRead::Outcome::Missing:
        return "<missing>";
    case Win32FileRead::Outcome::Failed:
        break;
    }
    return "<failed: " + read.errorText + ">";
}

// Another handle on a file, as another process's reader or a virus scanner has it: opened on a
// thread of its own and closed there when released, so the moment it lets go is a fixed point
// of the test.
class Holder {
public:
    Holder(const std::wstring& path, DWORD share)
        : held_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this, path, share] {
            handle_ = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            SetEvent(held_);
            WaitForSingleObject(release_, INFINITE);
            if (handle_ != INVALID_HANDLE_VALUE)
                CloseHandle(handle_);
        });
        WaitForSingleObject(held_, INFINITE);
    }
    ~Holder() {
        release();
        CloseHandle(held_);
        CloseHandle(release_);
    }
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Returns once the handle is closed.
    void release() {
        if (!thread_.joinable())
            return;
        SetEvent(release_);
        thread_.join();
    }

private:
    HANDLE held_;
    HANDLE release_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::thread thread_;
};

// How other programs hold a file open: as this system's reader does, as a reader that shares
// no deletion (most programs), and as one that shares reading only.
struct HolderCase {
    const char* name;
    DWORD share;
};
constexpr HolderCase kHolders[] = {
    {"sharing everything", kShareAll},
    {"sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE},
    {"sharing reading", FILE_SHARE_READ},
};

// "old" in a store another handle holds open, and a twin with "new" waiting to replace it.
struct HeldWrite {
    static std::wstring withOld(const std::wstring& path) {
        put(path, "old");
        return path;
    }
    explicit HeldWrite(DWORD share)
        : path(withOld(folder.file(L"store.bin")))
        , holder(path, share)
        , twin(path.c_str()) {}

    ScratchFolder folder;
    std::wstring path;
    Holder holder;
    Win32Twin twin;
};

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

// A writer renames new files over the one being read. While another handle has the file open
// Windows refuses the rename: a read then finds the old bytes, and once the holder has let go
// the rename goes through and a read finds the new ones; never a missing or failed read.
TEST(FileRead, ReadsDuringReplacesFindTheOldOrTheNewFile) {
    ScratchFolder folder;
    const std::wstring path = folder.file(L"store.bin");
    const std::wstring twin = folder.file(L".store.bin.twin");
    int generation = 0;
    put(path, "generation 0");
    for (const HolderCase& holderCase : kHolders) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(holderCase.name) + ", round " + std::to_string(round));
            const std::string before = "generation " + std::to_string(generation);
            const std::string after = "generation " + std::to_string(++generation);
            bool replaced = false;
            {
                Holder holder(path, holderCase.share);
                ASSERT_TRUE(holder.holds());
                put(twin, after);
                replaced = MoveFileExW(twin.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
                const DWORD error = replaced ? ERROR_SUCCESS : GetLastError();
                if (!replaced) {
                    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
                }
                EXPECT_EQ(readBack(path), replaced ? after : before);
            }
            if (!replaced) {
                EXPECT_EQ(readBack(path), before);
                ASSERT_TRUE(MoveFileExW(twin.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
                    << GetLastError();
            }
            EXPECT_EQ(readBack(path), after);
            EXPECT_EQ(namesIn(folder.path), std::vector<std::wstring>{L"store.bin"});
        }
    }
}

TEST(FileReplace, TheTwinTakesTheNameOnlyWhole) {
    ScratchFolder folder;
    const std::wstring path = folder.file(L"store.bin");
    put(path, "old");
    {
        Win32Twin twin(path.c_str());
        ASSERT_TRUE(twin.isOpen()) << twin.errorText();
        // Beside the target under the name the clean-up of left twins looks for.
        const std::wstring prefix = folder.path + L"\\.store.bin.";
        EXPECT_EQ(twin.twinPath().substr(0, prefix.size()), prefix);
        EXPECT_EQ(twin.twinPath().size(), prefix.size() + 6);
        ASSERT_TRUE(twin.append("ne", 2));
        ASSERT_TRUE(twin.append("w", 1));
        EXPECT_EQ(readBack(path), "old");
        // Another writer's clean-up cannot take a twin that is still being written.
        EXPECT_FALSE(DeleteFileW(twin.twinPath().c_str()));
        ASSERT_TRUE(twin.commit()) << twin.errorText();
        EXPECT_FALSE(twin.isOpen());
        EXPECT_TRUE(twin.twinPath().empty());
    }
    EXPECT_EQ(readBack(path), "new");
    EXPECT_EQ(namesIn(folder.path), std::vector<std::wstring>{L"store.bin"});

    // A file that was not there before, and one given by a relative name.
    {
        Win32Twin twin(folder.file(L"fresh.bin").c_str());
        ASSERT_TRUE(twin.append("fresh", 5));
        ASSERT_TRUE(twin.commit()) << twin.errorText();
    }
    EXPECT_EQ(readBack(folder.file(L"fresh.bin")), "fresh");
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path.c_str()));
    {
        Win32Twin twin(L"relative.bin");
        EXPECT_EQ(twin.targetPath(), folder.file(L"relative.bin"));
        ASSERT_TRUE(twin.append("relative", 8));
        EXPECT_TRUE(twin.commit()) << twin.errorText();
    }
    SetCurrentDirectoryW(current);
    EXPECT_EQ(readBack(folder.file(L"relative.bin")), "relative");

    // Abandoned, or destroyed uncommitted: the target as it was and no twin.
    {
        Win32Twin abandoned(path.c_str());
        ASSERT_TRUE(abandoned.append("lost", 4));
        abandoned.abandon();
        EXPECT_FALSE(abandoned.isOpen());
        EXPECT_FALSE(abandoned.append("more", 4));
        EXPECT_FALSE(abandoned.commit());
        Win32Twin dropped(path.c_str());
        ASSERT_TRUE(dropped.append("lost", 4));
    }
    EXPECT_EQ(readBack(path), "new");
    EXPECT_EQ(namesIn(folder.path),
              (std::vector<std::wstring>{L"fresh.bin", L"relative.bin", L"store.bin"}));

    // No folder: the system's own text, and nothing is made.
    Win32Twin nowhere(folder.file(L"no-folder\\store.bin").c_str());
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_EQ(nowhere.errorText(), SystemErrorText(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(nowhere.append("x", 1));
    EXPECT_FALSE(nowhere.commit());
    EXPECT_EQ(nowhere.errorText(), SystemErrorText(ERROR_PATH_NOT_FOUND));
}

// What is refused for good is not waited for: a read-only file or a folder under the name.
TEST(FileReplace, FailsAtOnceWhenWaitingCannotHelp) {
    ScratchFolder folder;
    const std::wstring readOnly = folder.file(L"read-only.bin");
    put(readOnly, "old");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring inTheWay = folder.file(L"folder.bin");
    ASSERT_TRUE(CreateDirectoryW(inTheWay.c_str(), nullptr));
    for (const std::wstring& path : {readOnly, inTheWay}) {
        Win32Twin twin(path.c_str());
        ASSERT_TRUE(twin.append("new", 3));
        EXPECT_FALSE(twin.commit([](unsigned) { ADD_FAILURE() << "waited for good"; }));
        EXPECT_EQ(twin.errorText(), SystemErrorText(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(readBack(readOnly), "old");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::wstring>{L"folder.bin", L"read-only.bin"}));
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(inTheWay.c_str());
}

// A holder that lets go while the writer waits: the commit goes through on the next try, and
// until then every read finds the old bytes.
TEST(FileReplace, RidesOutAHolderThatLetsGo) {
    for (const HolderCase& holderCase : kHolders) {
        SCOPED_TRACE(holderCase.name);
        HeldWrite write(holderCase.share);
        const std::wstring& path = write.path;
        Win32Twin& twin = write.twin;
        ASSERT_TRUE(write.holder.holds());
        ASSERT_TRUE(twin.append("new", 3));
        std::vector<unsigned> waits;
        const bool committed = twin.commit([&](unsigned ms) {
            waits.push_back(ms);
            EXPECT_EQ(readBack(path), "old");
            EXPECT_TRUE(twin.isOpen());
            if (waits.size() == 3)
                write.holder.release();
        });
        EXPECT_TRUE(committed) << twin.errorText();
        EXPECT_EQ(waits, (std::vector<unsigned>{10, 20, 40}));
        EXPECT_EQ(readBack(path), "new");
        EXPECT_EQ(namesIn(write.folder.path), std::vector<std::wstring>{L"store.bin"});
    }
}

// A holder that never lets go: after about ten tries within the bound the commit fails with
// the system's text for the refusal, the old bytes stay and no twin is left.
TEST(FileReplace, GivesUpOnAHolderThatNeverLetsGo) {
    for (const HolderCase& holderCase : kHolders) {
        SCOPED_TRACE(holderCase.name);
        HeldWrite write(holderCase.share);
        const std::wstring& path = write.path;
        Win32Twin& twin = write.twin;
        ASSERT_TRUE(write.holder.holds());
        ASSERT_TRUE(twin.append("new", 3));
        std::vector<unsigned> waits;
        EXPECT_FALSE(twin.commit([&](unsigned ms) { waits.push_back(ms); }));
        EXPECT_EQ(twin.errorText(), SystemErrorText(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(twin.isOpen());

        // Ten tries, the waits growing from 10 ms, within 1.5 s in all.
        ASSERT_EQ(waits.size(), 9u);
        EXPECT_EQ(waits.front(), 10u);
        EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
        const unsigned total = std::accumulate(waits.begin(), waits.end(), 0u);
        EXPECT_GT(total, 1000u);
        EXPECT_LE(total, 1500u);

        EXPECT_EQ(readBack(path), "old");
        EXPECT_EQ(namesIn(write.folder.path), std::vector<std::wstring>{L"store.bin"});
        // Once the holder has gone a write goes through at once.
        write.holder.release();
        Win32Twin again(path.c_str());
        ASSERT_TRUE(again.append("new", 3));
        EXPECT_TRUE(again.commit([](unsigned) { ADD_FAILURE() << "waited with no holder"; }));
        EXPECT_EQ(readBack(path), "new");
    }
}

// The real reader against the real writer, a fixed number of times under a short cap: every
// read finds one whole file, and every commit either went through or was refused.
TEST(FileReplace, ReadsDuringCommitsFindOneWholeFile) {
    ScratchFolder folder;
    const std::wstring path = folder.file(L"store.bin");
    const std::string old(4096, 'o');
    const std::string fresh(8192, 'n');
    put(path, old);
    const std::string refused = SystemErrorText(ERROR_ACCESS_DENIED);
    std::atomic<int> otherFailures{0};
    std::atomic<int> commits{0};
    std::atomic<int> committed{0};
    int reads = 0;
    {
        std::jthread writer([&](std::stop_token stop) {
            const ULONGLONG start = GetTickCount64();
            for (int i = 0; i < 300 && !stop.stop_requested() && GetTickCount64() - start < 2000;
                 ++i) {
                Win32Twin twin(path.c_str());
                const std::string& bytes = i % 2 ? old : fresh;
                ++commits;
                if (!twin.append(bytes.data(), bytes.size()))
                    ++otherFailures;
                else if (twin.commit([](unsigned) { Sleep(1); }))
                    ++committed;
                else if (twin.errorText() != refused)
                    ++otherFailures;
            }
        });
        const ULONGLONG start = GetTickCount64();
        for (; reads < 3000 && GetTickCount64() - start < 2000; ++reads) {
            const std::string bytes = readBack(path);
            ASSERT_TRUE(bytes == old || bytes == fresh)
                << "read " << reads << ": " << bytes.substr(0, 80);
        }
    }
    std::printf("[          ] %d reads during %d commits, %d of them through\n", reads,
                commits.load(), committed.load());
    EXPECT_EQ(otherFailures.load(), 0);
    EXPECT_EQ(namesIn(folder.path), std::vector<std::wstring>{L"store.bin"});
}
