// Facts about the machine for the system report: OS text, administrator
// check, names, locales, code pages, folders and drive sizes.
#include <vector>

#include "QorLX/QorLXUtils.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win/SysCalls.h"

namespace QorLXUtils {

WideString GetPlatformName(int platformId) {
    switch (platformId) {
        case VER_PLATFORM_WIN32s: return u"Win32s";
        case VER_PLATFORM_WIN32_WINDOWS: return u"Win9x";
        case VER_PLATFORM_WIN32_NT: return u"NT";
        default: return rtl::IntToStr(platformId);
    }
}

WideString GetOSVersionText() {
    const win::OSVersion& v = win::GetOSVersion();
    return rtl::Format(u"%s %d.%d (Build %d) %s",
                       {GetPlatformName(static_cast<int>(v.PlatformId)), static_cast<int64_t>(v.Major),
                        static_cast<int64_t>(v.Minor), static_cast<int64_t>(v.Build), v.CSDVersion});
}

namespace {

struct TokenHandle {
    HANDLE h = nullptr;
    ~TokenHandle() {
        if (h) CloseHandle(h);
    }
};

struct Sid {
    PSID p = nullptr;
    ~Sid() {
        if (p) FreeSid(p);
    }
};

} // namespace

bool IsAdministrator() {
    if (win::GetOSVersion().PlatformId != VER_PLATFORM_WIN32_NT) return true;

    TokenHandle token;
    // A thread that impersonates has its own token, and that one decides.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token.h)) {
        token.h = nullptr;
        if (GetLastError() != ERROR_NO_TOKEN) return false;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) {
            token.h = nullptr;
            return false;
        }
    }

    // DWORD-aligned storage for the TOKEN_GROUPS the call writes. A member of
    // many groups needs more than the usual 1024 bytes; the call says how much.
    std::vector<DWORD> buffer(1024 / sizeof(DWORD));
    DWORD returned = 0;
    BOOL fetched = GetTokenInformation(token.h, TokenGroups, buffer.data(), 1024, &returned);
    if (!fetched && GetLastError() == ERROR_INSUFFICIENT_BUFFER && returned > 1024) {
        buffer.resize(returned / sizeof(DWORD) + 1);
        fetched = GetTokenInformation(token.h, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                      &returned);
    }
    CloseHandle(token.h);
    token.h = nullptr;
    if (!fetched) return false;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    Sid administrators;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators.p)) {
        administrators.p = nullptr;
        return false;
    }
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, administrators.p)) return true;
    return false;
}

// When Windows fails these queries the answer is empty text.
WideString GetComputerNameText() { return win::GetComputerNameAuto(16).value_or(WideString()); }
WideString GetUserNameText() { return win::GetUserNameAuto(255).value_or(WideString()); }

WideString GetLocaleText(LCID locale, LCTYPE infoType) {
    return win::GetLocaleInfoAuto(locale, infoType, 255).value_or(u"???");
}

WideString GetLocaleName(LCID locale) {
    return GetLocaleText(locale, LOCALE_SENGLANGUAGE) + u" (" + GetLocaleText(locale, LOCALE_SENGCOUNTRY) + u")";
}

WideString GetSortOrderName() { return GetLocaleText(LOCALE_USER_DEFAULT, LOCALE_SSORTNAME); }

WideString GetCodePageName(unsigned codePage) {
    switch (codePage) {
        case 1250: return u"ISO 8859-2,  Latin 2 (Central Europe)";
        case 1251: return u"ISO 8859-5,  Cyrillic (Slavic)";
        case 1252: return u"ISO 8859-1,  Latin 1 (ANSI)";
        case 1253: return u"ISO 8859-7,  Greek";
        case 1254: return u"ISO 8859-9,  Latin 5 (Turkish)";
        case 1255: return u"ISO 8859-8,  Hebrew";
        case 1256: return u"ISO 8859-6,  Arabic";
        case 1257: return u"ISO 8859-4,  Scandinavia and Baltic Rim";
        default: return u"(Unknown ISO equivalent)";
    }
}

WideString GetWindowsFolder() { return win::GetWindowsDirectoryAuto(MAX_PATH).value_or(WideString()); }
WideString GetSystemFolder() { return win::GetSystemDirectoryAuto(MAX_PATH).value_or(WideString()); }
WideString GetTempFolder() { return win::GetTempPathAuto(MAX_PATH).value_or(WideString()); }

WideString GetProgramFileName() {
    std::optional<WideString> name = win::GetModuleFileNameAuto(nullptr, MAX_PATH);
    if (!name) win::RaiseLastOSError();
    return *name;
}

int64_t DriveSpaceMB(int64_t count, int64_t factor1, int64_t factor2) {
    int64_t product = 0;
    if (__builtin_mul_overflow(count, factor1, &product) || __builtin_mul_overflow(product, factor2, &product))
        throw rtl::EIntOverflow(u"Integer overflow");
    return product / 1048576;
}

WideString ExtractDrive(WideStringView path) {
    if (path.size() >= 2 && path[1] == u':') return WideString(path.substr(0, 2));
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        // \\server\share: up to the backslash after the share, or the end.
        size_t server = path.find(u'\\', 2);
        if (server == WideStringView::npos) return WideString(path);
        size_t share = path.find(u'\\', server + 1);
        return WideString(path.substr(0, share));
    }
    return {};
}

TDriveSpace GetDriveSpace(WideStringView path) {
    WideString root = AddTrailingBackslash(ExtractDrive(path));
    win::DiskFreeSpace s;
    win::GetDiskFreeSpaceAuto(root, s);
    TDriveSpace space;
    space.TotalMB = DriveSpaceMB(s.TotalClusters, s.SectorsPerCluster, s.BytesPerSector);
    space.FreeMB = DriveSpaceMB(s.FreeClusters, s.SectorsPerCluster, s.BytesPerSector);
    return space;
}

} // namespace QorLXUtils
