// The run time's Variant: storage, conversions, text forms and the value
// comparison. The rules are written down in Variant.h.
#include "Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Format.h"
#include "StrUtils.h"
#include "SysUtils.h"

namespace rtl {

struct Variant::ArrayData {
    std::vector<VarArrayBound> bounds;
    std::vector<Variant> items;
};

namespace {

bool IsSignedType(uint16_t vt) {
    return vt == varSmallint || vt == varInteger || vt == varShortInt || vt == varInt64;
}
bool IsUnsignedType(uint16_t vt) {
    return vt == varByte || vt == varWord || vt == varLongWord || vt == varUInt64;
}

WideString Ascii(std::string_view s) { return WideString(s.begin(), s.end()); }

[[noreturn]] void RaiseBadText(const char16_t* what, WideStringView text) {
    throw EConvertError(u"'%s' is not a valid %s", {WideString(text), what});
}

// The decimal digits of t from i on, with overflow of 64 bits refused;
// false for no digits or anything else.
bool TryDigitsToUInt64(const WideString& t, size_t i, uint64_t& magnitude) {
    if (i == t.size()) return false;
    magnitude = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return false;
        unsigned digit = t[i] - u'0';
        if (magnitude > (UINT64_MAX - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// Integer text: optional sign and decimal digits only.
bool TryTextToInt64(WideStringView text, int64_t& value) {
    WideString t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    uint64_t magnitude = 0;
    if (!TryDigitsToUInt64(t, i, magnitude)) return false;
    if (negative) {
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        value = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool TryTextToUInt64(WideStringView text, uint64_t& value) {
    WideString t = Trim(text);
    size_t i = 0;
    if (i < t.size() && t[i] == u'+') ++i;
    uint64_t magnitude = 0;
    if (!TryDigitsToUInt64(t, i, magnitude)) return false;
    value = magnitude;
    return true;
}

// --- 96-bit magnitudes of decimals, as three 32-bit limbs, low first ---------
struct Mag96 {
    uint32_t m[3] = {0, 0, 0};
    static Mag96 Of(const Decimal& d) {
        Mag96 r;
        r.m[0] = static_cast<uint32_t>(d.Lo);
        r.m[1] = static_cast<uint32_t>(d.Lo >> 32);
        r.m[2] = d.Hi;
        return r;
    }
    void Store(Decimal& d) const {
        d.Lo = (static_cast<uint64_t>(m[1]) << 32) | m[0];
        d.Hi = m[2];
    }
    bool IsZero() const { return m[0] == 0 && m[1] == 0 && m[2] == 0; }
    // this = this * mul + add; false on overflow (this is then undefined).
    bool MulAdd(uint32_t mul, uint32_t add) {
        uint64_t carry = add;
        for (uint32_t& limb : m) {
            uint64_t v = static_cast<uint64_t>(limb) * mul + carry;
            limb = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        return carry == 0;
    }
    uint32_t DivMod(uint32_t div) {
        uint64_t rem = 0;
        for (int i = 2; i >= 0; --i) {
            uint64_t cur = (rem << 32) | m[i];
            m[i] = static_cast<uint32_t>(cur / div);
            rem = cur % div;
        }
        return static_cast<uint32_t>(rem);
    }
};

// Removes trailing zero decimals.
void Normalize(Decimal& d) {
    Mag96 mag = Mag96::Of(d);
    while (d.Scale > 0) {
        Mag96 probe = mag;
        if (probe.DivMod(10) != 0) break;
        mag = probe;
        --d.Scale;
    }
    mag.Store(d);
    if (mag.IsZero()) d.Negative = false;
}

[[noreturn]] void RaiseDecimalOverflow(uint16_t from) {
    throw EVariantError(u"Overflow while converting variant of type (%s) into type (%s)",
                        {VarTypeName(from), VarTypeName(varDecimal)});
}

// Decimal from a digit string and a power of ten: digits * 10^exp10.
Decimal DecimalFromDigits(std::string_view digits, int exp10, bool negative, uint16_t from) {
    Mag96 mag;
    // Decimals beyond 28 places are rounded away (ties to even).
    int drop = exp10 < -28 ? -28 - exp10 : 0;
    if (drop > static_cast<int>(digits.size())) drop = static_cast<int>(digits.size());
    std::string_view keep = digits.substr(0, digits.size() - drop);
    for (char c : keep)
        if (!mag.MulAdd(10, static_cast<uint32_t>(c - '0'))) RaiseDecimalOverflow(from);
    if (drop > 0) {
        std::string_view gone = digits.substr(digits.size() - drop);
        bool roundUp = false;
        if (gone[0] > '5') roundUp = true;
        else if (gone[0] == '5') {
            bool rest = gone.find_first_not_of('0', 1) != std::string_view::npos;
            bool odd = !keep.empty() && ((keep.back() - '0') & 1);
            roundUp = rest || odd;
        }
        if (roundUp && !mag.MulAdd(1, 1)) RaiseDecimalOverflow(from);
        exp10 += drop;
    }
    while (exp10 > 0) {
        if (!mag.MulAdd(10, 0)) RaiseDecimalOverflow(from);
        --exp10;
    }
    Decimal d;
    mag.Store(d);
    d.Scale = static_cast<uint8_t>(-exp10);
    d.Negative = negative;
    Normalize(d);
    return d;
}

// --- calendar ----------------------------------------------------------------
// Days between 1 January 1970 and the date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kUnixEpochDay = 25569;   // 1 January 1970 as a date-time

bool ValidDate(int64_t y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

double ComposeDateTime(int64_t days, int hour, int minute, int second) {
    double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before day 0 the time of day still counts forwards from midnight.
    return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

// Reads exactly `count` digits at pos.
bool ReadDigits(WideStringView t, size_t& pos, size_t count, int& value) {
    if (pos + count > t.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        char16_t c = t[pos + i];
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return true;
}

bool ParseTime(WideStringView t, size_t& pos, int& h, int& n, int& s) {
    s = 0;
    if (!ReadDigits(t, pos, 2, h) || pos >= t.size() || t[pos++] != u':' || !ReadDigits(t, pos, 2, n)) return false;
    if (pos < t.size() && t[pos] == u':') {
        ++pos;
        if (!ReadDigits(t, pos, 2, s)) return false;
    }
    return h < 24 && n < 60 && s < 60;
}

// --- numbers for the comparison ---------------------------------------------
struct Num {
    enum Kind { Int, UInt, Cur, Real } kind = Int;
    int64_t i = 0;
    uint64_t u = 0;
    long double r = 0;
};

Num TextToNum(WideStringView text) {
    Num n;
    if (TryTextToInt64(text, n.i)) return n;
    if (TryTextToUInt64(text, n.u)) {
        n.kind = Num::UInt;
        return n;
    }
    double d = 0;
    if (!TryTextToDouble(text, d)) RaiseBadText(u"floating point value", text);
    n.kind = Num::Real;
    n.r = d;
    return n;
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

TVariantRelationship FromSign(int c) {
    return c < 0 ? TVariantRelationship::vrLessThan
                 : (c > 0 ? TVariantRelationship::vrGreaterThan : TVariantRelationship::vrEqual);
}

// A currency count against a whole number, exactly.
int CompareCurInt(int64_t scaled, int64_t value) {
    int64_t whole = scaled / 10000, rest = scaled % 10000;
    if (whole != value) return whole < value ? -1 : 1;
    return rest == 0 ? 0 : (rest < 0 ? -1 : 1);
}

TVariantRelationship CompareNums(const Num& a, const Num& b) {
    if (a.kind == Num::Real || b.kind == Num::Real) {
        auto real = [](const Num& n) -> long double {
            switch (n.kind) {
                case Num::Int: return static_cast<long double>(n.i);
                case Num::UInt: return static_cast<long double>(n.u);
                case Num::Cur: return static_cast<double>(n.i) / 10000.0;   // as the double it stands for
                default: return n.r;
            }
        };
        long double x = real(a), y = real(b);
        if (std::isnan(x) || std::isnan(y)) return TVariantRelationship::vrNotEqual;
        return FromSign(Sign(x, y));
    }
    if (a.kind == Num::UInt || b.kind == Num::UInt) {
        // One side is unsigned: a negative signed value is below it; else compare magnitudes.
        auto asUnsigned = [](const Num& n, bool& negative, bool& fraction) -> uint64_t {
            negative = fraction = false;
            if (n.kind == Num::UInt) return n.u;
            int64_t v = n.kind == Num::Cur ? n.i / 10000 : n.i;
            if (n.kind == Num::Cur && n.i % 10000 != 0) fraction = true;
            if (v < 0 || (v == 0 && n.kind == Num::Cur && n.i < 0)) {
                negative = true;
                return 0;
            }
            return static_cast<uint64_t>(v);
        };
        bool na, fa, nb, fb;
        uint64_t x = asUnsigned(a, na, fa), y = asUnsigned(b, nb, fb);
        if (na != nb) return na ? TVariantRelationship::vrLessThan : TVariantRelationship::vrGreaterThan;
        int c = Sign(x, y);
        if (c == 0) c = (fa ? 1 : 0) - (fb ? 1 : 0);
        return FromSign(c);
    }
    if (a.kind == Num::Cur && b.kind == Num::Cur) return FromSign(Sign(a.i, b.i));
    if (a.kind == Num::Cur) return FromSign(CompareCurInt(a.i, b.i));
    if (b.kind == Num::Cur) return FromSign(-CompareCurInt(b.i, a.i));
    return FromSign(Sign(a.i, b.i));
}

} // namespace

// --- names ------------------------------------------------------------------

WideString VarTypeName(uint16_t varType) {
    const char16_t* name = nullptr;
    switch (varType & varTypeMask) {
        case varEmpty: name = u"Empty"; break;
        case varNull: name = u"Null"; break;
        case varSmallint: name = u"Smallint"; break;
        case varInteger: name = u"Integer"; break;
        case varDouble: name = u"Double"; break;
        case varCurrency: name = u"Currency"; break;
        case varDate: name = u"Date"; break;
        case varOleStr: name = u"OleStr"; break;
        case varDispatch: name = u"Dispatch"; break;
        case varBoolean: name = u"Boolean"; break;
        case varVariant: name = u"Variant"; break;
        case varUnknown: name = u"Unknown"; break;
        case varDecimal: name = u"Decimal"; break;
        case varShortInt: name = u"ShortInt"; break;
        case varByte: name = u"Byte"; break;
        case varWord: name = u"Word"; break;
        case varLongWord: name = u"LongWord"; break;
        case varInt64: name = u"Int64"; break;
        case varUInt64: name = u"UInt64"; break;
        case varString: name = u"String"; break;
    }
    WideString text = name ? WideString(name) : Format(u"%.4x", {static_cast<unsigned>(varType & varTypeMask)});
    return (varType & varArray) ? u"Array " + text : text;
}

// --- currency, date-time, decimal ---------------------------------------------

Currency Currency::FromDouble(double value) {
    long double scaled = std::nearbyint(static_cast<long double>(value) * 10000.0L);
    if (std::isnan(scaled) || scaled < -9223372036854775808.0L || scaled >= 9223372036854775808.0L)
        throw EVariantError(u"Overflow while converting variant of type (%s) into type (%s)",
                            {VarTypeName(varDouble), VarTypeName(varCurrency)});
    return Currency{static_cast<int64_t>(scaled)};
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (!ValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw EConvertError(u"Invalid argument to date encode");
    return TDateTime{ComposeDateTime(DaysFromCivil(year, month, day) + kUnixEpochDay, hour, minute, second)};
}

WideString DateTimeToText(TDateTime value) {
    double v = value.Value;
    if (!std::isfinite(v) || std::fabs(v) > 3e6) return Format(u"%g", {v});
    int64_t days = static_cast<int64_t>(std::trunc(v));
    int64_t seconds = std::llround(std::fabs(v - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        seconds = 0;
        days += v < 0 ? -1 : 1;
    }
    WideString text;
    if (days != 0 || seconds == 0) {
        int64_t y;
        unsigned m, d;
        CivilFromDays(days - kUnixEpochDay, y, m, d);
        text = Format(u"%.4d-%.2d-%.2d", {y, m, d});
    }
    if (seconds != 0) {
        if (!text.empty()) text += u' ';
        text += Format(u"%.2d:%.2d:%.2d", {seconds / 3600, seconds / 60 % 60, seconds % 60});
    }
    return text;
}

bool TryTextToDateTime(WideStringView text, TDateTime& value) {
    WideString t = Trim(text);
    size_t pos = 0;
    int h = 0, n = 0, s = 0;
    if (t.size() >= 3 && t[2] == u':') {
        if (!ParseTime(t, pos, h, n, s) || pos != t.size()) return false;
        value.Value = ComposeDateTime(0, h, n, s);
        return true;
    }
    int y = 0, m = 0, d = 0;
    if (!ReadDigits(t, pos, 4, y) || pos >= t.size() || t[pos++] != u'-' || !ReadDigits(t, pos, 2, m) ||
        pos >= t.size() || t[pos++] != u'-' || !ReadDigits(t, pos, 2, d) || !ValidDate(y, m, d))
        return false;
    if (pos < t.size()) {
        if (t[pos++] != u' ' || !ParseTime(t, pos, h, n, s) || pos != t.size()) return false;
    }
    value.Value = ComposeDateTime(DaysFromCivil(y, m, d) + kUnixEpochDay, h, n, s);
    return true;
}

bool TryTextToDouble(WideStringView text, double& value) {
    WideString t = Trim(text);
    char16_t separator = DefaultFormatSettings().DecimalSeparator;
    std::string ascii;
    ascii.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        char16_t c = t[i];
        if (c == separator) ascii.push_back('.');
        else if ((c >= u'0' && c <= u'9') || c == u'e' || c == u'E') ascii.push_back(static_cast<char>(c));
        else if ((c == u'-' || c == u'+') && (i == 0 || t[i - 1] == u'e' || t[i - 1] == u'E')) ascii.push_back(static_cast<char>(c));
        else return false;
    }
    size_t start = !ascii.empty() && ascii[0] == '+' ? 1 : 0;
    if (start >= ascii.size()) return false;
    if (ascii[start] == '-' && start == 0 && ascii.size() > 1 && ascii[1] == '+') return false;
    const char* first = ascii.data() + start;
    const char* last = ascii.data() + ascii.size();
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last;
}

Decimal Decimal::FromInt64(int64_t value) {
    Decimal d = FromUInt64(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    d.Negative = value < 0;
    return d;
}

Decimal Decimal::FromUInt64(uint64_t value) {
    Decimal d;
    d.Lo = value;
    return d;
}

Decimal Decimal::FromText(WideStringView text) {
    WideString t = Trim(text);
    char16_t separator = DefaultFormatSettings().DecimalSeparator;
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    std::string digits;
    int decimals = 0;
    bool seenSeparator = false, seenDigit = false;
    for (; i < t.size(); ++i) {
        char16_t c = t[i];
        if (c >= u'0' && c <= u'9') {
            seenDigit = true;
            if (!(digits.empty() && c == u'0')) digits.push_back(static_cast<char>(c));
            if (seenSeparator) ++decimals;
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
        } else {
            RaiseBadText(u"decimal value", text);
        }
    }
    if (!seenDigit) RaiseBadText(u"decimal value", text);
    // Leading zeros were skipped; the digit count after the separator still holds.
    return DecimalFromDigits(digits, -decimals, negative, varOleStr);
}

Decimal Decimal::FromDouble(double value) {
    if (!std::isfinite(value)) RaiseDecimalOverflow(varDouble);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14E", value);
    std::string s(buf);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t e = s.find('E');
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    int exp10 = std::atoi(s.c_str() + e + 1) - 14;
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? std::string() : digits.substr(nz);
    return DecimalFromDigits(digits, exp10, negative, varDouble);
}

long double Decimal::ToLongDouble() const {
    long double v = static_cast<long double>(Hi) * 18446744073709551616.0L + static_cast<long double>(Lo);
    for (int i = 0; i < Scale; ++i) v /= 10.0L;
    return Negative ? -v : v;
}

WideString Decimal::ToText() const {
    Mag96 mag = Mag96::Of(*this);
    std::string digits;
    while (!mag.IsZero()) digits.insert(digits.begin(), static_cast<char>('0' + mag.DivMod(10)));
    while (digits.size() <= Scale) digits.insert(digits.begin(), '0');
    std::string whole = digits.substr(0, digits.size() - Scale);
    std::string frac = digits.substr(digits.size() - Scale);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    WideString text = Ascii(whole);
    if (!frac.empty()) text += DefaultFormatSettings().DecimalSeparator + Ascii(frac);
    if (Negative && text != u"0") text.insert(text.begin(), u'-');
    return text;
}

// --- storage ------------------------------------------------------------------

Variant::Variant(const Decimal& value) : vt_(varDecimal) { data_.dec = new Decimal(value); }
Variant::Variant(WideStringView text) : vt_(varOleStr) { data_.ws = new WideString(text); }
Variant::Variant(WideString&& text) : vt_(varOleStr) { data_.ws = new WideString(std::move(text)); }
Variant::Variant(std::string_view text) : vt_(varString) { data_.s = new std::string(text); }

Variant Variant::FromUnknown(IInterfacePtr value) {
    Variant v;
    v.data_.intf = new IInterfacePtr(std::move(value));
    v.vt_ = varUnknown;
    return v;
}

Variant Variant::FromDispatch(IInterfacePtr value) {
    Variant v = FromUnknown(std::move(value));
    v.vt_ = varDispatch;
    return v;
}

Variant Variant::ArrayCreate(const std::vector<VarArrayBound>& bounds) {
    if (bounds.empty()) throw EVariantError(u"Variant array bounds error");
    size_t total = 1;
    for (const auto& b : bounds) {
        int64_t n = static_cast<int64_t>(b.High) - b.Low + 1;
        if (n < 0 || (n > 0 && total > (size_t{1} << 28) / static_cast<size_t>(n)))
            throw EVariantError(u"Variant array bounds error");
        total *= static_cast<size_t>(n);
    }
    auto data = std::make_unique<ArrayData>();
    data->bounds = bounds;
    data->items.resize(total);
    Variant v;
    v.data_.arr = data.release();
    v.vt_ = varArray | varVariant;
    return v;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> items) { return ArrayOf(std::vector<Variant>(items)); }

Variant Variant::ArrayOf(const std::vector<Variant>& items) {
    Variant v = ArrayCreate({{0, static_cast<int>(items.size()) - 1}});
    v.data_.arr->items = items;
    return v;
}

// Whether a value of the type owns a block on the heap.
bool Variant::HasHeapBlock(uint16_t vt) noexcept {
    switch (vt) {
        case varOleStr:
        case varString:
        case varDecimal:
        case varUnknown:
        case varDispatch: return true;
        default: return (vt & varArray) != 0;
    }
}

void Variant::Release() noexcept {
    switch (vt_) {
        case varOleStr: delete data_.ws; break;
        case varString: delete data_.s; break;
        case varDecimal: delete data_.dec; break;
        case varUnknown:
        case varDispatch: delete data_.intf; break;
        default:
            if (vt_ & varArray) delete data_.arr;
    }
    vt_ = varEmpty;
    data_.i64 = 0;
}

void Variant::CopyFrom(const Variant& other) {
    Data copy = other.data_;
    switch (other.vt_) {
        case varOleStr: copy.ws = new WideString(*other.data_.ws); break;
        case varString: copy.s = new std::string(*other.data_.s); break;
        case varDecimal: copy.dec = new Decimal(*other.data_.dec); break;
        case varUnknown:
        case varDispatch: copy.intf = new IInterfacePtr(*other.data_.intf); break;
        default:
            if (other.vt_ & varArray) copy.arr = new ArrayData(*other.data_.arr);
    }
    data_ = copy;
    vt_ = other.vt_;
}

Variant::Variant(const Variant& other) : vt_(varEmpty) { CopyFrom(other); }

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // Text over text keeps this variant's storage: reading records into
        // the same buffers over and over then allocates nothing.
        if (vt_ == varOleStr && other.vt_ == varOleStr) {
            *data_.ws = *other.data_.ws;
            return *this;
        }
        if (vt_ == varString && other.vt_ == varString) {
            *data_.s = *other.data_.s;
            return *this;
        }
        if (!HasHeapBlock(vt_) && !HasHeapBlock(other.vt_)) {
            vt_ = other.vt_;
            data_ = other.data_;
            return *this;
        }
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        Release();
        vt_ = other.vt_;
        data_ = other.data_;
        other.vt_ = varEmpty;
        other.data_.i64 = 0;
    }
    return *this;
}

bool Variant::IsNumeric() const noexcept {
    return IsSignedType(vt_) || IsUnsignedType(vt_) || vt_ == varDouble || vt_ == varCurrency || vt_ == varDate ||
           vt_ == varBoolean || vt_ == varDecimal;
}

// --- conversions --------------------------------------------------------------

void Variant::RaiseCannotConvert(uint16_t target) const {
    throw EVariantError(u"Could not convert variant of type (%s) into type (%s)", {VarTypeName(vt_), VarTypeName(target)});
}

void Variant::RaiseOverflow(uint16_t target) const {
    throw EVariantError(u"Overflow while converting variant of type (%s) into type (%s)", {VarTypeName(vt_), VarTypeName(target)});
}

int64_t Variant::ToInt64Checked(uint16_t target, int64_t min, int64_t max) const {
    auto fromReal = [&](long double r) -> int64_t {
        long double rounded = std::nearbyint(r);
        if (std::isnan(rounded) || rounded < static_cast<long double>(min) || rounded > static_cast<long double>(max))
            RaiseOverflow(target);
        return static_cast<int64_t>(rounded);
    };
    int64_t v = 0;
    switch (vt_) {
        case varEmpty: return 0;
        case varBoolean: v = data_.i64; break;
        case varDouble:
        case varDate: return fromReal(data_.dbl);
        case varCurrency: {
            int64_t whole = data_.i64 / 10000, rest = data_.i64 % 10000;
            if (rest > 5000 || (rest == 5000 && (whole & 1))) ++whole;
            else if (rest < -5000 || (rest == -5000 && (whole & 1))) --whole;
            v = whole;
            break;
        }
        case varDecimal: return fromReal(data_.dec->ToLongDouble());
        case varOleStr:
        case varString: {
            WideString text = AsWideString();
            if (TryTextToInt64(text, v)) break;
            uint64_t u = 0;
            if (TryTextToUInt64(text, u)) RaiseOverflow(target);
            double d = 0;
            if (!TryTextToDouble(text, d)) RaiseBadText(u"integer value", text);
            return fromReal(d);
        }
        default:
            if (IsSignedType(vt_)) v = data_.i64;
            else if (IsUnsignedType(vt_)) {
                if (data_.u64 > static_cast<uint64_t>(max)) RaiseOverflow(target);
                return static_cast<int64_t>(data_.u64);
            } else RaiseCannotConvert(target);
    }
    if (v < min || v > max) RaiseOverflow(target);
    return v;
}

int64_t Variant::AsInt64() const { return ToInt64Checked(varInt64, INT64_MIN, INT64_MAX); }
int32_t Variant::AsInteger() const {
    if (vt_ == varInteger) return static_cast<int32_t>(data_.i64);   // in range by construction
    return static_cast<int32_t>(ToInt64Checked(varInteger, INT32_MIN, INT32_MAX));
}

uint64_t Variant::AsUInt64() const {
    if (IsUnsignedType(vt_)) return data_.u64;
    auto fromReal = [&](long double r) -> uint64_t {
        long double rounded = std::nearbyint(r);
        if (std::isnan(rounded) || rounded < 0 || rounded >= 18446744073709551616.0L) RaiseOverflow(varUInt64);
        return static_cast<uint64_t>(rounded);
    };
    switch (vt_) {
        case varDouble:
        case varDate: return fromReal(data_.dbl);
        case varDecimal: return fromReal(data_.dec->ToLongDouble());
        case varOleStr:
        case varString: {
            WideString text = AsWideString();
            uint64_t u = 0;
            if (TryTextToUInt64(text, u)) return u;
            break;
        }
        default: break;
    }
    int64_t v = ToInt64Checked(varUInt64, INT64_MIN, INT64_MAX);
    if (v < 0) RaiseOverflow(varUInt64);
    return static_cast<uint64_t>(v);
}

double Variant::AsDouble() const {
    switch (vt_) {
        case varEmpty: return 0;
        case varBoolean: return static_cast<double>(data_.i64);
        case varDouble:
        case varDate: return data_.dbl;
        case varCurrency: return Currency{data_.i64}.ToDouble();
        case varDecimal: return data_.dec->ToDouble();
        case varOleStr:
        case varString: {
            WideString text = AsWideString();
            double d = 0;
            if (!TryTextToDouble(text, d)) RaiseBadText(u"floating point value", text);
            return d;
        }
        default:
            if (IsSignedType(vt_)) return static_cast<double>(data_.i64);
            if (IsUnsignedType(vt_)) return static_cast<double>(data_.u64);
            RaiseCannotConvert(varDouble);
    }
}

bool Variant::AsBoolean() const {
    switch (vt_) {
        case varEmpty: return false;
        case varBoolean: return data_.i64 != 0;
        case varDouble:
        case varDate: return data_.dbl != 0;
        case varCurrency: return data_.i64 != 0;
        case varDecimal: return !data_.dec->IsZero();
        case varOleStr:
        case varString: {
            WideString text = Trim(AsWideString());
            if (CompareOrdinalIgnoreCase(text, u"True") == 0) return true;
            if (CompareOrdinalIgnoreCase(text, u"False") == 0) return false;
            double d = 0;
            if (!TryTextToDouble(text, d)) RaiseBadText(u"Boolean value", text);
            return d != 0;
        }
        default:
            if (IsSignedType(vt_) || IsUnsignedType(vt_)) return data_.u64 != 0;
            RaiseCannotConvert(varBoolean);
    }
}

Currency Variant::AsCurrency() const {
    constexpr int64_t kMaxWhole = INT64_MAX / 10000;
    switch (vt_) {
        case varCurrency: return Currency{data_.i64};
        case varDouble:
        case varDate:
            try {
                return Currency::FromDouble(data_.dbl);
            } catch (const EVariantError&) {
                RaiseOverflow(varCurrency);
            }
        case varDecimal: {
            long double scaled = std::nearbyint(data_.dec->ToLongDouble() * 10000.0L);
            if (scaled < -9223372036854775808.0L || scaled >= 9223372036854775808.0L) RaiseOverflow(varCurrency);
            return Currency{static_cast<int64_t>(scaled)};
        }
        case varOleStr:
        case varString: {
            WideString text = AsWideString();
            Num n = TextToNum(text);
            if (n.kind == Num::Int && n.i >= -kMaxWhole && n.i <= kMaxWhole) return Currency{n.i * 10000};
            if (n.kind != Num::Real) RaiseOverflow(varCurrency);
            try {
                return Currency::FromDouble(static_cast<double>(n.r));
            } catch (const EVariantError&) {
                RaiseOverflow(varCurrency);
            }
        }
        default: {
            int64_t v = ToInt64Checked(varCurrency, -kMaxWhole, kMaxWhole);
            return Currency{v * 10000};
        }
    }
}

TDateTime Variant::AsDateTime() const {
    if (vt_ == varOleStr || vt_ == varString) {
        WideString text = AsWideString();
        TDateTime value;
        double d = 0;
        if (TryTextToDateTime(text, value)) return value;
        if (TryTextToDouble(text, d)) return TDateTime{d};
        RaiseBadText(u"date and time", text);
    }
    if (vt_ == varNull || vt_ == varUnknown || vt_ == varDispatch || IsArray()) RaiseCannotConvert(varDate);
    return TDateTime{AsDouble()};
}

Decimal Variant::AsDecimal() const {
    switch (vt_) {
        case varDecimal: return *data_.dec;
        case varEmpty: return Decimal{};
        case varBoolean: return Decimal::FromInt64(data_.i64);
        case varDouble:
        case varDate: return Decimal::FromDouble(data_.dbl);
        case varCurrency: {
            Decimal d = Decimal::FromInt64(data_.i64);
            d.Scale = 4;
            Normalize(d);
            return d;
        }
        case varOleStr:
        case varString: {
            WideString text = AsWideString();
            double dbl = 0;
            try {
                return Decimal::FromText(text);
            } catch (const EConvertError&) {
                if (!TryTextToDouble(text, dbl)) throw;
            }
            return Decimal::FromDouble(dbl);
        }
        default:
            if (IsSignedType(vt_)) return Decimal::FromInt64(data_.i64);
            if (IsUnsignedType(vt_)) return Decimal::FromUInt64(data_.u64);
            RaiseCannotConvert(varDecimal);
    }
}

WideString Variant::AsWideString() const {
    switch (vt_) {
        case varEmpty: return {};
        case varOleStr: return *data_.ws;
        case varString: return AnsiToWide(*data_.s);
        case varBoolean: return data_.i64 ? u"True" : u"False";
        case varDouble: return Format(u"%g", {data_.dbl});
        case varDate: return DateTimeToText(TDateTime{data_.dbl});
        case varDecimal: return data_.dec->ToText();
        case varCurrency: {
            Decimal d = AsDecimal();
            return d.ToText();
        }
        default:
            if (IsSignedType(vt_)) return IntToStr(data_.i64);
            if (IsUnsignedType(vt_)) return Format(u"%u", {static_cast<unsigned long long>(data_.u64)});
            RaiseCannotConvert(varOleStr);
    }
}

std::string Variant::AsString() const {
    if (vt_ == varString) return *data_.s;
    if (vt_ == varNull || vt_ == varUnknown || vt_ == varDispatch || IsArray()) RaiseCannotConvert(varString);
    return WideToAnsi(AsWideString());
}

IInterfacePtr Variant::AsInterface() const {
    if (vt_ == varUnknown || vt_ == varDispatch) return *data_.intf;
    if (vt_ == varEmpty) return nullptr;
    RaiseCannotConvert(varUnknown);
}

Variant Variant::AsType(uint16_t varType) const {
    if (varType == vt_ || varType == varVariant) return *this;
    if (vt_ == varNull && varType != varNull) RaiseCannotConvert(varType);
    switch (varType) {
        case varEmpty: return Variant();
        case varNull: return Null();
        case varShortInt: return static_cast<int8_t>(ToInt64Checked(varType, INT8_MIN, INT8_MAX));
        case varSmallint: return static_cast<int16_t>(ToInt64Checked(varType, INT16_MIN, INT16_MAX));
        case varInteger: return AsInteger();
        case varInt64: return AsInt64();
        case varByte: return static_cast<uint8_t>(ToInt64Checked(varType, 0, UINT8_MAX));
        case varWord: return static_cast<uint16_t>(ToInt64Checked(varType, 0, UINT16_MAX));
        case varLongWord: return static_cast<uint32_t>(ToInt64Checked(varType, 0, UINT32_MAX));
        case varUInt64: return AsUInt64();
        case varDouble: return AsDouble();
        case varCurrency: return AsCurrency();
        case varDate: return AsDateTime();
        case varBoolean: return AsBoolean();
        case varOleStr: return Variant(AsWideString());
        case varString: return Variant(AsString());
        case varDecimal: return Variant(AsDecimal());
        case varUnknown: return FromUnknown(AsInterface());
        case varDispatch: return FromDispatch(AsInterface());
        default: RaiseCannotConvert(varType);
    }
}

WideString VarToWideStr(const Variant& v) { return v.IsNull() ? WideString() : v.AsWideString(); }

// --- arrays -------------------------------------------------------------------

int Variant::DimCount() const noexcept { return IsArray() ? static_cast<int>(data_.arr->bounds.size()) : 0; }

int Variant::LowBound(int dim) const {
    if (!IsArray()) throw EVariantError(u"Variant is not an array");
    if (dim < 1 || dim > DimCount()) throw EVariantError(u"Variant array bounds error");
    return data_.arr->bounds[dim - 1].Low;
}

int Variant::HighBound(int dim) const {
    if (!IsArray()) throw EVariantError(u"Variant is not an array");
    if (dim < 1 || dim > DimCount()) throw EVariantError(u"Variant array bounds error");
    return data_.arr->bounds[dim - 1].High;
}

const Variant& Variant::Element(const int* indices, size_t count) const {
    if (!IsArray()) throw EVariantError(u"Variant is not an array");
    const auto& bounds = data_.arr->bounds;
    if (count != bounds.size()) throw EVariantError(u"Variant or safe array index out of bounds");
    size_t flat = 0;
    for (size_t d = 0; d < count; ++d) {
        const auto& b = bounds[d];
        if (indices[d] < b.Low || indices[d] > b.High) throw EVariantError(u"Variant or safe array index out of bounds");
        flat = flat * static_cast<size_t>(b.High - b.Low + 1) + static_cast<size_t>(indices[d] - b.Low);
    }
    return data_.arr->items[flat];
}

const Variant& Variant::operator[](int index) const { return Element(&index, 1); }
Variant& Variant::operator[](int index) { return const_cast<Variant&>(Element(&index, 1)); }
const Variant& Variant::At(std::initializer_list<int> indices) const { return Element(indices.begin(), indices.size()); }
Variant& Variant::At(std::initializer_list<int> indices) {
    return const_cast<Variant&>(Element(indices.begin(), indices.size()));
}

// --- comparison ---------------------------------------------------------------

namespace {

Num ToNum(const Variant& v) {
    Num n;
    switch (v.VarType()) {
        case varBoolean: n.i = v.AsBoolean() ? 1 : 0; break;
        case varCurrency: n.kind = Num::Cur; n.i = v.AsCurrency().Scaled; break;
        case varDouble: n.kind = Num::Real; n.r = v.AsDouble(); break;
        case varDate: n.kind = Num::Real; n.r = v.AsDateTime().Value; break;
        case varDecimal: n.kind = Num::Real; n.r = v.AsDecimal().ToLongDouble(); break;
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64: n.kind = Num::UInt; n.u = v.AsUInt64(); break;
        default: n.i = v.AsInt64(); break;
    }
    return n;
}

// The text side of a text-with-number comparison, converted for the other side.
Num TextFor(const Variant& text, const Variant& other) {
    Num n;
    if (other.VarType() == varBoolean) {
        n.i = text.AsBoolean() ? 1 : 0;
    } else if (other.VarType() == varDate) {
        n.kind = Num::Real;
        n.r = text.AsDateTime().Value;
    } else {
        n = TextToNum(text.AsWideString());
    }
    return n;
}

bool IsInterface(const Variant& v) { return v.VarType() == varUnknown || v.VarType() == varDispatch; }

} // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    using R = TVariantRelationship;
    // The frequent pairs of one type, compared directly.
    if (a.vt_ == b.vt_) {
        if (IsSignedType(a.vt_)) return FromSign(Sign(a.data_.i64, b.data_.i64));
        if (IsUnsignedType(a.vt_)) return FromSign(Sign(a.data_.u64, b.data_.u64));
        if (a.vt_ == varOleStr) return FromSign(WideCompareStr(*a.data_.ws, *b.data_.ws));
    }
    if ((a.IsEmpty() && b.IsEmpty()) || (a.IsNull() && b.IsNull())) return R::vrEqual;
    if (a.IsEmpty() || a.IsNull() || b.IsEmpty() || b.IsNull() || a.IsArray() || b.IsArray()) return R::vrNotEqual;
    if (IsInterface(a) || IsInterface(b)) {
        return IsInterface(a) && IsInterface(b) && a.AsInterface() == b.AsInterface() ? R::vrEqual : R::vrNotEqual;
    }
    if (a.IsText() && b.IsText()) {
        if (a.VarType() == varOleStr && b.VarType() == varOleStr) return FromSign(WideCompareStr(a.WideText(), b.WideText()));
        return FromSign(WideCompareStr(a.AsWideString(), b.AsWideString()));
    }
    Num x = a.IsText() ? TextFor(a, b) : ToNum(a);
    Num y = b.IsText() ? TextFor(b, a) : ToNum(b);
    return CompareNums(x, y);
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == TVariantRelationship::vrEqual; }

} // namespace rtl
