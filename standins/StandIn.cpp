// A stand-in for one of the SQL-DMO run-time files. Every build carries a version
// resource; the COM-server build also registers the SQL-DMO ProgIDs to its own file.
#include <windows.h>

#include <cwchar>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

#if defined(STANDIN_COM_SERVER)

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// A class identifier of our own: the stand-in must never be mistaken for the real server.
constexpr wchar_t kClsid[] = L"{6F3B2A71-4C1E-4D8B-9A52-7E0C3D94B1A6}";
constexpr wchar_t kClsidKey[] = L"CLSID\\{6F3B2A71-4C1E-4D8B-9A52-7E0C3D94B1A6}";
constexpr wchar_t kProgId[] = L"SQLDMO.Application";
constexpr wchar_t kProgIdVersioned[] = L"SQLDMO.Application.7.0";
constexpr wchar_t kDescription[] = L"Marrowind SQL-DMO stand-in";

// Plain buffers, no C++ library: the stand-ins stay a few kilobytes.
struct KeyName {
    wchar_t text[128];
    KeyName(const wchar_t* a, const wchar_t* b = L"") {
        size_t n = 0;
        const wchar_t* const parts[] = {a, b};
        for (const wchar_t* part : parts)
            for (; *part && n + 1 < 128; ++part) text[n++] = *part;
        text[n] = L'\0';
    }
};

#if !defined(STANDIN_REGISTER_FAILS) && !defined(STANDIN_REGISTER_RESULT) && !defined(STANDIN_REGISTER_FAULTS)
// Long enough for any path the system can give (32767 characters and the NUL).
wchar_t g_ownPath[32768];

LONG SetText(const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc;
}
#endif

bool NamesOurClass(const wchar_t* progId) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, KeyName(progId, L"\\CLSID").text, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
        return false;
    wchar_t buf[64] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS && type == REG_SZ && _wcsicmp(buf, kClsid) == 0;
}

// RegDeleteTree needs Vista; the stand-ins load on older systems too.
LONG DeleteTree(HKEY parent, const wchar_t* name) {
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExW(parent, name, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    wchar_t sub[256];
    for (;;) {
        DWORD len = 256;
        if (RegEnumKeyExW(k, 0, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        rc = DeleteTree(k, sub);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(k);
            return rc;
        }
    }
    RegCloseKey(k);
    return RegDeleteKeyW(parent, name);
}

} // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
#if defined(STANDIN_REGISTER_FAULTS)
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;   // an access violation
    return S_OK;
#elif defined(STANDIN_REGISTER_RESULT)
    return static_cast<HRESULT>(STANDIN_REGISTER_RESULT);
#elif defined(STANDIN_REGISTER_FAILS)
    return E_FAIL;
#else
    DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), g_ownPath, 32768);
    if (n == 0 || n >= 32768) return HRESULT_FROM_WIN32(n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
    const struct {
        KeyName key;
        const wchar_t* name;
        const wchar_t* value;
    } values[] = {
        {{kClsidKey}, nullptr, kDescription},
        {{kClsidKey, L"\\InprocServer32"}, nullptr, g_ownPath},
        {{kClsidKey, L"\\InprocServer32"}, L"ThreadingModel", L"Apartment"},
        {{kClsidKey, L"\\ProgID"}, nullptr, kProgIdVersioned},
        {{kClsidKey, L"\\VersionIndependentProgID"}, nullptr, kProgId},
        {{kProgId}, nullptr, kDescription},
        {{kProgId, L"\\CLSID"}, nullptr, kClsid},
        {{kProgId, L"\\CurVer"}, nullptr, kProgIdVersioned},
        {{kProgIdVersioned}, nullptr, kDescription},
        {{kProgIdVersioned, L"\\CLSID"}, nullptr, kClsid},
    };
    for (const auto& v : values) {
        LONG rc = SetText(v.key.text, v.name, v.value);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    return S_OK;
#endif
}

// Removes our class and only those ProgIDs that still name it, so a registration
// of another server under the same ProgIDs survives.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    LONG rc = ERROR_SUCCESS;
    const wchar_t* const progIds[] = {kProgIdVersioned, kProgId};
    for (const wchar_t* progId : progIds) {
        if (!NamesOurClass(progId)) continue;
        LONG r = DeleteTree(HKEY_CLASSES_ROOT, progId);
        if (r != ERROR_SUCCESS) rc = r;
    }
    LONG r = DeleteTree(HKEY_CLASSES_ROOT, kClsidKey);
    if (r != ERROR_SUCCESS) rc = r;
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

#endif
