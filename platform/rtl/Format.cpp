// Format directives, following the Pascal run time's rules (see Format.h).
#include "Format.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include "SysUtils.h"

namespace rtl {

FormatSettings& DefaultFormatSettings() {
    static FormatSettings settings;
    return settings;
}

namespace {

[[noreturn]] void Invalid(WideStringView format) {
    throw EConvertError(WideString(u"Format '") + WideString(format) + u"' invalid or incompatible with argument");
}

WideString Ascii(const std::string& s) { return WideString(s.begin(), s.end()); }

WideString GroupThousands(const WideString& digits, char16_t separator) {
    WideString out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && separator) out.push_back(separator);
        out.push_back(digits[i]);
    }
    return out;
}

// Fixed notation with `decimals` digits, thousands grouped if asked; sign separate.
WideString FixedText(double value, int decimals, bool thousands, const FormatSettings& fs, bool& negative) {
    if (decimals > 18) decimals = 18;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string s(buf);
    negative = std::signbit(value) && s.find_first_not_of("0.") != std::string::npos;
    size_t dot = s.find('.');
    std::string intPart = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    WideString out = thousands ? GroupThousands(Ascii(intPart), fs.ThousandSeparator) : Ascii(intPart);
    if (!frac.empty()) {
        out.push_back(fs.DecimalSeparator);
        out += Ascii(frac);
    }
    return out;
}

WideString ScientificText(double value, int precision, const FormatSettings& fs) {
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
    std::string s(buf);
    // The run time writes the exponent with a sign and at least three digits.
    size_t e = s.find('E');
    std::string mant = s.substr(0, e);
    char sign = s[e + 1];
    std::string exp = s.substr(e + 2);
    while (exp.size() < 3) exp.insert(exp.begin(), '0');
    WideString out = Ascii(mant);
    for (auto& c : out)
        if (c == u'.') c = fs.DecimalSeparator;
    return out + u'E' + static_cast<char16_t>(sign) + Ascii(exp);
}

WideString GeneralText(double value, int precision, const FormatSettings& fs) {
    if (precision < 1 || precision > 15) precision = 15;
    if (std::isnan(value)) return u"NAN";
    if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", precision, value);
    std::string s(buf);
    size_t e = s.find('E');
    WideString out;
    if (e == std::string::npos) {
        out = Ascii(s);
    } else {
        std::string mant = s.substr(0, e);
        char sign = s[e + 1];
        std::string exp = s.substr(e + 2);
        while (exp.size() > 2 && exp[0] == '0') exp.erase(exp.begin());
        out = Ascii(mant) + u'E' + static_cast<char16_t>(sign) + Ascii(exp);
    }
    for (auto& c : out)
        if (c == u'.') c = fs.DecimalSeparator;
    return out;
}

WideString MoneyText(double value, int precision, const FormatSettings& fs) {
    bool negative = false;
    WideString num = FixedText(value, precision < 0 ? fs.CurrencyDecimals : precision, true, fs, negative);
    WideString body;
    switch (fs.CurrencyFormat) {
        case 1: body = num + fs.CurrencyString; break;
        case 2: body = fs.CurrencyString + u' ' + num; break;
        case 3: body = num + u' ' + fs.CurrencyString; break;
        default: body = fs.CurrencyString + num; break;
    }
    if (!negative) return body;
    return fs.NegCurrFormat == 0 ? u"(" + body + u")" : u"-" + body;
}

WideString Hex(uint64_t v, int minDigits) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    WideString out;
    do {
        out.insert(out.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    while (static_cast<int>(out.size()) < minDigits) out.insert(out.begin(), u'0');
    return out;
}

WideString Decimal(uint64_t magnitude, bool negative, int minDigits) {
    WideString digits = Ascii(std::to_string(magnitude));
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), u'0');
    return negative ? u"-" + digits : digits;
}

} // namespace

WideString Format(WideStringView format, std::initializer_list<FormatArg> args) {
    return Format(format, args.begin(), args.size());
}

WideString Format(WideStringView format, const FormatArg* args, size_t count) {
    const FormatSettings& fs = DefaultFormatSettings();
    WideString out;
    size_t argIndex = 0;
    size_t i = 0;
    auto next = [&]() -> const FormatArg& {
        if (argIndex >= count) Invalid(format);
        return args[argIndex++];
    };
    auto readNumber = [&](int& value) -> bool {
        if (i < format.size() && format[i] == u'*') {
            const FormatArg& a = next();
            if (a.kind == FormatArg::Kind::Int) value = static_cast<int>(a.i);
            else if (a.kind == FormatArg::Kind::UInt) value = static_cast<int>(a.u);
            else Invalid(format);
            ++i;
            return true;
        }
        bool any = false;
        value = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
            if (value < 100000) value = value * 10 + (format[i] - u'0');
            ++i;
            any = true;
        }
        return any;
    };

    while (i < format.size()) {
        char16_t c = format[i++];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        if (i >= format.size()) Invalid(format);
        if (format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        bool leftAlign = false;
        int width = -1, precision = -1;
        // An index, a width, or an index followed by the rest.
        {
            int n = 0;
            size_t save = i;
            bool digits = i < format.size() && format[i] >= u'0' && format[i] <= u'9';
            if (digits && readNumber(n) && i < format.size() && format[i] == u':') {
                argIndex = static_cast<size_t>(n);
                ++i;
            } else {
                i = save;
            }
        }
        if (i < format.size() && format[i] == u'-') {
            leftAlign = true;
            ++i;
        }
        {
            int n = 0;
            if (readNumber(n)) width = n;
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            int n = 0;
            readNumber(n);
            precision = n;
        }
        if (i >= format.size()) Invalid(format);
        char16_t type = format[i++];
        if (type >= u'a' && type <= u'z') type = static_cast<char16_t>(type - 32);

        const FormatArg& a = next();
        WideString text;
        using K = FormatArg::Kind;
        switch (type) {
            case u'D':
                if (a.kind == K::Int) text = Decimal(a.i < 0 ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i), a.i < 0, precision);
                else if (a.kind == K::UInt) text = Decimal(a.u, false, precision);
                else Invalid(format);
                break;
            case u'U':
                if (a.kind == K::Int) text = Decimal(a.i >= INT32_MIN && a.i <= INT32_MAX ? static_cast<uint32_t>(a.i) : static_cast<uint64_t>(a.i), false, precision);
                else if (a.kind == K::UInt) text = Decimal(a.u, false, precision);
                else Invalid(format);
                break;
            case u'X':
                if (a.kind == K::Int) text = Hex(a.i >= INT32_MIN && a.i <= INT32_MAX ? static_cast<uint32_t>(a.i) : static_cast<uint64_t>(a.i), precision);
                else if (a.kind == K::UInt) text = Hex(a.u, precision);
                else Invalid(format);
                break;
            case u'E':
                if (a.kind != K::Float) Invalid(format);
                text = ScientificText(a.f, precision < 0 ? 15 : precision, fs);
                break;
            case u'F':
            case u'N': {
                if (a.kind != K::Float) Invalid(format);
                bool negative = false;
                text = FixedText(a.f, precision < 0 ? 2 : precision, type == u'N', fs, negative);
                if (negative) text.insert(text.begin(), u'-');
                break;
            }
            case u'G':
                if (a.kind != K::Float) Invalid(format);
                text = GeneralText(a.f, precision, fs);
                break;
            case u'M':
                if (a.kind != K::Float) Invalid(format);
                text = MoneyText(a.f, precision, fs);
                break;
            case u'P':
                if (a.kind != K::Pointer) Invalid(format);
                text = Hex(reinterpret_cast<uintptr_t>(a.p), static_cast<int>(sizeof(void*) * 2));
                break;
            case u'S':
                if (a.kind != K::Text) Invalid(format);
                text = precision >= 0 && static_cast<size_t>(precision) < a.s.size() ? a.s.substr(0, precision) : a.s;
                break;
            default:
                Invalid(format);
        }
        if (width > 0 && static_cast<int>(text.size()) < width) {
            WideString pad(width - text.size(), u' ');
            text = leftAlign ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace rtl
