// Version numbers and the version information of files, through the
// system's version API (wide calls, narrow ones on Windows 9x).
#include "QorLX/QorLXVerUtils.h"

#include <cstring>
#include <windows.h>

#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "win/Files.h"
#include "win/WinApi.h"

namespace QorLXVerUtils {

int64_t PackVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return static_cast<int64_t>((static_cast<uint64_t>(a) << 48) | (static_cast<uint64_t>(b) << 32) |
                                (static_cast<uint64_t>(c) << 16) | d);
}

WideString VersionToText(int style, int64_t version, WideStringView previous) {
    uint64_t v = static_cast<uint64_t>(version);
    int a = static_cast<int>((v >> 48) & 0xFFFF), b = static_cast<int>((v >> 32) & 0xFFFF);
    int c = static_cast<int>((v >> 16) & 0xFFFF), d = static_cast<int>(v & 0xFFFF);
    switch (style) {
        case vsFull: return rtl::Format(u"%d.%d.%d.%d", {a, b, c, d});
        case vsThree: return rtl::Format(u"%d.%d.%d", {a, b, c});
        case vsRelease: return rtl::Format(u"%d.%d r%d", {a, b, c});
        case vsShort: return rtl::Format(u"%d.%d", {a, b});
        default: return WideString(previous);
    }
}

void FreeBlock::operator()(uint8_t* p) const { std::free(p); }

namespace {
void RequireFile(const WideString& fileName) {
    if (!win::FileExists(fileName)) throw rtl::Exception(u"Internal Error: File does not exist: " + fileName);
}

bool QueryValue(const uint8_t* block, const WideString& path, void*& value, UINT& length) {
    value = nullptr;
    length = 0;
    if (win::IsWin9x()) {
        // The narrow query hands back narrow strings; callers of strings
        // convert. Paths are ASCII.
        return VerQueryValueA(block, rtl::WideToAnsi(path).c_str(), &value, &length) && value;
    }
    return VerQueryValueW(block, win::WStr(path), &value, &length) && value;
}
} // namespace

VersionBlock ReadVersionInfo(const WideString& fileName) {
    RequireFile(fileName);
    DWORD handle = 0;
    bool narrow = win::IsWin9x();
    std::string narrowName = narrow ? rtl::WideToAnsi(fileName) : std::string();
    DWORD size = narrow ? GetFileVersionInfoSizeA(narrowName.c_str(), &handle) : GetFileVersionInfoSizeW(win::WStr(fileName), &handle);
    if (size == 0) return nullptr;
    VersionBlock block(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!block) return nullptr;
    BOOL ok = narrow ? GetFileVersionInfoA(narrowName.c_str(), 0, size, block.get())
                     : GetFileVersionInfoW(win::WStr(fileName), 0, size, block.get());
    if (!ok) return nullptr;
    return block;
}

TFixedFileInfo ReadFixedFileInfo(const WideString& fileName) {
    TFixedFileInfo info{};
    VersionBlock block = ReadVersionInfo(fileName);
    if (!block) return info;
    void* value;
    UINT length;
    if (QueryValue(block.get(), u"\\", value, length)) std::memcpy(&info, value, sizeof info);
    return info;
}

int64_t ReadFileVersion(const WideString& fileName) {
    TFixedFileInfo info = ReadFixedFileInfo(fileName);
    return static_cast<int64_t>((static_cast<uint64_t>(info.dwFileVersionMS) << 32) | info.dwFileVersionLS);
}

uint32_t ReadTranslation(const WideString& fileName) {
    VersionBlock block = ReadVersionInfo(fileName);
    if (!block) return 0;
    void* value;
    UINT length;
    uint32_t translation = 0;
    if (QueryValue(block.get(), u"\\VarFileInfo\\Translation", value, length) && length >= 4)
        std::memcpy(&translation, value, 4);
    return translation;
}

WideString ReadVersionString(WideStringView key, const WideString& fileName, uint16_t language, uint16_t codePage) {
    WideString result;
    VersionBlock block = ReadVersionInfo(fileName);
    if (!block) return result;
    if (language == 0 || codePage == 0) {
        uint32_t translation = ReadTranslation(fileName);
        language = static_cast<uint16_t>(translation & 0xFFFF);
        codePage = static_cast<uint16_t>(translation >> 16);
    }
    WideString path = rtl::Format(u"%s\\%.4x%.4x\\%s", {u"\\StringFileInfo", language, codePage, WideString(key)});
    void* value;
    UINT length;
    if (!QueryValue(block.get(), path, value, length)) return result;
    if (win::IsWin9x()) {
        std::string text(static_cast<const char*>(value), length);
        result = rtl::AnsiToWide(text.substr(0, text.find('\0')));
    } else {
        result = win::FromW(static_cast<const wchar_t*>(value), length);
        size_t nul = result.find(u'\0');
        if (nul != WideString::npos) result.resize(nul);
    }
    return result;
}

void Initialize() {}
void Finalize() {}

} // namespace QorLXVerUtils
