// Format directives, following the Pascal run time's rules (see Format.h).
#include "Format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>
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


// Widths and precisions from here on are refused (see Format.h).
constexpr int64_t kMaxWidth = 999999;

// The exact decimal expansion of a finite, non-negative double:
// value = 0.d[0]d[1]...d[count-1] * 10^point, no leading or trailing zeros
// (count 0 for zero). A double is m * 2^q; with q < 0 its expansion has
// exactly -q digits after the point, so std::to_chars with that precision
// gives every digit and rounds none. At most 1074 fractional digits (the
// smallest subnormal) or 309 integer ones.
struct ExactDecimal {
    char d[1100];
    int count = 0;
    int point = 0;

    explicit ExactDecimal(double value) {
        int exp2 = 0;
        double mantissa = std::frexp(value, &exp2);
        uint64_t m = static_cast<uint64_t>(std::ldexp(mantissa, 53));
        if (m == 0) return;
        int q = exp2 - 53 + std::countr_zero(m);
        char buf[1500];
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, q < 0 ? -q : 0);
        int intDigits = -1;
        for (const char* c = buf; c != r.ptr; ++c) {
            if (*c == '.') {
                intDigits = count;
                continue;
            }
            if (count == 0 && *c == '0') {
                if (intDigits >= 0) --point;   // a leading zero after the point
                continue;
            }
            d[count++] = *c;
        }
        if (intDigits < 0) intDigits = count;
        point += intDigits;
        while (count > 0 && d[count - 1] == '0') --count;
    }

    // Keeps the first `keep` digits, rounding half away from zero: with every
    // digit exact, the first dropped digit alone decides.
    void RoundTo(int keep) {
        if (keep >= count) return;
        if (keep < 0 || (keep == 0 && d[0] < '5')) {
            count = 0;
            return;
        }
        bool up = d[keep] >= '5';
        count = keep;
        if (!up) {
            while (count > 0 && d[count - 1] == '0') --count;
            return;
        }
        while (count > 0 && d[count - 1] == '9') --count;   // 0.x99|9 carries into x
        if (count == 0) {
            d[0] = '1';
            count = 1;
            ++point;
        } else {
            ++d[count - 1];
        }
    }

    char Digit(int index) const { return index >= 0 && index < count ? d[index] : '0'; }
};

void AppendDigits(WideString& out, const ExactDecimal& x, int from, int to) {
    for (int k = from; k < to; ++k) out.push_back(static_cast<char16_t>(x.Digit(k)));
}

void AppendExponent(WideString& out, int exponent, int minDigits) {
    out.push_back(exponent < 0 ? u'-' : u'+');
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
    for (int n = static_cast<int>(r.ptr - buf); n < minDigits; ++n) out.push_back(u'0');
    out.append(buf, r.ptr);
}

// Fixed notation with `decimals` digits, thousands grouped if asked; sign separate.
WideString FixedText(double value, int decimals, bool thousands, const FormatSettings& fs, bool& negative) {
    if (decimals > 18) decimals = 18;
    ExactDecimal x(std::fabs(value));
    x.RoundTo(x.point + decimals);
    negative = std::signbit(value) && x.count > 0;
    WideString out;
    int intDigits = x.point > 0 ? x.point : 0;
    if (intDigits == 0) out.push_back(u'0');
    for (int k = 0; k < intDigits; ++k) {
        if (k > 0 && thousands && fs.ThousandSeparator && (intDigits - k) % 3 == 0) out.push_back(fs.ThousandSeparator);
        out.push_back(static_cast<char16_t>(x.Digit(k)));
    }
    if (decimals > 0) {
        out.push_back(fs.DecimalSeparator);
        AppendDigits(out, x, x.point, x.point + decimals);
    }
    return out;
}

// d.ddd with `precision` significant digits and "E", a sign and at least three exponent digits.
WideString ScientificText(double value, int precision, const FormatSettings& fs) {
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    ExactDecimal x(std::fabs(value));
    x.RoundTo(precision);
    WideString out;
    if (std::signbit(value) && x.count > 0) out.push_back(u'-');
    AppendDigits(out, x, 0, 1);
    if (precision > 1) {
        out.push_back(fs.DecimalSeparator);
        AppendDigits(out, x, 1, precision);
    }
    out.push_back(u'E');
    AppendExponent(out, x.count > 0 ? x.point - 1 : 0, 3);
    return out;
}

// The shorter of fixed and scientific notation with `precision` significant
// digits, trailing zeros dropped: scientific when the exponent is below -4 or
// not below the precision.
WideString GeneralText(double value, int precision, const FormatSettings& fs) {
    if (precision < 1 || precision > 15) precision = 15;
    ExactDecimal x(std::fabs(value));
    x.RoundTo(precision);
    WideString out;
    if (x.count == 0) return u"0";
    if (std::signbit(value)) out.push_back(u'-');
    int exponent = x.point - 1;
    if (exponent < -4 || exponent >= precision) {
        AppendDigits(out, x, 0, 1);
        if (x.count > 1) {
            out.push_back(fs.DecimalSeparator);
            AppendDigits(out, x, 1, x.count);
        }
        out.push_back(u'E');
        AppendExponent(out, exponent, 2);
    } else if (x.point <= 0) {
        out.push_back(u'0');
        out.push_back(fs.DecimalSeparator);
        AppendDigits(out, x, x.point, x.count);
    } else {
        AppendDigits(out, x, 0, x.point);
        if (x.count > x.point) {
            out.push_back(fs.DecimalSeparator);
            AppendDigits(out, x, x.point, x.count);
        }
    }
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

// The texts of the values that have no digits, whatever the directive.
const char16_t* NonFiniteText(double value) {
    if (std::isnan(value)) return u"NAN";
    return value < 0 ? u"-INF" : u"INF";
}

void AppendHex(WideString& out, uint64_t v, int minDigits) {
    static const char digits[] = "0123456789ABCDEF";
    char buf[16];
    int n = 0;
    do {
        buf[15 - n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    for (; n < minDigits; --minDigits) out.push_back(u'0');
    out.append(buf + 16 - n, buf + 16);
}

void AppendDecimal(WideString& out, uint64_t magnitude, bool negative, int minDigits) {
    char buf[20];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    if (negative) out.push_back(u'-');
    for (int n = static_cast<int>(r.ptr - buf); n < minDigits; --minDigits) out.push_back(u'0');
    out.append(buf, r.ptr);
}

// The bits %u and %x show of an integer argument: a 32-bit one in 32 bits.
uint64_t UnsignedBits(const FormatArg& a) {
    if (a.kind == FormatArg::Kind::UInt) return a.u;
    return a.wide ? static_cast<uint64_t>(a.i) : static_cast<uint32_t>(a.i);
}

} // namespace

WideString Format(WideStringView format, std::initializer_list<FormatArg> args) {
    return Format(format, args.begin(), args.size());
}

WideString Format(WideStringView format, const FormatArg* args, size_t count) {
    const FormatSettings& fs = DefaultFormatSettings();
    WideString out;
    out.reserve(format.size() + 16 * count);
    size_t argIndex = 0;
    size_t i = 0;
    auto next = [&]() -> const FormatArg& {
        if (argIndex >= count) Invalid(format);
        return args[argIndex++];
    };
    auto readNumber = [&](int& value) -> bool {
        if (i < format.size() && format[i] == u'*') {
            const FormatArg& a = next();
            int64_t v = 0;
            if (a.kind == FormatArg::Kind::Int) v = a.i;
            else if (a.kind == FormatArg::Kind::UInt) v = a.u > static_cast<uint64_t>(kMaxWidth) ? kMaxWidth + 1 : static_cast<int64_t>(a.u);
            else Invalid(format);
            if (v > kMaxWidth) Invalid(format);
            value = static_cast<int>(v < -kMaxWidth ? -kMaxWidth : v);
            ++i;
            return true;
        }
        bool any = false;
        value = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
            value = value * 10 + (format[i] - u'0');
            if (value > kMaxWidth) Invalid(format);
            ++i;
            any = true;
        }
        return any;
    };

    while (i < format.size()) {
        size_t literal = i;
        while (i < format.size() && format[i] != u'%') ++i;
        out.append(format.data() + literal, i - literal);
        if (i >= format.size()) break;
        ++i;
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
        // The directive's text goes straight onto the end; padding is put in after.
        const size_t start = out.size();
        using K = FormatArg::Kind;
        const bool isFloat = type == u'E' || type == u'F' || type == u'N' || type == u'G' || type == u'M';
        if (isFloat && a.kind == K::Float && !std::isfinite(a.f)) {
            out += NonFiniteText(a.f);
        } else {
            switch (type) {
                case u'D':
                    if (a.kind == K::Int) AppendDecimal(out, a.i < 0 ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i), a.i < 0, precision);
                    else if (a.kind == K::UInt) AppendDecimal(out, a.u, false, precision);
                    else Invalid(format);
                    break;
                case u'U':
                    if (a.kind != K::Int && a.kind != K::UInt) Invalid(format);
                    AppendDecimal(out, UnsignedBits(a), false, precision);
                    break;
                case u'X':
                    if (a.kind != K::Int && a.kind != K::UInt) Invalid(format);
                    AppendHex(out, UnsignedBits(a), precision);
                    break;
                case u'E':
                    if (a.kind != K::Float) Invalid(format);
                    out += ScientificText(a.f, precision < 0 ? 15 : precision, fs);
                    break;
                case u'F':
                case u'N': {
                    if (a.kind != K::Float) Invalid(format);
                    bool negative = false;
                    WideString text = FixedText(a.f, precision < 0 ? 2 : precision, type == u'N', fs, negative);
                    if (negative) out.push_back(u'-');
                    out += text;
                    break;
                }
                case u'G':
                    if (a.kind != K::Float) Invalid(format);
                    out += GeneralText(a.f, precision, fs);
                    break;
                case u'M':
                    if (a.kind != K::Float) Invalid(format);
                    out += MoneyText(a.f, precision, fs);
                    break;
                case u'P':
                    if (a.kind != K::Pointer) Invalid(format);
                    AppendHex(out, reinterpret_cast<uintptr_t>(a.p), static_cast<int>(sizeof(void*) * 2));
                    break;
                case u'S':
                    if (a.kind != K::Text) Invalid(format);
                    out.append(a.s, 0, precision >= 0 ? static_cast<size_t>(precision) : WideString::npos);
                    break;
                default:
                    Invalid(format);
            }
        }
        size_t length = out.size() - start;
        if (width > 0 && length < static_cast<size_t>(width)) {
            if (leftAlign) out.append(width - length, u' ');
            else out.insert(start, width - length, u' ');
        }
    }
    return out;
}

} // namespace rtl
