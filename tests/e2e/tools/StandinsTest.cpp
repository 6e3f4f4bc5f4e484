// The stand-in DLLs: the versions they carry and what the sqldmo.dll server
// writes into and removes from the registry.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"

namespace {

constexpr wchar_t kStandinClsid[] = L"{6F3B2A71-4C1E-4D8B-9A52-7E0C3D94B1A6}";

std::wstring Folder(const char* relative) {
    std::wstring path = e2e::OwnFolder();
    for (const char* p = relative; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path + L"\\";
}

std::wstring PayloadFile(const wchar_t* name) { return Folder(STANDINS_PAYLOAD_REL) + name; }
std::wstring DoubleFile(const wchar_t* kind) { return Folder(STANDINS_DOUBLES_REL) + kind + L"\\sqldmo.dll"; }

struct VersionInfo {
    bool present = false;
    std::wstring fixed;       // "a.b.c.d" of the fixed file version
    std::wstring fixedProduct;
    std::wstring translation; // "0409 04B0"
    std::wstring company;
    std::wstring fileVersion;
};

VersionInfo ReadVersion(const std::wstring& file) {
    VersionInfo v;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return v;
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return v;
    v.present = true;
    void* p = nullptr;
    UINT len = 0;
    wchar_t buf[64];
    if (VerQueryValueW(block.data(), L"\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO)) {
        auto* f = static_cast<VS_FIXEDFILEINFO*>(p);
        swprintf(buf, 64, L"%u.%u.%u.%u", HIWORD(f->dwFileVersionMS), LOWORD(f->dwFileVersionMS),
                 HIWORD(f->dwFileVersionLS), LOWORD(f->dwFileVersionLS));
        v.fixed = buf;
        swprintf(buf, 64, L"%u.%u.%u.%u", HIWORD(f->dwProductVersionMS), LOWORD(f->dwProductVersionMS),
                 HIWORD(f->dwProductVersionLS), LOWORD(f->dwProductVersionLS));
        v.fixedProduct = buf;
    }
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
        auto* t = static_cast<WORD*>(p);
        swprintf(buf, 64, L"%04X %04X", t[0], t[1]);
        v.translation = buf;
    }
    if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\CompanyName", &p, &len) && len > 0)
        v.company = static_cast<wchar_t*>(p);
    if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion", &p, &len) && len > 0)
        v.fileVersion = static_cast<wchar_t*>(p);
    return v;
}

TEST(StandinPayload, EachFileCarriesTheVersionOfItsRow) {
    const struct {
        const wchar_t* file;
        const wchar_t* version;
    } rows[] = {
        {L"sqldmo.dll", L"1998.11.13.0"}, {L"sqldmo.rll", L"1998.11.13.0"},   {L"sqlsvc.dll", L"1998.11.13.0"},
        {L"sqlsvc.rll", L"1998.11.13.0"}, {L"sqlwoa.dll", L"1999.10.20.1"},   {L"sqlwid.dll", L"1999.10.20.0"},
        {L"sqlresld.dll", L"1998.11.13.0"}, {L"w95scm.dll", L"1998.11.13.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "file " << std::string(row.file, row.file + wcslen(row.file)));
        VersionInfo v = ReadVersion(PayloadFile(row.file));
        ASSERT_TRUE(v.present);
        EXPECT_EQ(v.fixed, row.version);
#if STANDINS_ARE_OURS
        EXPECT_EQ(v.fixedProduct, row.version);
        EXPECT_EQ(v.fileVersion, row.version);
        EXPECT_EQ(v.translation, L"0409 04B0");
        EXPECT_EQ(v.company, L"Marrowind stand-in");
#endif
    }
}

TEST(StandinDoubles, CarryTheirVersionsOrNone) {
    const struct {
        const wchar_t* kind;
        const wchar_t* version; // nullptr: no version resource at all
    } rows[] = {
        {L"1998.10.99.99", L"1998.10.99.99"}, {L"1998.11.0.0", L"1998.11.0.0"},
        {L"2000.80.194.0", L"2000.80.194.0"}, {L"1998.10.1.1", L"1998.10.1.1"},
        {L"register-fails", L"1998.11.13.0"}, {L"no-register", L"1998.11.13.0"},
        {L"no-version", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "double " << std::string(row.kind, row.kind + wcslen(row.kind)));
        std::wstring file = DoubleFile(row.kind);
        ASSERT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
        VersionInfo v = ReadVersion(file);
        EXPECT_EQ(v.present, row.version != nullptr);
        if (row.version) {
            EXPECT_EQ(v.fixed, row.version);
        }
    }
}

std::wstring ReadClassesText(const std::wstring& key, const wchar_t* name = nullptr) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return L"<no key>";
    wchar_t buf[1024] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return L"<no value>";
    return type == REG_SZ ? std::wstring(buf) : L"<not REG_SZ>";
}

bool ClassesKeyExists(const std::wstring& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

std::wstring ProgIdClass(const wchar_t* progId) {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return L"<not registered>";
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return text;
}

using ServerEntry = HRESULT(STDAPICALLTYPE*)();

ServerEntry Entry(HMODULE module, const char* name) {
    return reinterpret_cast<ServerEntry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads one server DLL and makes sure it leaves nothing registered behind.
class StandinServer : public testing::Test {
protected:
    void Load(const std::wstring& file) {
        module_ = LoadLibraryW(file.c_str());
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
        wchar_t path[MAX_PATH * 4] = {};
        GetModuleFileNameW(module_, path, MAX_PATH * 4);
        path_ = path;
        registerServer_ = Entry(module_, "DllRegisterServer");
        unregisterServer_ = Entry(module_, "DllUnregisterServer");
    }
    void TearDown() override {
        if (unregisterServer_) unregisterServer_();
        if (module_) FreeLibrary(module_);
        EXPECT_FALSE(ClassesKeyExists(std::wstring(L"CLSID\\") + kStandinClsid));
    }
    HMODULE module_ = nullptr;
    std::wstring path_;
    ServerEntry registerServer_ = nullptr;
    ServerEntry unregisterServer_ = nullptr;
};

void ExpectRegisteredTo(const std::wstring& path) {
    EXPECT_EQ(ProgIdClass(L"SQLDMO.Application"), kStandinClsid);
    EXPECT_EQ(ProgIdClass(L"SQLDMO.Application.7.0"), kStandinClsid);
    EXPECT_EQ(ReadClassesText(std::wstring(L"CLSID\\") + kStandinClsid + L"\\InprocServer32"), path);
}

void ExpectNothingRegistered() {
    EXPECT_EQ(ProgIdClass(L"SQLDMO.Application"), L"<not registered>");
    EXPECT_EQ(ProgIdClass(L"SQLDMO.Application.7.0"), L"<not registered>");
    EXPECT_FALSE(ClassesKeyExists(std::wstring(L"CLSID\\") + kStandinClsid));
}

#if STANDINS_ARE_OURS
TEST_F(StandinServer, PayloadServerRegistersBothProgIdsToItsOwnPathAndUnregisters) {
    Load(PayloadFile(L"sqldmo.dll"));
    ASSERT_NE(registerServer_, nullptr);
    ASSERT_NE(unregisterServer_, nullptr);
    ASSERT_EQ(registerServer_(), S_OK);
    ExpectRegisteredTo(path_);
    EXPECT_EQ(unregisterServer_(), S_OK);
    ExpectNothingRegistered();
}

TEST(StandinPayloadPlainFiles, ExportNoServerEntry) {
    for (const wchar_t* name : {L"sqlsvc.dll", L"sqlwoa.dll", L"w95scm.dll"}) {
        HMODULE m = LoadLibraryW(PayloadFile(name).c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(GetProcAddress(m, "DllRegisterServer"), nullptr);
        FreeLibrary(m);
    }
}
#endif

TEST_F(StandinServer, ADoubleRegistersItsOwnPathOverAnEarlierRegistration) {
    Load(DoubleFile(L"1998.11.0.0"));
    ASSERT_NE(registerServer_, nullptr);
    HMODULE other = LoadLibraryW(DoubleFile(L"1998.10.99.99").c_str());
    ASSERT_NE(other, nullptr);
    auto registerOther = Entry(other, "DllRegisterServer");
    ASSERT_EQ(registerOther(), S_OK);
    wchar_t otherPath[MAX_PATH * 4] = {};
    GetModuleFileNameW(other, otherPath, MAX_PATH * 4);
    FreeLibrary(other);
    ExpectRegisteredTo(otherPath);

    ASSERT_EQ(registerServer_(), S_OK);
    ExpectRegisteredTo(path_);
}

TEST_F(StandinServer, FailingDoubleReturnsEFailAndWritesNothing) {
    Load(DoubleFile(L"register-fails"));
    ASSERT_NE(registerServer_, nullptr);
    EXPECT_EQ(registerServer_(), E_FAIL);
    ExpectNothingRegistered();
}

TEST_F(StandinServer, DoubleWithoutServerEntryExportsNone) {
    Load(DoubleFile(L"no-register"));
    EXPECT_EQ(registerServer_, nullptr);
    EXPECT_EQ(unregisterServer_, nullptr);
}

TEST_F(StandinServer, UnregisteringLeavesAProgIdOfAnotherServerAlone) {
    Load(DoubleFile(L"2000.80.194.0"));
    ASSERT_EQ(registerServer_(), S_OK);
    // Another server takes over the version-independent ProgID.
    const wchar_t other[] = L"{0D1E2F30-4152-6374-8596-A7B8C9DAEBFC}";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"SQLDMO.Application\\CLSID", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof(other));
    RegCloseKey(k);

    EXPECT_EQ(unregisterServer_(), S_OK);
    EXPECT_EQ(ReadClassesText(L"SQLDMO.Application\\CLSID"), other);
    EXPECT_EQ(ProgIdClass(L"SQLDMO.Application.7.0"), L"<not registered>");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"SQLDMO.Application\\CLSID"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"SQLDMO.Application\\CurVer"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"SQLDMO.Application"), ERROR_SUCCESS);
}

} // namespace
