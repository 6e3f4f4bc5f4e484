// Run-time hooks and the platform choice.
#include "WinApi.h"

#include "rtl/StrUtils.h"

namespace win {

namespace {
int g_platform = -1;

WideString AnsiToWideImpl(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    WideString out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), WBuf(out), n);
    return out;
}

std::string WideToAnsiImpl(WideStringView s) {
    if (s.empty()) return {};
    auto src = reinterpret_cast<const wchar_t*>(s.data());
    int n = WideCharToMultiByte(CP_ACP, 0, src, static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, src, static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The system ends its texts with a line break (and sometimes a blank).
WideString TrimSystemText(WideString text) {
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
    return text;
}

WideString SystemText(uint32_t code) {
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_ARGUMENT_ARRAY;
    WideString text;
    if (IsWin9x()) {
        char* buffer = nullptr;
        DWORD n = FormatMessageA(flags, nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
        if (n && buffer) text = AnsiToWideImpl(std::string_view(buffer, n));
        if (buffer) LocalFree(buffer);
        return TrimSystemText(std::move(text));
    }
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n && buffer) text = FromW(buffer, n);
    if (buffer) LocalFree(buffer);
    return TrimSystemText(std::move(text));
}

int CompareWith(DWORD flags, WideStringView a, WideStringView b) {
    if (IsWin9x()) {
        std::string na = WideToAnsiImpl(a), nb = WideToAnsiImpl(b);
        int r = CompareStringA(LOCALE_USER_DEFAULT, flags, na.data(), static_cast<int>(na.size()), nb.data(),
                               static_cast<int>(nb.size()));
        if (r != 0) return r - CSTR_EQUAL;
    }
    int r = CompareStringW(LOCALE_USER_DEFAULT, flags, reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                           reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()));
    if (r == 0) return rtl::CompareOrdinal(a, b);
    return r - CSTR_EQUAL;
}
int CompareCase(WideStringView a, WideStringView b) { return CompareWith(0, a, b); }
int CompareNoCase(WideStringView a, WideStringView b) { return CompareWith(NORM_IGNORECASE, a, b); }
// The locale's sort key, made with the flags of the comparison it stands for.
// On the 9x family the comparison is of the narrow texts, so is the key.
bool NarrowLocaleSortKey(WideStringView s, DWORD flags, std::string& key) {
    const std::string narrow = WideToAnsiImpl(s);
    const char* text = narrow.c_str();
    const int length = narrow.empty() ? -1 : static_cast<int>(narrow.size());
    int n = LCMapStringA(LOCALE_USER_DEFAULT, flags, text, length, nullptr, 0);
    if (n <= 0) return false;
    key.resize(static_cast<size_t>(n));
    n = LCMapStringA(LOCALE_USER_DEFAULT, flags, text, length, key.data(), n);
    if (n <= 0) return false;
    key.resize(static_cast<size_t>(n) - 1);
    return true;
}
bool LocaleSortKey(WideStringView s, bool ignoreCase, std::string& key) {
    const DWORD flags = LCMAP_SORTKEY | (ignoreCase ? NORM_IGNORECASE : 0);
    if (IsWin9x()) return NarrowLocaleSortKey(s, flags, key);
    // The empty text is given as a terminated one: a length of 0 is refused.
    const auto* text = s.empty() ? L"" : reinterpret_cast<const wchar_t*>(s.data());
    const int length = s.empty() ? -1 : static_cast<int>(s.size());
    key.resize(64 + s.size() * 8);
    int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, text, length, reinterpret_cast<wchar_t*>(key.data()),
                         static_cast<int>(key.size()));
    if (n == 0) {
        n = LCMapStringW(LOCALE_USER_DEFAULT, flags, text, length, nullptr, 0);
        if (n <= 0) return false;
        key.resize(static_cast<size_t>(n));
        n = LCMapStringW(LOCALE_USER_DEFAULT, flags, text, length, reinterpret_cast<wchar_t*>(key.data()), n);
        if (n <= 0) return false;
    }
    // The count is of bytes, the terminating zero included.
    key.resize(static_cast<size_t>(n) - 1);
    return true;
}
} // namespace

const OSVersion& GetOSVersion() {
    static OSVersion version;
    if (g_platform < 0) {
        version = OSVersion{};
        // The narrow call answers on both families; on the NT family the wide
        // one gives the service pack's text as it is.
        OSVERSIONINFOA narrow{};
        narrow.dwOSVersionInfoSize = sizeof narrow;
        if (GetVersionExA(&narrow))
            version = {narrow.dwPlatformId, narrow.dwMajorVersion, narrow.dwMinorVersion, narrow.dwBuildNumber,
                       rtl::AnsiToWide(narrow.szCSDVersion)};
        OSVERSIONINFOW wide{};
        wide.dwOSVersionInfoSize = sizeof wide;
        if (version.PlatformId == VER_PLATFORM_WIN32_NT && GetVersionExW(&wide))
            version = {wide.dwPlatformId, wide.dwMajorVersion, wide.dwMinorVersion, wide.dwBuildNumber,
                       FromW(wide.szCSDVersion)};
        if (version.PlatformId == VER_PLATFORM_WIN32_WINDOWS) version.Build &= 0xFFFF;
        g_platform = static_cast<int>(version.PlatformId);
    }
    return version;
}

bool IsWin9x() { return GetOSVersion().PlatformId == VER_PLATFORM_WIN32_WINDOWS; }

void ResetPlatformCache() { g_platform = -1; }

void RaiseLastOSError() { RaiseOSError(GetLastError()); }

void RaiseOSError(DWORD code) {
    rtl::EOSError e = rtl::MakeOSError(code);
    e.SetExceptAddr(__builtin_return_address(0));
    throw e;
}

void InstallRuntimeHooks() {
    rtl::SetAnsiConverters(&AnsiToWideImpl, &WideToAnsiImpl);
    rtl::SetSysErrorMessageProvider(&SystemText);
    rtl::SetWideComparers(&CompareCase, &CompareNoCase, &LocaleSortKey);
}

} // namespace win
