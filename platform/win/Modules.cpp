// Module list and resource strings.
#include "Modules.h"

namespace win {

namespace {
HINSTANCE g_resourceInstance = nullptr;
}

HINSTANCE MainInstance() { return GetModuleHandleW(nullptr); }

HINSTANCE CurrentResourceInstance() { return g_resourceInstance ? g_resourceInstance : MainInstance(); }

HINSTANCE SetResourceInstance(HINSTANCE instance) {
    HINSTANCE previous = CurrentResourceInstance();
    g_resourceInstance = instance == MainInstance() ? nullptr : instance;
    return previous;
}

WideString LoadResString(unsigned id) {
    // Find the block ourselves: LoadString cannot tell an empty string from
    // a missing one, and its buffer form cuts at embedded NULs.
    HINSTANCE instance = CurrentResourceInstance();
    HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), reinterpret_cast<LPCWSTR>(RT_STRING));
    if (!info) return {};
    HGLOBAL global = LoadResource(instance, info);
    auto p = static_cast<const uint16_t*>(global ? LockResource(global) : nullptr);
    DWORD size = SizeofResource(instance, info) / 2;
    if (!p) return {};
    DWORD at = 0;
    for (unsigned i = 0; i < (id & 15); ++i) {
        if (at >= size) return {};
        at += 1 + p[at];
    }
    if (at >= size || at + 1 + p[at] > size) return {};
    return WideString(reinterpret_cast<const char16_t*>(p + at + 1), p[at]);
}

WideString ProgramFileName() {
    WideString buffer(MAX_PATH, u'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, WBuf(buffer), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace win
