// Shortcut text (see ShortCut.h for the names).
#include "ShortCut.h"

#include <array>
#include <string>

#include "StrUtils.h"
#include "SysUtils.h"

namespace rtl {
namespace {

constexpr uint16_t kUnusedBits = 0x1F00;

struct NamedKey {
    uint8_t Key;
    const char* Name;
};
constexpr NamedKey kNamedKeys[] = {
    {0x08, "BkSp"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x1B, "Esc"}, {0x20, "Space"}, {0x21, "PgUp"},
    {0x22, "PgDn"}, {0x23, "End"}, {0x24, "Home"}, {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"},
    {0x28, "Down"}, {0x2D, "Ins"}, {0x2E, "Del"},
};

constexpr std::array<std::pair<TShortCut, const char*>, 3> kModifiers{{
    {scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}}};

std::string KeyName(uint8_t key) {
    for (const NamedKey& k : kNamedKeys)
        if (k.Key == key) return k.Name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    if (key >= 0x60 && key <= 0x69) return "Num " + std::to_string(key - 0x60);
    if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("$") + kHex[key >> 4] + kHex[key & 15];
}

[[noreturn]] void Invalid(WideStringView text) {
    throw EConvertError(u"'%s' is not a valid shortcut", {WideString(text)});
}

// Decimal or hex digits only, within Max; -1 otherwise.
long Number(std::string_view s, int base, long max) {
    if (s.empty() || s.size() > 6) return -1;
    long v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * base + d;
    }
    return v <= max ? v : -1;
}

std::string Trimmed(std::string s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

WideString ShortCutToText(TShortCut shortCut) {
    if (shortCut == 0) return {};
    if (shortCut & kUnusedBits) return u"#" + IntToStr(shortCut);
    std::string text;
    for (const auto& [bit, prefix] : kModifiers)
        if (shortCut & bit) text += prefix;
    text += KeyName(static_cast<uint8_t>(shortCut & 0xFF));
    return W(text);
}

TShortCut TextToShortCut(WideStringView text) {
    std::string s;
    for (char16_t c : text) {
        if (c > 127) Invalid(text);
        s += static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    s = Trimmed(s);
    if (s.empty()) return 0;
    if (s[0] == '#') {
        long v = Number(s.substr(1), 10, 0xFFFF);
        if (v < 0) Invalid(text);
        return static_cast<TShortCut>(v);
    }
    TShortCut modifiers = 0;
    for (;;) {
        bool found = false;
        for (const auto& [bit, prefix] : kModifiers) {
            std::string name(prefix);
            name.pop_back();
            for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            if (s.size() > name.size() && s.compare(0, name.size(), name) == 0) {
                std::string rest = Trimmed(s.substr(name.size()));
                if (!rest.empty() && rest[0] == '+' && rest.size() > 1 && !(modifiers & bit)) {
                    modifiers |= bit;
                    s = Trimmed(rest.substr(1));
                    found = true;
                    break;
                }
            }
        }
        if (!found) break;
    }
    if (s[0] == '$') {
        long v = Number(s.substr(1), 16, 0xFF);
        if (v < 0 || s.size() != 3) Invalid(text);
        return static_cast<TShortCut>(modifiers | v);
    }
    for (int key = 0; key < 256; ++key) {
        std::string name = KeyName(static_cast<uint8_t>(key));
        if (name[0] == '$') continue;
        if (SameTextAscii(name, s)) return static_cast<TShortCut>(modifiers | key);
    }
    Invalid(text);
}

} // namespace rtl
