// The form defaults and the system's dialog-font substitutes.
#include "FormDefaults.h"

#include "Registry.h"

namespace win {

namespace {
WideString& FontName() {
    static WideString name = u"MS Sans Serif";
    return name;
}
} // namespace

const WideString& DefaultFontName() { return FontName(); }

void SetDefaultFontName(const WideString& name) { FontName() = name; }

WideString DialogFontSubstitute() {
    TQorRegistry reg(KEY_READ);
    reg.RootKey = HKEY_LOCAL_MACHINE;
    if (!reg.OpenKeyReadOnly(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes")) return {};
    for (const char16_t* logical : {u"MS Shell Dlg 2", u"MS Shell Dlg"}) {
        try {
            WideString substitute = reg.ReadString(logical);
            if (!substitute.empty()) return substitute;
        } catch (const rtl::Exception&) {
            // A value of another type names no font.
        }
    }
    return {};
}

} // namespace win
