// Files for the translation tests: the fixture folder, scratch copies that
// remove themselves, whole-file bytes, and checks of raised texts.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "win/WinApi.h"

namespace trxtest {

using rtl::WideString;

inline WideString ExeDir() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    WideString path = win::FromW(buffer, n);
    return path.substr(0, path.find_last_of(u'\\'));
}
inline WideString Fixture(const WideString& name) { return ExeDir() + u"\\fixtures\\" + name; }
inline WideString Program() { return ExeDir() + u"\\..\\..\\..\\setup\\Marrowind.exe"; }
inline std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

class ScratchCopy {
public:
    ScratchCopy(const WideString& source, const WideString& name) : path_(ExeDir() + u"\\trx_scratch_" + name) {
        EXPECT_TRUE(CopyFileW(win::WStr(source), win::WStr(path_), FALSE));
    }
    ~ScratchCopy() { DeleteFileW(win::WStr(path_)); }
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;
    const WideString& Path() const { return path_; }

private:
    WideString path_;
};

inline std::vector<char> FileBytes(const WideString& path) {
    HANDLE file = CreateFileW(win::WStr(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

template <typename E, typename F>
void ExpectRaises(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(U8(e.Message()), message);
    }
}

} // namespace trxtest
