// Wide-text system calls, narrow with conversion on the Windows 9x family.
#include "SysCalls.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace win {

namespace {

WideString CutAtNul(const wchar_t* buffer, size_t capacity) {
    size_t n = 0;
    while (n < capacity && buffer[n]) ++n;
    return FromW(buffer, n);
}

WideString CutAtNul(const char* buffer, size_t capacity) {
    size_t n = 0;
    while (n < capacity && buffer[n]) ++n;
    return rtl::AnsiToWide(std::string_view(buffer, n));
}

// Runs a buffer-filling call in its wide or narrow form; the call answers
// whether it succeeded.
template <class WideCall, class NarrowCall>
std::optional<WideString> FillBuffer(size_t capacity, WideCall wideCall, NarrowCall narrowCall) {
    if (capacity == 0) return WideString();
    if (IsWin9x()) {
        std::vector<char> buffer(capacity + 1, '\0');
        if (!narrowCall(buffer.data())) return std::nullopt;
        return CutAtNul(buffer.data(), capacity);
    }
    std::vector<wchar_t> buffer(capacity + 1, L'\0');
    if (!wideCall(buffer.data())) return std::nullopt;
    return CutAtNul(buffer.data(), capacity);
}

} // namespace

std::optional<WideString> GetComputerNameAuto(DWORD capacity) {
    return FillBuffer(
        capacity, [&](wchar_t* b) { DWORD n = capacity; return GetComputerNameW(b, &n) != 0; },
        [&](char* b) { DWORD n = capacity; return GetComputerNameA(b, &n) != 0; });
}

std::optional<WideString> GetUserNameAuto(DWORD capacity) {
    return FillBuffer(
        capacity, [&](wchar_t* b) { DWORD n = capacity; return GetUserNameW(b, &n) != 0; },
        [&](char* b) { DWORD n = capacity; return GetUserNameA(b, &n) != 0; });
}

// The directory calls answer the length written, or the size needed when the
// buffer is too small; both that and 0 count as failure here.
std::optional<WideString> GetWindowsDirectoryAuto(UINT capacity) {
    return FillBuffer(
        capacity, [&](wchar_t* b) { UINT r = GetWindowsDirectoryW(b, capacity); return r != 0 && r < capacity; },
        [&](char* b) { UINT r = GetWindowsDirectoryA(b, capacity); return r != 0 && r < capacity; });
}

std::optional<WideString> GetSystemDirectoryAuto(UINT capacity) {
    return FillBuffer(
        capacity, [&](wchar_t* b) { UINT r = GetSystemDirectoryW(b, capacity); return r != 0 && r < capacity; },
        [&](char* b) { UINT r = GetSystemDirectoryA(b, capacity); return r != 0 && r < capacity; });
}

std::optional<WideString> GetTempPathAuto(DWORD capacity) {
    return FillBuffer(
        capacity, [&](wchar_t* b) { DWORD r = GetTempPathW(capacity, b); return r != 0 && r < capacity; },
        [&](char* b) { DWORD r = GetTempPathA(capacity, b); return r != 0 && r < capacity; });
}

std::optional<WideString> GetModuleFileNameAuto(HMODULE module, DWORD capacity) {
    return FillBuffer(
        capacity, [&](wchar_t* b) { return GetModuleFileNameW(module, b, capacity) != 0; },
        [&](char* b) { return GetModuleFileNameA(module, b, capacity) != 0; });
}

std::optional<WideString> GetLocaleInfoAuto(LCID locale, LCTYPE type, int capacity) {
    if (capacity <= 0) return std::nullopt;
    if (IsWin9x()) {
        std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '\0');
        int n = GetLocaleInfoA(locale, type, buffer.data(), capacity);
        if (n <= 0) return std::nullopt;
        return rtl::AnsiToWide(std::string_view(buffer.data(), static_cast<size_t>(n - 1)));
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(capacity) + 1, L'\0');
    int n = GetLocaleInfoW(locale, type, buffer.data(), capacity);
    if (n <= 0) return std::nullopt;
    return FromW(buffer.data(), static_cast<size_t>(n - 1));
}

std::optional<WideString> GetFullPathNameAuto(const WideString& path) {
    if (IsWin9x()) {
        std::string narrow = rtl::WideToAnsi(path);
        DWORD need = GetFullPathNameA(narrow.c_str(), 0, nullptr, nullptr);
        if (need == 0) return std::nullopt;
        std::vector<char> buffer(need + 1, '\0');
        DWORD n = GetFullPathNameA(narrow.c_str(), need + 1, buffer.data(), nullptr);
        if (n == 0 || n > need) return std::nullopt;
        return rtl::AnsiToWide(std::string_view(buffer.data(), n));
    }
    DWORD need = GetFullPathNameW(WStr(path), 0, nullptr, nullptr);
    if (need == 0) return std::nullopt;
    std::vector<wchar_t> buffer(need + 1, L'\0');
    DWORD n = GetFullPathNameW(WStr(path), need + 1, buffer.data(), nullptr);
    if (n == 0 || n > need) return std::nullopt;
    return FromW(buffer.data(), n);
}

std::optional<WideString> FindFileNameAuto(const WideString& path) {
    if (IsWin9x()) {
        WIN32_FIND_DATAA data{};
        HANDLE h = FindFirstFileA(rtl::WideToAnsi(path).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return std::nullopt;
        FindClose(h);
        return CutAtNul(data.cFileName, MAX_PATH);
    }
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(WStr(path), &data);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(h);
    return CutAtNul(data.cFileName, MAX_PATH);
}

bool CreateDirectoryAuto(const WideString& path) {
    if (IsWin9x()) return CreateDirectoryA(rtl::WideToAnsi(path).c_str(), nullptr) != 0;
    return CreateDirectoryW(WStr(path), nullptr) != 0;
}

bool RemoveDirectoryAuto(const WideString& path) {
    if (IsWin9x()) return RemoveDirectoryA(rtl::WideToAnsi(path).c_str()) != 0;
    return RemoveDirectoryW(WStr(path)) != 0;
}

bool SetFileAttributesAuto(const WideString& path, DWORD attributes) {
    if (IsWin9x()) return SetFileAttributesA(rtl::WideToAnsi(path).c_str(), attributes) != 0;
    return SetFileAttributesW(WStr(path), attributes) != 0;
}

bool DeleteFileAuto(const WideString& path) {
    if (IsWin9x()) return DeleteFileA(rtl::WideToAnsi(path).c_str()) != 0;
    return DeleteFileW(WStr(path)) != 0;
}

bool GetDiskFreeSpaceAuto(const WideString& root, DiskFreeSpace& s) {
    if (IsWin9x())
        return GetDiskFreeSpaceA(rtl::WideToAnsi(root).c_str(), &s.SectorsPerCluster, &s.BytesPerSector, &s.FreeClusters,
                                 &s.TotalClusters) != 0;
    return GetDiskFreeSpaceW(WStr(root), &s.SectorsPerCluster, &s.BytesPerSector, &s.FreeClusters, &s.TotalClusters) != 0;
}

// --- windows -------------------------------------------------------------------

bool WindowClassRegisteredAuto(const WideString& name) {
    if (IsWin9x()) {
        WNDCLASSA existing{};
        return GetClassInfoA(GetModuleHandleA(nullptr), rtl::WideToAnsi(name).c_str(), &existing) != 0;
    }
    WNDCLASSW existing{};
    return GetClassInfoW(GetModuleHandleA(nullptr), WStr(name), &existing) != 0;
}

void RegisterWindowClassAuto(const WideString& name, WNDPROC proc, UINT style, HBRUSH background, HICON icon) {
    if (WindowClassRegisteredAuto(name)) return;
    ATOM atom;
    if (IsWin9x()) {
        std::string narrow = rtl::WideToAnsi(name);
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = narrow.c_str();
        atom = RegisterClassA(&wc);
    } else {
        WNDCLASSW wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = WStr(name);
        atom = RegisterClassW(&wc);
    }
    if (!atom) RaiseLastOSError();
}

HWND CreateWindowAuto(DWORD exStyle, const WideString& className, const WideString& text, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, void* param) {
    if (IsWin9x())
        return CreateWindowExA(exStyle, rtl::WideToAnsi(className).c_str(), rtl::WideToAnsi(text).c_str(), style, x, y,
                               width, height, parent, menu, GetModuleHandleA(nullptr), param);
    return CreateWindowExW(exStyle, WStr(className), WStr(text), style, x, y, width, height, parent, menu,
                           GetModuleHandleA(nullptr), param);
}

void SetWindowTextAuto(HWND window, const WideString& text) {
    if (IsWindowUnicode(window)) SetWindowTextW(window, WStr(text));
    else SetWindowTextA(window, rtl::WideToAnsi(text).c_str());
}

WideString GetWindowTextAuto(HWND window) {
    if (IsWindowUnicode(window)) {
        int n = GetWindowTextLengthW(window);
        std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, L'\0');
        int got = GetWindowTextW(window, buffer.data(), n + 1);
        return FromW(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
    }
    int n = GetWindowTextLengthA(window);
    std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(window, buffer.data(), n + 1);
    return rtl::AnsiToWide(std::string_view(buffer.data(), static_cast<size_t>(got > 0 ? got : 0)));
}

LRESULT DefWindowProcAuto(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                   : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CallWindowProcAuto(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(window) ? CallWindowProcW(proc, window, message, wParam, lParam)
                                   : CallWindowProcA(proc, window, message, wParam, lParam);
}

WNDPROC SubclassWindowAuto(HWND window, WNDPROC proc) {
    LONG_PTR previous = IsWindowUnicode(window)
                            ? SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc))
                            : SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return reinterpret_cast<WNDPROC>(previous);
}

LRESULT SendMessageAuto(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(window) ? SendMessageW(window, message, wParam, lParam)
                                   : SendMessageA(window, message, wParam, lParam);
}

BOOL PostMessageAuto(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(window) ? PostMessageW(window, message, wParam, lParam)
                                   : PostMessageA(window, message, wParam, lParam);
}

HANDLE CreateFileForWriteAuto(const WideString& path, DWORD disposition) {
    if (IsWin9x())
        return CreateFileA(rtl::WideToAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return CreateFileW(WStr(path), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// --- files, modules and messages ----------------------------------------------

std::optional<WideString> GetTempFileNameAuto(const WideString& folder, const WideString& prefix) {
    if (IsWin9x()) {
        char buffer[MAX_PATH + 1] = {};
        if (!GetTempFileNameA(rtl::WideToAnsi(folder).c_str(), rtl::WideToAnsi(prefix).c_str(), 0, buffer)) return std::nullopt;
        return CutAtNul(buffer, MAX_PATH);
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!GetTempFileNameW(WStr(folder), WStr(prefix), 0, buffer)) return std::nullopt;
    return CutAtNul(buffer, MAX_PATH);
}

std::optional<WideString> GetLongPathNameAuto(const WideString& path) {
    // Windows 95 and NT 4 have no GetLongPathName.
    if (IsWin9x()) {
        auto getLongPathNameA = SystemProc<DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD)>("kernel32.dll", "GetLongPathNameA");
        if (!getLongPathNameA) return std::nullopt;
        std::string narrow = rtl::WideToAnsi(path);
        std::vector<char> buffer(MAX_PATH + 1, '\0');
        DWORD n = getLongPathNameA(narrow.c_str(), buffer.data(), MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return std::nullopt;
        return rtl::AnsiToWide(std::string_view(buffer.data(), n));
    }
    auto getLongPathNameW = SystemProc<DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD)>("kernel32.dll", "GetLongPathNameW");
    if (!getLongPathNameW) return std::nullopt;
    std::vector<wchar_t> buffer(32768, L'\0');
    DWORD n = getLongPathNameW(WStr(path), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return std::nullopt;
    return FromW(buffer.data(), n);
}

bool ReplaceFileAuto(const WideString& source, const WideString& target) {
    if (!IsWin9x()) {
        auto moveFileExW = SystemProc<BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD)>("kernel32.dll", "MoveFileExW");
        if (!moveFileExW) {
            SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            return false;
        }
        return moveFileExW(WStr(source), WStr(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    const std::string from = rtl::WideToAnsi(source), to = rtl::WideToAnsi(target);
    if (GetFileAttributesA(to.c_str()) == INVALID_FILE_ATTRIBUTES) return MoveFileA(from.c_str(), to.c_str()) != 0;
    // The old file goes aside under a fresh name in its own folder.
    size_t slash = to.find_last_of('\\');
    std::string folder = slash == std::string::npos ? std::string(".") : to.substr(0, slash);
    char aside[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(folder.c_str(), "old", 0, aside)) return false;
    DeleteFileA(aside);   // GetTempFileName made it; the move wants the name free
    if (!MoveFileA(to.c_str(), aside)) return false;
    if (!MoveFileA(from.c_str(), to.c_str())) {
        DWORD error = GetLastError();
        MoveFileA(aside, to.c_str());
        SetLastError(error);
        return false;
    }
    SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(aside)) {
        // The old file must not stay behind under a temporary name while the
        // run reports success: the new file goes back to its own name and
        // the old one back to its place.
        DWORD error = GetLastError();
        if (MoveFileA(to.c_str(), from.c_str())) MoveFileA(aside, to.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

HANDLE CreateFileAuto(const WideString& name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    if (IsWin9x()) return CreateFileA(rtl::WideToAnsi(name).c_str(), access, share, nullptr, disposition, attributes, nullptr);
    return CreateFileW(WStr(name), access, share, nullptr, disposition, attributes, nullptr);
}

HMODULE LoadLibraryAuto(const WideString& fileName) {
    if (IsWin9x()) return LoadLibraryA(rtl::WideToAnsi(fileName).c_str());
    return LoadLibraryW(WStr(fileName));
}

HMODULE LoadLibraryExAuto(const WideString& fileName, DWORD flags) {
    if (IsWin9x()) return LoadLibraryExA(rtl::WideToAnsi(fileName).c_str(), nullptr, flags);
    return LoadLibraryExW(WStr(fileName), nullptr, flags);
}

HMODULE GetModuleHandleAuto(const WideString& moduleName) {
    if (IsWin9x()) return GetModuleHandleA(rtl::WideToAnsi(moduleName).c_str());
    return GetModuleHandleW(WStr(moduleName));
}

void InitCommonControlClasses(DWORD classes) {
    if (auto init = LoadedSystemProc<void(WINAPI*)()>("comctl32.dll", "InitCommonControls")) init();
    INITCOMMONCONTROLSEX icc{sizeof icc, classes};
    if (auto initEx = SystemProc<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>("comctl32.dll", "InitCommonControlsEx"))
        initEx(&icc);
}

void CharUpperAuto(WideString& text) {
    if (text.empty()) return;
    if (IsWin9x()) {
        // Through the ANSI code page; a character it cannot hold stays as it
        // is rather than becoming a '?'.
        auto upper = [](WideStringView part, WideString& out) {
            std::string narrow = rtl::WideToAnsi(part);
            if (rtl::AnsiToWide(narrow) != part) return false;
            CharUpperBuffA(narrow.data(), static_cast<DWORD>(narrow.size()));
            out = rtl::AnsiToWide(narrow);
            return true;
        };
        WideString whole;
        if (upper(text, whole) && whole.size() == text.size()) {
            text = std::move(whole);
            return;
        }
        for (char16_t& c : text) {
            WideString one;
            if (upper(WideStringView(&c, 1), one) && one.size() == 1) c = one[0];
        }
        return;
    }
    CharUpperBuffW(WBuf(text), static_cast<DWORD>(text.size()));
}

LONG_PTR SetWindowLongPtrAuto(HWND window, int index, LONG_PTR value) {
    return IsWindowUnicode(window) ? SetWindowLongPtrW(window, index, value) : SetWindowLongPtrA(window, index, value);
}

LONG_PTR GetWindowLongPtrAuto(HWND window, int index) {
    return IsWindowUnicode(window) ? GetWindowLongPtrW(window, index) : GetWindowLongPtrA(window, index);
}

BOOL GetMessageAuto(MSG& msg) {
    if (IsWin9x()) return GetMessageA(&msg, nullptr, 0, 0);
    return GetMessageW(&msg, nullptr, 0, 0);
}

bool PeekMessageAuto(MSG& msg) {
    if (IsWin9x()) return PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
    return PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
}

// Dispatched in the form it was read (GetMessageAuto, PeekMessageAuto): the
// system converts texts for a window of the other kind.
LRESULT DispatchMessageAuto(const MSG& msg) {
    if (IsWin9x()) return DispatchMessageA(&msg);
    return DispatchMessageW(&msg);
}

HCURSOR LoadSystemCursorAuto(int id) {
    if (IsWin9x()) return LoadCursorA(nullptr, MAKEINTRESOURCEA(id));
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
}

HICON LoadIconAuto(HINSTANCE instance, const wchar_t* name) {
    if (!IsWin9x()) return LoadIconW(instance, name);
    // A system icon's id passes as it is.
    if (IS_INTRESOURCE(name)) return LoadIconA(instance, reinterpret_cast<LPCSTR>(name));
    return LoadIconA(instance, rtl::WideToAnsi(FromW(name)).c_str());
}

HFONT CreateFontAuto(const LOGFONTW& font) {
    if (!IsWin9x()) return CreateFontIndirectW(&font);
    LOGFONTA narrow{};
    std::memcpy(&narrow, &font, offsetof(LOGFONTA, lfFaceName));
    std::string face = rtl::WideToAnsi(FromW(font.lfFaceName));
    std::memcpy(narrow.lfFaceName, face.c_str(), std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1)));
    return CreateFontIndirectA(&narrow);
}

} // namespace win
