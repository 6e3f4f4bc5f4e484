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

// A value of the block, checked to lie within the block's Size bytes;
// Length is clamped to what is left of the block (in Unit-byte units: the
// narrow query counts bytes, the wide one characters).
bool QueryValue(const uint8_t* block, size_t size, const WideString& path, void*& value, UINT& length, size_t unit) {
    value = nullptr;
    length = 0;
    bool found = win::IsWin9x() ? VerQueryValueA(block, rtl::WideToAnsi(path).c_str(), &value, &length)
                                : VerQueryValueW(block, win::WStr(path), &value, &length);
    if (!found || !value) return false;
    auto* at = static_cast<const uint8_t*>(value);
    if (at < block || at > block + size) return false;
    size_t left = static_cast<size_t>(block + size - at) / unit;
    if (length > left) length = static_cast<UINT>(left);
    return true;
}

struct SizedBlock {
    VersionBlock Block;
    size_t Size = 0;
};

SizedBlock ReadSizedVersionInfo(const WideString& fileName) {
    RequireFile(fileName);
    DWORD handle = 0;
    bool narrow = win::IsWin9x();
    std::string narrowName = narrow ? rtl::WideToAnsi(fileName) : std::string();
    DWORD size = narrow ? GetFileVersionInfoSizeA(narrowName.c_str(), &handle) : GetFileVersionInfoSizeW(win::WStr(fileName), &handle);
    if (size == 0) return {};
    VersionBlock block(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!block) return {};
    BOOL ok = narrow ? GetFileVersionInfoA(narrowName.c_str(), 0, size, block.get())
                     : GetFileVersionInfoW(win::WStr(fileName), 0, size, block.get());
    if (!ok) return {};
    return {std::move(block), size};
}

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
} // namespace

VersionBlock ReadVersionInfo(const WideString& fileName) { return ReadSizedVersionInfo(fileName).Block; }

TFixedFileInfo ReadFixedFileInfo(const WideString& fileName) {
    TFixedFileInfo info{};
    SizedBlock version = ReadSizedVersionInfo(fileName);
    if (!version.Block) return info;
    void* value;
    UINT length;
    // A block without fixed information answers a length of 0 (or a short
    // one): no version then, rather than the bytes that happen to follow.
    if (!QueryValue(version.Block.get(), version.Size, u"\\", value, length, 1) || length < sizeof info) return info;
    std::memcpy(&info, value, sizeof info);
    if (info.dwSignature != kFixedInfoSignature) return TFixedFileInfo{};
    return info;
}

int64_t ReadFileVersion(const WideString& fileName) {
    TFixedFileInfo info = ReadFixedFileInfo(fileName);
    return static_cast<int64_t>((static_cast<uint64_t>(info.dwFileVersionMS) << 32) | info.dwFileVersionLS);
}

namespace {
uint32_t TranslationOf(const SizedBlock& version) {
    void* value;
    UINT length;
    uint32_t translation = 0;
    if (QueryValue(version.Block.get(), version.Size, u"\\VarFileInfo\\Translation", value, length, 1) && length >= 4)
        std::memcpy(&translation, value, 4);
    return translation;
}
} // namespace

uint32_t ReadTranslation(const WideString& fileName) {
    SizedBlock version = ReadSizedVersionInfo(fileName);
    return version.Block ? TranslationOf(version) : 0;
}

WideString ReadVersionString(WideStringView key, const WideString& fileName, uint16_t language, uint16_t codePage) {
    WideString result;
    SizedBlock version = ReadSizedVersionInfo(fileName);
    if (!version.Block) return result;
    if (language == 0 || codePage == 0) {   // the file's first translation, from the block just read
        uint32_t translation = TranslationOf(version);
        language = static_cast<uint16_t>(translation & 0xFFFF);
        codePage = static_cast<uint16_t>(translation >> 16);
    }
    WideString path = rtl::Format(u"%s\\%.4x%.4x\\%s", {u"\\StringFileInfo", language, codePage, WideString(key)});
    void* value;
    UINT length;
    const bool narrow = win::IsWin9x();
    if (!QueryValue(version.Block.get(), version.Size, path, value, length, narrow ? 1 : 2)) return result;
    if (narrow) {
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
