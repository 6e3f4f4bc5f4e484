// The 9x emulation: import-table patching of our modules and the filtered
// GetProcAddress. See Win9xEmulation.h for what is emulated and its sources.
#include "Win9xEmulation.h"

#include <windows.h>
#include <tlhelp32.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace test_support {

namespace {

static_assert(sizeof(void*) == 8, "the stubs rely on the 64-bit calling convention");

const char* const kImplementedWide[] = {
    "EnumResourceLanguagesW", "EnumResourceNamesW", "EnumResourceTypesW", "ExtTextOutW",
    "FindResourceW", "FindResourceExW", "GetCharWidthW", "GetCommandLineW",
    "GetTextExtentExPointW", "GetTextExtentPointW", "GetTextExtentPoint32W", "lstrlenW",
    "MessageBoxW", "MessageBoxExW", "TextOutW",
};

// Functions the 9x family lacks, with the first system that their
// documentation names. The security calls exist there only as stubs that fail.
const char* const kNtOnly[] = {
    "MoveFileExA", "MoveFileExW",                          // Windows NT 3.1 ("not supported" on 95/98/Me)
    "MoveFileWithProgressA", "MoveFileWithProgressW",      // Windows 2000
    "ReplaceFileA", "ReplaceFileW",                        // Windows 2000
    "CreateHardLinkA", "CreateHardLinkW",                  // Windows 2000
    "GetFileSizeEx", "SetFilePointerEx",                   // Windows 2000
    "GetHandleInformation", "SetHandleInformation",        // Windows NT 3.51
    "TryEnterCriticalSection",                             // Windows NT 4.0
    "AddVectoredExceptionHandler", "RemoveVectoredExceptionHandler",   // Windows XP
    "GetModuleHandleExA", "GetModuleHandleExW",            // Windows XP
    "Module32FirstW", "Module32NextW",                     // Windows 2000 (the 9x Tool Help is narrow, under the plain names)
    "SetDllDirectoryA", "SetDllDirectoryW",                // Windows XP SP1
    "GetTickCount64",                                      // Windows Vista
    "CheckTokenMembership",                                // Windows 2000
    "OpenProcessToken", "OpenThreadToken", "GetTokenInformation",   // NT family only
    "AllocateAndInitializeSid", "EqualSid", "FreeSid",     // NT family only
};

// DLLs whose wide functions are their own work, not the system's narrow
// calls: the C run time.
bool IsRuntimeLibrary(const char* dll) {
    return _stricmp(dll, "msvcrt.dll") == 0 || _strnicmp(dll, "api-ms-win-crt-", 15) == 0 ||
           _stricmp(dll, "ucrtbase.dll") == 0;
}

using Proc = uintptr_t(WINAPI*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                 uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);

struct Slot {
    const char* name = nullptr;
    Proc real = nullptr;
    uintptr_t failure = 0;
    bool refused = false;
};

constexpr size_t kSlots = 512;
std::array<Slot, kSlots> g_slots;
size_t g_slotCount = 0;
std::map<void*, size_t> g_slotOfReal;
std::set<HMODULE> g_patched;
std::vector<std::string> g_refused;
std::recursive_mutex g_lock;
std::atomic<int> g_hostCalls{0};
bool g_active = false;

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using MoveFileAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR);
using DeleteFileAFn = BOOL(WINAPI*)(LPCSTR);
using LoadLibraryAFn = HMODULE(WINAPI*)(LPCSTR);
using LoadLibraryExAFn = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);
// The system's own entries, taken before our import table points elsewhere.
GetProcAddressFn g_realGetProcAddress = nullptr;
LoadLibraryAFn g_realLoadLibraryA = nullptr;
LoadLibraryExAFn g_realLoadLibraryExA = nullptr;
MoveFileAFn g_realMoveFileA = nullptr;
DeleteFileAFn g_realDeleteFileA = nullptr;
// The seam of FailNextDeleteOfAMovedFile: how many such deletes still fail,
// and the full paths (lower case) that a move of this process made.
int g_deletesToFail = 0;
std::set<std::string> g_moveTargets;

// Each slot's stub: reads as many argument slots as the longest signature we
// meet needs (the caller owns them, so reading unused ones is harmless) and
// passes them on only while the test's own calls run.
template <size_t I>
uintptr_t WINAPI Stub(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f, uintptr_t g,
                      uintptr_t h, uintptr_t i, uintptr_t j, uintptr_t k, uintptr_t l, uintptr_t m, uintptr_t n) {
    Slot& slot = g_slots[I];
    if (g_hostCalls.load() > 0) return slot.real(a, b, c, d, e, f, g, h, i, j, k, l, m, n);
    if (!slot.refused) {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        slot.refused = true;
        g_refused.emplace_back(slot.name);
    }
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return slot.failure;
}

template <size_t... I>
constexpr std::array<Proc, sizeof...(I)> MakeStubs(std::index_sequence<I...>) {
    return {&Stub<I>...};
}
const std::array<Proc, kSlots> kStubs = MakeStubs(std::make_index_sequence<kSlots>());

// What a failed call answers where that is not 0 (FALSE, NULL).
uintptr_t FailureValue(const char* name) {
    static const char* const kInvalidHandle[] = {"CreateFileW", "FindFirstFileW", "FindFirstFileExW",
                                                 "FindFirstChangeNotificationW", "CreateMailslotW", "CreateNamedPipeW"};
    for (const char* n : kInvalidHandle)
        if (std::strcmp(n, name) == 0) return reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE);
    if (std::strcmp(name, "GetFileAttributesW") == 0) return INVALID_FILE_ATTRIBUTES;
    return 0;
}

void* StubFor(const char* name, void* real) {
    auto found = g_slotOfReal.find(real);
    if (found != g_slotOfReal.end()) return reinterpret_cast<void*>(kStubs[found->second]);
    if (g_slotCount == kSlots) return nullptr;   // out of slots: left as the system has it
    size_t index = g_slotCount++;
    Slot& slot = g_slots[index];
    slot.name = _strdup(name);
    slot.real = reinterpret_cast<Proc>(real);
    slot.failure = FailureValue(name);
    g_slotOfReal.emplace(real, index);
    return reinterpret_cast<void*>(kStubs[index]);
}

bool IsUnimplementedWide(HMODULE dll, const char* name) {
    size_t n = std::strlen(name);
    if (n < 2 || name[n - 1] != 'W' || ImplementedOn9x(name)) return false;
    std::string narrow(name);
    narrow.back() = 'A';
    return g_realGetProcAddress(dll, narrow.c_str()) != nullptr;
}

void PatchModule(HMODULE module);

FARPROC WINAPI FilteredGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC real = g_realGetProcAddress(module, name);
    if (!real || IS_INTRESOURCE(name) || g_hostCalls.load() > 0) return real;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (NtOnly(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (IsUnimplementedWide(module, name))
        if (void* stub = StubFor(name, reinterpret_cast<void*>(real))) return reinterpret_cast<FARPROC>(stub);
    return real;
}

// Message-only windows came with Windows 2000: to Windows 98 HWND_MESSAGE is
// no window, and a window made with it as its parent is refused.
using CreateWindowExAFn = HWND(WINAPI*)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
CreateWindowExAFn g_realCreateWindowExA = nullptr;

HWND WINAPI CreateWindowExAWithoutMessageOnly(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                              int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (parent == HWND_MESSAGE && g_hostCalls.load() == 0) {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        static bool recorded = false;
        if (!recorded) {
            recorded = true;
            g_refused.emplace_back("CreateWindowExA(HWND_MESSAGE)");
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return g_realCreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

HMODULE WINAPI PatchingLoadLibraryA(LPCSTR file) {
    HMODULE module = g_realLoadLibraryA(file);
    if (module) PatchModule(module);
    return module;
}

HMODULE WINAPI PatchingLoadLibraryExA(LPCSTR file, HANDLE reserved, DWORD flags) {
    HMODULE module = g_realLoadLibraryExA(file, reserved, flags);
    const DWORD dataOnly = LOAD_LIBRARY_AS_DATAFILE | 0x20 /* LOAD_LIBRARY_AS_IMAGE_RESOURCE */ | 0x40 /* exclusive */;
    if (module && !(flags & dataOnly)) PatchModule(module);
    return module;
}

// Windows 9x cannot rename or delete a file that a process holds open or has
// loaded (Wine, like Unix, renames both, and deletes an open one). Wine
// refuses an open without sharing while any handle is open, and an open for
// writing while the file is mapped as a loaded module.
bool InUse(LPCSTR path) {
    const struct {
        DWORD access, share;
    } probes[] = {
        {GENERIC_READ, 0},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& probe : probes) {
        HANDLE file = CreateFileA(path, probe.access, probe.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
            return true;
        }
    }
    return false;
}

std::string FullLowerPath(LPCSTR path) {
    char buffer[MAX_PATH];
    DWORD n = GetFullPathNameA(path, MAX_PATH, buffer, nullptr);
    std::string full(n > 0 && n < MAX_PATH ? buffer : path);
    for (char& c : full) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return full;
}

BOOL WINAPI Win9xMoveFileA(LPCSTR from, LPCSTR to) {
    if (g_hostCalls.load() > 0) return g_realMoveFileA(from, to);
    if (InUse(from)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (!g_realMoveFileA(from, to)) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_moveTargets.insert(FullLowerPath(to));
    return TRUE;
}

BOOL WINAPI Win9xDeleteFileA(LPCSTR path) {
    if (g_hostCalls.load() > 0) return g_realDeleteFileA(path);
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        if (g_deletesToFail > 0 && g_moveTargets.count(FullLowerPath(path))) {
            --g_deletesToFail;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (InUse(path)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return g_realDeleteFileA(path);
}

void* Replacement(HMODULE dll, const char* name, void* current) {
    if (std::strcmp(name, "MoveFileA") == 0) return reinterpret_cast<void*>(&Win9xMoveFileA);
    if (std::strcmp(name, "DeleteFileA") == 0) return reinterpret_cast<void*>(&Win9xDeleteFileA);
    if (std::strcmp(name, "GetProcAddress") == 0) return reinterpret_cast<void*>(&FilteredGetProcAddress);
    if (std::strcmp(name, "LoadLibraryA") == 0) return reinterpret_cast<void*>(&PatchingLoadLibraryA);
    if (std::strcmp(name, "LoadLibraryExA") == 0) return reinterpret_cast<void*>(&PatchingLoadLibraryExA);
    if (std::strcmp(name, "CreateWindowExA") == 0) {
        if (!g_realCreateWindowExA && current != reinterpret_cast<void*>(&CreateWindowExAWithoutMessageOnly))
            g_realCreateWindowExA = reinterpret_cast<CreateWindowExAFn>(current);
        return reinterpret_cast<void*>(&CreateWindowExAWithoutMessageOnly);
    }
    if (NtOnly(name) || IsUnimplementedWide(dll, name)) return StubFor(name, current);
    return nullptr;
}

// Every module but the system's own: the program, its DLLs, and whatever it
// loads or registers, wherever that lies (the SQL-DMO files it installs into
// the system folder too). The system's DLLs are Wine's builtins, which carry
// Wine's mark in their DOS stub.
bool IsOurs(HMODULE module) {
    static const char kBuiltinMark[] = "Wine builtin DLL";
    const auto* base = reinterpret_cast<const char*>(module);
    return std::memcmp(base + 0x40, kBuiltinMark, sizeof kBuiltinMark - 1) != 0;
}

void PatchModule(HMODULE module) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!g_active || g_patched.count(module) || !IsOurs(module)) return;
    g_patched.insert(module);
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        const char* dllName = reinterpret_cast<const char*>(base + d->Name);
        if (IsRuntimeLibrary(dllName)) continue;
        HMODULE dll = GetModuleHandleA(dllName);
        if (!dll) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            void* current = reinterpret_cast<void*>(addresses->u1.Function);
            void* replacement = Replacement(dll, reinterpret_cast<const char*>(byName->Name), current);
            if (!replacement || replacement == current) continue;
            DWORD old = 0;
            if (!VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &old)) continue;
            addresses->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof(void*), old, &old);
        }
    }
}

} // namespace

bool ImplementedOn9x(const char* name) {
    for (const char* n : kImplementedWide)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

bool NtOnly(const char* name) {
    for (const char* n : kNtOnly)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

void EmulateWin9x() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_active) return;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    g_realGetProcAddress = reinterpret_cast<GetProcAddressFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
    g_realLoadLibraryA = reinterpret_cast<LoadLibraryAFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryA")));
    g_realLoadLibraryExA = reinterpret_cast<LoadLibraryExAFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryExA")));
    g_realMoveFileA = reinterpret_cast<MoveFileAFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "MoveFileA")));
    g_realDeleteFileA = reinterpret_cast<DeleteFileAFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "DeleteFileA")));
    g_active = true;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<HMODULE> modules;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        modules.push_back(entry.hModule);
    CloseHandle(snapshot);
    for (HMODULE m : modules) PatchModule(m);
}

bool EmulatingWin9x() { return g_active; }

std::vector<std::string> RefusedCalls() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return g_refused;
}

void FailNextDeleteOfAMovedFile() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    ++g_deletesToFail;
}

HostCalls::HostCalls() { ++g_hostCalls; }
HostCalls::~HostCalls() { --g_hostCalls; }

} // namespace test_support
