// Stand-ins for the run-time components that the probes look for: files put
// where Windows looks, COM classes registered under the probed ProgIDs, Office
// install roots. Each undoes what it did when it goes out of scope, and puts
// back a registration of the Wine prefix that it had to replace. They work
// past the 9x emulation: they are the test's set-up, not the code under test.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Win9xEmulation.h"
#include "rtl/WideString.h"
#include "win/Registry.h"
#include "win/WinApi.h"

namespace test_support {

using rtl::WideString;

inline std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

// The folder of the running test program: Windows looks for a module there first.
inline WideString ExeDir() {
    HostCalls host;
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    WideString path = win::FromW(buffer, n);
    return path.substr(0, path.find_last_of(u'\\'));
}

// The fixture DLLs: in the folder that a parent test passes to its child in
// MARROWIND_FIXTURE_DIR, else in PROBE_FIXTURE_REL beside the program.
#ifndef PROBE_FIXTURE_REL
#define PROBE_FIXTURE_REL u"fixtures"
#endif
inline WideString FixtureDir() {
    HostCalls host;
    wchar_t buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"MARROWIND_FIXTURE_DIR", buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return win::FromW(buffer, n);
    return ExeDir() + u"\\" + PROBE_FIXTURE_REL;
}
inline WideString FixtureFile(const WideString& name) { return FixtureDir() + u"\\" + name; }

inline WideString WindowsDir() {
    HostCalls host;
    wchar_t buffer[MAX_PATH];
    UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    return win::FromW(buffer, n);
}

inline bool IsFile(const WideString& path) {
    HostCalls host;
    DWORD a = GetFileAttributesW(win::WStr(path));
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The file version as Windows reads it, without the code under test.
inline WideString FileVersionText(const WideString& path) {
    HostCalls host;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(win::WStr(path), &handle);
    if (!size) return u"(none)";
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(win::WStr(path), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length))
        return u"(none)";
    return rtl::W(std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
                  "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                  std::to_string(LOWORD(info->dwFileVersionLS)));
}

// The CompanyName of the file's first translation, read without the code under test.
inline WideString FileCompanyText(const WideString& path) {
    HostCalls host;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(win::WStr(path), &handle);
    if (!size) return {};
    std::vector<BYTE> block(size);
    DWORD* translation = nullptr;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(win::WStr(path), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4)
        return {};
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\CompanyName", LOWORD(*translation), HIWORD(*translation));
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &length)) return {};
    return win::FromW(text);
}

// Copies Source to Target (creating Target's folder when missing); removes
// the file, and the folder if it made it, again.
class PlacedFile {
public:
    PlacedFile(const WideString& source, const WideString& target) : target_(target) {
        HostCalls host;
        WideString folder = target.substr(0, target.find_last_of(u'\\'));
        if (GetFileAttributesW(win::WStr(folder)) == INVALID_FILE_ATTRIBUTES) {
            EXPECT_TRUE(CreateDirectoryW(win::WStr(folder), nullptr)) << U8(folder);
            createdFolder_ = folder;
        }
        EXPECT_TRUE(CopyFileW(win::WStr(source), win::WStr(target), FALSE)) << U8(source) << " -> " << U8(target);
    }
    ~PlacedFile() {
        HostCalls host;
        SetFileAttributesW(win::WStr(target_), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(win::WStr(target_));
        if (!createdFolder_.empty()) RemoveDirectoryW(win::WStr(createdFolder_));
    }
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
    const WideString& Path() const { return target_; }

private:
    WideString target_;
    WideString createdFolder_;
};

// ProgID -> Clsid -> in-process server ServerPath (no server key when the
// path is empty: the class is registered, its server is not). A ProgID that
// the prefix registers already (Wine registers RowPosition.RowPosition, for
// instance) gets its class identifier back afterwards.
class ClassRegistration {
public:
    ClassRegistration(const WideString& progId, const WideString& clsid, const WideString& serverPath)
        : progId_(progId), clsid_(clsid) {
        HostCalls host;
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        if (reg.OpenKey(progId + u"\\CLSID", false)) previousClsid_ = reg.ReadString(u"");
        reg.CloseKey();
        EXPECT_TRUE(reg.OpenKey(progId + u"\\CLSID", true)) << U8(progId);
        reg.WriteString(u"", clsid);
        reg.CloseKey();
        EXPECT_TRUE(reg.OpenKey(u"CLSID\\" + clsid, true));
        reg.CloseKey();
        if (!serverPath.empty()) {
            EXPECT_TRUE(reg.OpenKey(u"CLSID\\" + clsid + u"\\InprocServer32", true));
            reg.WriteString(u"", serverPath);
        }
    }
    ~ClassRegistration() {
        HostCalls host;
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        reg.DeleteKey(u"CLSID\\" + clsid_);
        if (previousClsid_) {
            if (reg.OpenKey(progId_ + u"\\CLSID", false)) reg.WriteString(u"", *previousClsid_);
        } else {
            reg.DeleteKey(progId_);
        }
    }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    WideString progId_;
    WideString clsid_;
    std::optional<WideString> previousClsid_;
};

// Office install roots under HKLM\Software\Microsoft\Office; the Office key
// goes again when this made it.
class OfficeRoots {
public:
    OfficeRoots() {
        HostCalls host;
        win::TQorRegistry reg(KEY_READ);
        reg.RootKey = HKEY_LOCAL_MACHINE;
        officeExisted_ = reg.KeyExists(kOffice);
    }
    ~OfficeRoots() {
        HostCalls host;
        win::TQorRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        if (!officeExisted_) {
            reg.DeleteKey(kOffice);
            return;
        }
        for (const WideString& key : created_) reg.DeleteKey(key);
    }
    OfficeRoots(const OfficeRoots&) = delete;
    OfficeRoots& operator=(const OfficeRoots&) = delete;

    // Registers the install root of App under Version (the Path value as given).
    void Register(const WideString& version, const WideString& app, const WideString& installRoot) {
        HostCalls host;
        win::TQorRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        WideString appKey = WideString(kOffice) + u"\\" + version + u"\\" + app;
        ASSERT_TRUE(reg.OpenKey(appKey + u"\\InstallRoot", true));
        reg.WriteString(u"Path", installRoot);
        created_.push_back(appKey);
    }

    static constexpr char16_t kOffice[] = u"Software\\Microsoft\\Office";

private:
    bool officeExisted_ = false;
    std::vector<WideString> created_;
};

} // namespace test_support
