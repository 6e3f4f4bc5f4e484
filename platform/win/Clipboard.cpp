// Clipboard access with every handle owned until the system takes it.
#include "Clipboard.h"

#include <cstring>

namespace win {

namespace {

// Global memory handed to SetClipboardData: ours until the call succeeds.
class GlobalMemory {
public:
    explicit GlobalMemory(size_t bytes) : h_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (!h_) RaiseLastOSError();
    }
    ~GlobalMemory() {
        if (h_) GlobalFree(h_);
    }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    HGLOBAL get() const { return h_; }
    HGLOBAL release() {
        HGLOBAL h = h_;
        h_ = nullptr;
        return h;
    }
    void Fill(const void* data, size_t bytes) {
        void* p = GlobalLock(h_);
        if (!p) RaiseLastOSError();
        memcpy(p, data, bytes);
        GlobalUnlock(h_);
    }

private:
    HGLOBAL h_;
};

void Put(UINT format, const void* data, size_t bytes) {
    GlobalMemory memory(bytes);
    memory.Fill(data, bytes);
    ClipboardScope open;
    if (!EmptyClipboard()) RaiseLastOSError();
    if (!SetClipboardData(format, memory.get())) RaiseLastOSError();
    memory.release();   // the system owns it now
}

} // namespace

ClipboardScope::ClipboardScope(HWND owner) {
    // Another program may hold the clipboard for a moment.
    for (int attempt = 0;; ++attempt) {
        if (OpenClipboard(owner)) return;
        if (attempt == 20) RaiseLastOSError();
        Sleep(10);
    }
}

ClipboardScope::~ClipboardScope() { CloseClipboard(); }

void TQorClipboard::SetAsText(WideStringView text) {
    // The 9x family knows no CF_UNICODETEXT: its programs read CF_TEXT.
    if (IsWin9x()) {
        SetAsAnsiText(rtl::WideToAnsi(text));
        return;
    }
    WideString copy(text);
    Put(CF_UNICODETEXT, copy.c_str(), (copy.size() + 1) * sizeof(char16_t));
}

void TQorClipboard::SetAsAnsiText(std::string_view text) {
    std::string copy(text);
    Put(CF_TEXT, copy.c_str(), copy.size() + 1);
}

WideString TQorClipboard::AsText() {
    ClipboardScope open;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        const auto* p = static_cast<const wchar_t*>(GlobalLock(h));
        if (!p) return {};
        size_t max = GlobalSize(h) / sizeof(wchar_t), n = 0;
        while (n < max && p[n]) ++n;
        WideString text = FromW(p, n);
        GlobalUnlock(h);
        return text;
    }
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        const auto* p = static_cast<const char*>(GlobalLock(h));
        if (!p) return {};
        size_t max = GlobalSize(h), n = 0;
        while (n < max && p[n]) ++n;
        WideString text = rtl::AnsiToWide(std::string_view(p, n));
        GlobalUnlock(h);
        return text;
    }
    return {};
}

TQorClipboard& Clipboard() {
    static TQorClipboard clipboard;
    return clipboard;
}

} // namespace win
