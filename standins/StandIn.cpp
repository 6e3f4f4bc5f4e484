// A stand-in for one of the SQL-DMO run-time files. Every build carries a version
// resource; the COM-server build also registers the SQL-DMO ProgIDs to its own file.
#include <windows.h>

#include <cstring>
#include <cwchar>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

#if defined(STANDIN_COM_SERVER)

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// A class identifier of our own: the stand-in must never be mistaken for the real server.
constexpr char kClsid[] = "{6F3B2A71-4C1E-4D8B-9A52-7E0C3D94B1A6}";
constexpr char kClsidKey[] = "CLSID\\{6F3B2A71-4C1E-4D8B-9A52-7E0C3D94B1A6}";
constexpr char kProgId[] = "SQLDMO.Application";
constexpr char kProgIdVersioned[] = "SQLDMO.Application.7.0";
constexpr char kDescription[] = "Marrowind SQL-DMO stand-in";

// The Windows 9x family has the wide registry and module calls only as stubs
// that fail, so there the narrow ones are taken; the NT family gets the wide
// ones, which keep a path outside the ANSI code page intact. Every name and
// value of ours is ASCII, so it widens character by character.
bool Narrow() { return (GetVersion() & 0x80000000u) != 0; }

// Plain buffers, no C++ library: the stand-ins stay a few kilobytes.
struct Name {
    char narrow[128];
    wchar_t wide[128];
    Name(const char* a, const char* b = "") {
        size_t n = 0;
        const char* const parts[] = {a, b};
        for (const char* part : parts)
            for (; *part && n + 1 < 128; ++part, ++n) {
                narrow[n] = *part;
                wide[n] = static_cast<unsigned char>(*part);
            }
        narrow[n] = '\0';
        wide[n] = L'\0';
    }
};

LONG OpenKey(HKEY parent, const Name& key, REGSAM access, HKEY* result) {
    return Narrow() ? RegOpenKeyExA(parent, key.narrow, 0, access, result) : RegOpenKeyExW(parent, key.wide, 0, access, result);
}

#if !defined(STANDIN_REGISTER_FAILS) && !defined(STANDIN_REGISTER_RESULT) && !defined(STANDIN_REGISTER_FAULTS)
// Long enough for any path the system can give (32767 characters and the NUL).
wchar_t g_ownPath[32768];
char g_ownPathNarrow[MAX_PATH];

// Our own file name, the value of InprocServer32: an error code, or 0.
DWORD ReadOwnPath() {
    HMODULE self = reinterpret_cast<HMODULE>(&__ImageBase);
    DWORD capacity = Narrow() ? MAX_PATH : 32768;
    DWORD n = Narrow() ? GetModuleFileNameA(self, g_ownPathNarrow, capacity) : GetModuleFileNameW(self, g_ownPath, capacity);
    if (n == 0) {
        DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
    }
    return n >= capacity ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
}

// Value null: our own file name.
LONG SetText(const Name& key, const char* name, const char* value) {
    HKEY k = nullptr;
    LONG rc = Narrow() ? RegCreateKeyExA(HKEY_CLASSES_ROOT, key.narrow, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr)
                       : RegCreateKeyExW(HKEY_CLASSES_ROOT, key.wide, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (Narrow()) {
        const char* text = value ? value : g_ownPathNarrow;
        rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    } else {
        Name wideName(name ? name : ""), wideValue(value ? value : "");
        const wchar_t* text = value ? wideValue.wide : g_ownPath;
        rc = RegSetValueExW(k, name ? wideName.wide : nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(k);
    return rc;
}
#endif

bool NamesOurClass(const char* progId) {
    HKEY k = nullptr;
    if (OpenKey(HKEY_CLASSES_ROOT, Name(progId, "\\CLSID"), KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    LONG rc;
    bool ours;
    if (Narrow()) {
        char buf[64] = {};
        DWORD size = sizeof(buf) - 1;
        rc = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        ours = _stricmp(buf, kClsid) == 0;
    } else {
        wchar_t buf[64] = {};
        DWORD size = sizeof(buf) - sizeof(wchar_t);
        rc = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        ours = _wcsicmp(buf, Name(kClsid).wide) == 0;
    }
    RegCloseKey(k);
    return rc == ERROR_SUCCESS && type == REG_SZ && ours;
}

// RegDeleteTree needs Vista; the stand-ins load on older systems too. The
// names of the keys below ours are ASCII as well (the stand-in made them).
LONG DeleteTree(HKEY parent, const Name& name) {
    HKEY k = nullptr;
    LONG rc = OpenKey(parent, name, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    for (;;) {
        char sub[128];
        DWORD len = sizeof sub;
        if (RegEnumKeyExA(k, 0, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        rc = DeleteTree(k, Name(sub));
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(k);
            return rc;
        }
    }
    RegCloseKey(k);
    return Narrow() ? RegDeleteKeyA(parent, name.narrow) : RegDeleteKeyW(parent, name.wide);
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
    if (DWORD error = ReadOwnPath()) return HRESULT_FROM_WIN32(error);
    const struct {
        Name key;
        const char* name;
        const char* value;   // null: our own file name
    } values[] = {
        {{kClsidKey}, nullptr, kDescription},
        {{kClsidKey, "\\InprocServer32"}, nullptr, nullptr},
        {{kClsidKey, "\\InprocServer32"}, "ThreadingModel", "Apartment"},
        {{kClsidKey, "\\ProgID"}, nullptr, kProgIdVersioned},
        {{kClsidKey, "\\VersionIndependentProgID"}, nullptr, kProgId},
        {{kProgId}, nullptr, kDescription},
        {{kProgId, "\\CLSID"}, nullptr, kClsid},
        {{kProgId, "\\CurVer"}, nullptr, kProgIdVersioned},
        {{kProgIdVersioned}, nullptr, kDescription},
        {{kProgIdVersioned, "\\CLSID"}, nullptr, kClsid},
    };
    for (const auto& v : values) {
        LONG rc = SetText(v.key, v.name, v.value);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    }
    return S_OK;
#endif
}

// Removes our class and only those ProgIDs that still name it, so a registration
// of another server under the same ProgIDs survives.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    LONG rc = ERROR_SUCCESS;
    const char* const progIds[] = {kProgIdVersioned, kProgId};
    for (const char* progId : progIds) {
        if (!NamesOurClass(progId)) continue;
        LONG r = DeleteTree(HKEY_CLASSES_ROOT, Name(progId));
        if (r != ERROR_SUCCESS) rc = r;
    }
    LONG r = DeleteTree(HKEY_CLASSES_ROOT, Name(kClsidKey));
    if (r != ERROR_SUCCESS) rc = r;
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

#endif
