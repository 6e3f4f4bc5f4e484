// The Win32 boundary: wide text as the system's wchar_t, the last error as an
// exception, and the one run-time choice between wide and narrow system calls.
#pragma once
#include <windows.h>

#include "rtl/SysUtils.h"
#include "rtl/WideString.h"

namespace win {

using rtl::WideString;
using rtl::WideStringView;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "MinGW's wchar_t is UTF-16");

inline const wchar_t* WStr(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline wchar_t* WBuf(WideString& s) { return reinterpret_cast<wchar_t*>(s.data()); }
inline WideString FromW(const wchar_t* s) { return s ? WideString(reinterpret_cast<const char16_t*>(s)) : WideString(); }
inline WideString FromW(const wchar_t* s, size_t n) { return WideString(reinterpret_cast<const char16_t*>(s), n); }

// The operating system's facts, read once from GetVersionEx. On the Windows
// 9x family Build keeps only the low 16 bits (the high ones repeat the version).
struct OSVersion {
    DWORD PlatformId = 0;   // 0 Win32s, 1 Windows 9x family, 2 NT family
    DWORD Major = 0;
    DWORD Minor = 0;
    DWORD Build = 0;
    WideString CSDVersion;  // the service-pack text
};
const OSVersion& GetOSVersion();

// True on the Windows 9x family (VER_PLATFORM_WIN32_WINDOWS). There the
// system's narrow calls are used, with conversion through the ANSI code page.
bool IsWin9x();
// Forget the cached answers (tests switch Wine's reported version).
void ResetPlatformCache();

// Raises EOSError for GetLastError() / for the code given.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseOSError(DWORD code);

// Installs the Windows implementations of the run time's hooks: ANSI
// conversion, system error texts, locale comparisons. Called once at start.
void InstallRuntimeHooks();

// Scope guard for a module handle from LoadLibrary.
class ModuleHandle {
public:
    ModuleHandle() = default;
    explicit ModuleHandle(HMODULE h) : h_(h) {}
    ~ModuleHandle() { if (h_) FreeLibrary(h_); }
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;
    HMODULE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HMODULE h_ = nullptr;
};

} // namespace win
