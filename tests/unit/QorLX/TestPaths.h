// Where the Windows tests find their fixture DLLs: beside the test binary.
#pragma once
#include <windows.h>

#include "rtl/WideString.h"

inline rtl::WideString FixtureDir() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    rtl::WideString path(reinterpret_cast<const char16_t*>(buffer), n);
    return path.substr(0, path.find_last_of(u'\\')) + u"\\fixtures";
}

inline rtl::WideString Fixture(const rtl::WideString& name) { return FixtureDir() + u"\\" + name; }
