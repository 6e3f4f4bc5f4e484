// COM class registrations: from a ProgID to its in-process server file and
// that file's version.
#include <objbase.h>

#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "rtl/Format.h"
#include "win/Files.h"
#include "win/Registry.h"

namespace QorLXUtils {

WideString GetComServerPath(const GUID& clsid) {
    WideString guid = rtl::Format(u"{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}",
                                  {static_cast<unsigned>(clsid.Data1), static_cast<unsigned>(clsid.Data2),
                                   static_cast<unsigned>(clsid.Data3), clsid.Data4[0], clsid.Data4[1], clsid.Data4[2],
                                   clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]});
    win::TQorRegistry reg(KEY_READ);
    reg.RootKey = HKEY_CLASSES_ROOT;
    WideString path;
    if (reg.OpenKey(u"CLSID\\" + guid + u"\\InprocServer32", false)) {
        // A server value that is not text (a broken registration of some
        // other component) names no file: the class counts as not installed
        // rather than stopping start-up.
        try {
            path = reg.ReadString(u"");
        } catch (const rtl::ERegistryException&) {
            path.clear();
        }
        reg.CloseKey();
    }
    return path;
}

WideString GetProgIdServerPath(WideStringView progId) {
    CLSID clsid{};
    WideString id(progId);
    if (FAILED(CLSIDFromProgID(win::WStr(id), &clsid))) return {};
    return GetComServerPath(clsid);
}

int64_t GetProgIdVersion(WideStringView progId) {
    WideString path = GetProgIdServerPath(progId);
    if (path.empty() || !win::FileExists(path)) return 0;
    return QorLXVerUtils::ReadFileVersion(path);
}

int64_t GetSqlDmoVersion() {
    int64_t version = GetProgIdVersion(u"SQLDMO.Application.7.0");
    return version ? version : GetProgIdVersion(u"SQLDMO.Application");
}

} // namespace QorLXUtils
