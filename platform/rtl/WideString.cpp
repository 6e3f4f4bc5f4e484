// UTF-8/UTF-16 conversion and the small text helpers of the run time.
#include "WideString.h"

namespace rtl {

bool TakeUtf8Char(std::string_view s, size_t& i, WideString& out) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        out.push_back(c);
        ++i;
        return true;
    }
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (len == 0 || s.size() - i < len) return false;
    uint32_t cp = len == 4 ? c & 0x07u : len == 3 ? c & 0x0Fu : c & 0x1Fu;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
        return false;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
    return true;
}

bool DecodeUtf8(std::string_view s, WideString& out) {
    out.clear();
    for (size_t i = 0; i < s.size();)
        if (!TakeUtf8Char(s, i, out)) return false;
    return true;
}

WideString W(std::string_view s) {
    WideString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (!TakeUtf8Char(s, i, out)) {
            out.push_back(u'\uFFFD');
            ++i;
        }
    }
    return out;
}

std::string ToUtf8(WideStringView s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {
WideString Utf8ToWide(std::string_view s) { return W(s); }
std::string WideToUtf8(WideStringView s) { return ToUtf8(s); }
NarrowToWideFn g_toWide = &Utf8ToWide;
WideToNarrowFn g_toNarrow = &WideToUtf8;
} // namespace

void SetAnsiConverters(NarrowToWideFn toWide, WideToNarrowFn toNarrow) {
    g_toWide = toWide ? toWide : &Utf8ToWide;
    g_toNarrow = toNarrow ? toNarrow : &WideToUtf8;
}
WideString AnsiToWide(std::string_view text) { return g_toWide(text); }
std::string WideToAnsi(WideStringView text) { return g_toNarrow(text); }

WideString UpperCaseAscii(WideStringView text) {
    WideString r(text);
    for (auto& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return r;
}
WideString LowerCaseAscii(WideStringView text) {
    WideString r(text);
    for (auto& c : r)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return r;
}

WideString IntToStr(int64_t value) { return W(std::to_string(value)); }

WideString Trim(WideStringView text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ') ++b;
    while (e > b && text[e - 1] <= u' ') --e;
    return WideString(text.substr(b, e - b));
}
bool StartsWith(WideStringView text, WideStringView prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(WideStringView text, WideStringView suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace rtl
