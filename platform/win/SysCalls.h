// Wide-text forms of the system calls behind the framework's system, file and
// locale services: the wide call on the NT family, the narrow one with
// conversion on the Windows 9x family (see IsWin9x).
#pragma once
#include <optional>

#include "WinApi.h"

namespace win {

// Calls that fill a buffer of `capacity` characters give the text cut at the
// first NUL, or nothing when the system call failed (GetLastError tells why).
std::optional<WideString> GetComputerNameAuto(DWORD capacity);
std::optional<WideString> GetUserNameAuto(DWORD capacity);
std::optional<WideString> GetWindowsDirectoryAuto(UINT capacity);
std::optional<WideString> GetSystemDirectoryAuto(UINT capacity);
std::optional<WideString> GetTempPathAuto(DWORD capacity);
std::optional<WideString> GetModuleFileNameAuto(HMODULE module, DWORD capacity);
// GetLocaleInfo: nothing when the system returns 0 or less; the text without
// its terminating NUL otherwise.
std::optional<WideString> GetLocaleInfoAuto(LCID locale, LCTYPE type, int capacity);

// The full path of Path by GetFullPathName's rules; nothing on failure.
std::optional<WideString> GetFullPathNameAuto(const WideString& path);
// The name that a directory search (all attributes) reports for Path, or
// nothing when the search finds no entry.
std::optional<WideString> FindFileNameAuto(const WideString& path);

bool CreateDirectoryAuto(const WideString& path);
bool RemoveDirectoryAuto(const WideString& path);
bool SetFileAttributesAuto(const WideString& path, DWORD attributes);
bool DeleteFileAuto(const WideString& path);
// CreateFile for writing only, with the given creation disposition and no
// sharing; INVALID_HANDLE_VALUE on failure (GetLastError tells why).
HANDLE CreateFileForWriteAuto(const WideString& path, DWORD disposition);

struct DiskFreeSpace {
    DWORD SectorsPerCluster = 0;
    DWORD BytesPerSector = 0;
    DWORD FreeClusters = 0;
    DWORD TotalClusters = 0;
};
// GetDiskFreeSpace of a root folder ("C:\"); false when the call failed,
// leaving the figures it did not supply at 0.
bool GetDiskFreeSpaceAuto(const WideString& root, DiskFreeSpace& space);

// GetTempFileName in Folder with Prefix: the name of the new empty file, or
// nothing when the system could not create one.
std::optional<WideString> GetTempFileNameAuto(const WideString& folder, const WideString& prefix);
// The long form of Path (GetLongPathName); nothing on failure.
std::optional<WideString> GetLongPathNameAuto(const WideString& path);

// Moves Source over Target, replacing it. The NT family does it in one step
// (MoveFileEx, written through); the 9x family has no MoveFileEx, so Target
// is first renamed aside, Source renamed to Target, and the old file deleted
// only then: a failure at any step (the delete of the old file too) leaves
// Target as it was, never half-made, and Source where it was.
bool ReplaceFileAuto(const WideString& source, const WideString& target);

HANDLE CreateFileAuto(const WideString& name, DWORD access, DWORD share, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// A function of a system DLL that the process has loaded, looked up at run
// time: for the calls that the 9x family lacks, which the program must not
// import (its image would not load there). Null when absent.
template <class F>
F SystemProc(const char* dll, const char* name) {
    HMODULE module = GetModuleHandleA(dll);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// A function of a system DLL that the program loads only when it first needs
// it (the common controls, the shell): loading such a library costs start-up
// time that most runs never make use of. The library stays loaded. Null when
// the library or the function is absent.
template <class F>
F LoadedSystemProc(const char* dll, const char* name) {
    HMODULE module = GetModuleHandleA(dll);
    if (!module) module = LoadLibraryA(dll);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

HMODULE LoadLibraryAuto(const WideString& fileName);
HMODULE LoadLibraryExAuto(const WideString& fileName, DWORD flags);
HMODULE GetModuleHandleAuto(const WideString& moduleName);

// Registers the common controls' window classes (ICC_ flags).
// InitCommonControlsEx came with a later common-controls library than the
// first Windows 95 has: there the plain call registers all of its classes.
void InitCommonControlClasses(DWORD classes);

// Upper-cases Text in place by the system's rules (CharUpperBuff).
void CharUpperAuto(WideString& text);

// Window data, and the message loop's reading and dispatch, in the same
// form as the windows (narrow on the 9x family).
LONG_PTR SetWindowLongPtrAuto(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrAuto(HWND window, int index);
BOOL GetMessageAuto(MSG& msg);
bool PeekMessageAuto(MSG& msg);
LRESULT DispatchMessageAuto(const MSG& msg);
HCURSOR LoadSystemCursorAuto(int id);
// A named icon of Instance's resources, or with no instance a system icon
// (IDI_HAND); null when there is none.
HICON LoadIconAuto(HINSTANCE instance, const wchar_t* name);
// A font from its face name and the other fields of Font.
HFONT CreateFontAuto(const LOGFONTW& font);

// Windows: classes, creation and texts. A window made by the narrow calls
// stays narrow; the default handling follows what the window is
// (IsWindowUnicode), so one window procedure serves both.
bool WindowClassRegisteredAuto(const WideString& name);
void RegisterWindowClassAuto(const WideString& name, WNDPROC proc, UINT style, HBRUSH background, HICON icon);
// className is either one of ours or a system class such as L"BUTTON".
HWND CreateWindowAuto(DWORD exStyle, const WideString& className, const WideString& text, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, void* param);
void SetWindowTextAuto(HWND window, const WideString& text);
WideString GetWindowTextAuto(HWND window);
LRESULT DefWindowProcAuto(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcAuto(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts Proc in place of the window's procedure; answers the one it replaced.
WNDPROC SubclassWindowAuto(HWND window, WNDPROC proc);
LRESULT SendMessageAuto(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageAuto(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win
