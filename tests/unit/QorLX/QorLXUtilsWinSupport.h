// Shared pieces of the QorLXUtils tests under Wine: a scratch folder that is
// removed with everything in it, and exception matchers by exact text.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Win9xEmulation.h"
#include "rtl/SysUtils.h"
#include "rtl/WideString.h"
#include "win/WinApi.h"

namespace qorlx_test {

using rtl::WideString;

inline std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

// Removes a folder tree without the code under test (read-only entries too).
inline void RemoveTree(const WideString& path) {
    test_support::HostCalls host;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(win::WStr(path + u"\\*"), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            WideString name = win::FromW(data.cFileName);
            if (name == u"." || name == u"..") continue;
            WideString child = path + u"\\" + name;
            SetFileAttributesW(win::WStr(child), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(win::WStr(child));
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    SetFileAttributesW(win::WStr(path), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(win::WStr(path));
}

inline bool Exists(const WideString& path) {
    test_support::HostCalls host;
    return GetFileAttributesW(win::WStr(path)) != INVALID_FILE_ATTRIBUTES;
}

inline void WriteFile(const WideString& path, const char* text = "x") {
    test_support::HostCalls host;
    HANDLE h = CreateFileW(win::WStr(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << U8(path);
    DWORD done = 0;
    ::WriteFile(h, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
    CloseHandle(h);
}

// A fresh folder below the Windows temporary folder (no trailing backslash).
class ScratchFolder {
public:
    ScratchFolder() {
        test_support::HostCalls host;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        path_ = win::FromW(temp) + rtl::W("qorlx-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(++counter));
        RemoveTree(path_);
        CreateDirectoryW(win::WStr(path_), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_); }
    const WideString& Path() const { return path_; }
    WideString operator/(const WideString& name) const { return path_ + u"\\" + name; }

private:
    WideString path_;
};

// Runs Action and checks that it raises E with exactly Message.
template <class E>
void ExpectRaises(const std::function<void()>& action, const WideString& message) {
    try {
        action();
        ADD_FAILURE() << "nothing raised, expected: " << U8(message);
    } catch (const E& e) {
        EXPECT_EQ(U8(e.Message()), U8(message));
    } catch (const rtl::Exception& e) {
        ADD_FAILURE() << "raised " << e.ClassName() << ": " << U8(e.Message());
    }
}

} // namespace qorlx_test
