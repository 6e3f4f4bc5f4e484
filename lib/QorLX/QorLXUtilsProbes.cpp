// The run-time components the program family needs and their installed
// versions: module, COM class and fixed-path probes, and the Office versions.
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "rtl/Format.h"
#include "win/Files.h"
#include "win/Registry.h"
#include "win/SysCalls.h"

namespace QorLXUtils {

using QorLXVerUtils::ReadFileVersion;
using QorLXVerUtils::ReadVersionString;

namespace {

struct OfficeApp {
    const char16_t* name;   // the member's name without "oa", as the report prints it
    const char16_t* exeName;
};
constexpr OfficeApp kOfficeApps[kOfficeAppCount] = {
    {u"Word", u"WINWORD.EXE"},
    {u"Excel", u"EXCEL.EXE"},
    {u"Outlook", u"OUTLOOK.EXE"},
    {u"Access", u"MSACCESS.EXE"},
};

WideString OfficeVersions[kOfficeAppCount];

// Maps the DLL without running its start-up code or loading what it imports:
// a probe must not start a component just to read its version.
HMODULE MapModule(const WideString& moduleName) {
    if (win::IsWin9x())
        return LoadLibraryExA(rtl::WideToAnsi(moduleName).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    return LoadLibraryExW(win::WStr(moduleName), nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

int64_t ModuleVersion(WideStringView moduleName) {
    WideString path = GetModulePath(moduleName);
    return path.empty() ? 0 : ReadFileVersion(path);
}

// The file version of a module and one of its version strings, in the file's
// first translation.
int64_t ModuleVersionAndString(WideStringView moduleName, WideStringView key, WideString& text) {
    text.clear();
    WideString path = GetModulePath(moduleName);
    if (path.empty()) return 0;
    int64_t version = ReadFileVersion(path);
    text = ReadVersionString(key, path, 0, 0);
    return version;
}

// The first of the ProgIDs that gives a version; later ones are fallbacks only.
int64_t ProgIdVersion(std::initializer_list<const char16_t*> progIds) {
    for (const char16_t* progId : progIds)
        if (int64_t version = GetProgIdVersion(progId)) return version;
    return 0;
}

// A file below the Windows folder; Tail starts with a backslash.
int64_t WindowsFileVersion(const char16_t* tail) {
    WideString path = GetWindowsFolder() + tail;
    return win::FileExists(path) ? ReadFileVersion(path) : 0;
}

} // namespace

WideString GetModulePath(WideStringView moduleName) {
    HMODULE module = MapModule(WideString(moduleName));
    if (!module) return {};
    // Frees only this reference: a module the process had loaded before stays.
    win::ModuleHandle reference(module);
    std::optional<WideString> path = win::GetModuleFileNameAuto(module, MAX_PATH);
    if (!path) win::RaiseLastOSError();
    return *path;
}

int64_t GetIEVersion() { return ModuleVersion(u"wininet"); }
int64_t GetMapiVersion() { return ModuleVersion(u"mapi32"); }
int64_t GetCapicomVersion() { return ProgIdVersion({u"CAPICOM.EncryptedData"}); }
int64_t GetMdacVersion() { return ProgIdVersion({u"RowPosition.RowPosition", u"RowPosition.RowPosition.1"}); }
int64_t GetJetVersion() { return ProgIdVersion({u"Microsoft.Jet.OLEDB.4.0"}); }
int64_t GetDaoVersion() { return ProgIdVersion({u"DAO.TableDef.36", u"DAO.TableDef"}); }
int64_t GetCrpeVersion() { return ModuleVersion(u"Crpe32"); }
int64_t GetCrpeSqlVersion() { return WindowsFileVersion(u"\\Crystal\\p2soledb.dll"); }
int64_t GetCrpeUflVersion() { return WindowsFileVersion(u"\\Crystal\\u2lcom.dll"); }
int64_t GetCrpeXlsVersion() { return WindowsFileVersion(u"\\Crystal\\U2FXLS.DLL"); }

int64_t GetKernelVersion(WideString& productName) {
    return ModuleVersionAndString(u"kernel32", u"ProductName", productName);
}

int64_t GetRpaWInetVersion(WideString& companyName) {
    return ModuleVersionAndString(u"Rpawinet", u"CompanyName", companyName);
}

WideString GetMapiCompany() {
    WideString path = GetModulePath(u"mapi32");
    return path.empty() ? WideString() : ReadVersionString(u"CompanyName", path, 0, 0);
}

WideString GetOfficeVersion(WideStringView appName, WideStringView exeName) {
    for (const char16_t* version : {u"11.0", u"10.0", u"9.0"}) {
        win::TQorRegistry reg(KEY_READ);
        reg.RootKey = HKEY_LOCAL_MACHINE;
        WideString installRoot;
        if (reg.OpenKey(rtl::Format(u"Software\\Microsoft\\Office\\%s\\%s\\InstallRoot", {version, appName}), false) &&
            reg.ValueExists(u"Path")) {
            // A Path that is not text names no install root: that Office
            // version counts as not installed rather than stopping start-up.
            try {
                installRoot = reg.ReadString(u"Path");
            } catch (const rtl::ERegistryException&) {
                installRoot.clear();
            }
        }
        // The stored root ends in a backslash; one that does not names no
        // file here, and the next version is tried.
        if (win::FileExists(installRoot + WideString(exeName))) return version;
    }
    return {};
}

const char16_t* OfficeAppName(TOfficeApps app) { return kOfficeApps[app].name; }
const char16_t* OfficeExeName(TOfficeApps app) { return kOfficeApps[app].exeName; }
const WideString& OfficeVersion(TOfficeApps app) { return OfficeVersions[app]; }

void DetectOfficeVersions() {
    for (int app = oaWord; app <= oaAccess; ++app)
        OfficeVersions[app] = GetOfficeVersion(kOfficeApps[app].name, kOfficeApps[app].exeName);
}

void ReleaseOfficeVersions() {
    for (WideString& version : OfficeVersions) WideString().swap(version);
}

} // namespace QorLXUtils
