// Exact decimal text of the floating formats a form description stores
// (80-bit extended, double, single): shortest round-trip output and correctly
// rounded input, on big integers, so that no C library's long double matters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FormDesc.h"

namespace rtl {
namespace {

// Unsigned big integer, little-endian 32-bit words, no leading zero words.
class Big {
public:
    Big() = default;
    explicit Big(uint64_t v) {
        while (v) {
            w_.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
    }
    bool IsZero() const { return w_.empty(); }
    int BitLength() const {
        if (w_.empty()) return 0;
        uint32_t top = w_.back();
        int bits = 0;
        while (top) {
            ++bits;
            top >>= 1;
        }
        return static_cast<int>(w_.size() - 1) * 32 + bits;
    }
    bool Bit(int i) const {
        if (i < 0) return false;
        size_t word = static_cast<size_t>(i) / 32;
        return word < w_.size() && ((w_[word] >> (i % 32)) & 1u);
    }
    // Any bit in [0, i).
    bool AnyBitBelow(int i) const {
        if (i <= 0) return false;
        size_t word = static_cast<size_t>(i) / 32;
        for (size_t k = 0; k < word && k < w_.size(); ++k)
            if (w_[k]) return true;
        if (word < w_.size() && (i % 32) && (w_[word] & ((1u << (i % 32)) - 1))) return true;
        return false;
    }
    // The 64 bits starting at bit `from`.
    uint64_t Bits(int from) const {
        uint64_t r = 0;
        for (int b = 0; b < 64; b += 32) {
            size_t pos = static_cast<size_t>(from + b);
            size_t word = pos / 32;
            unsigned shift = pos % 32;
            uint64_t part = 0;
            if (word < w_.size()) part = w_[word] >> shift;
            if (shift && word + 1 < w_.size()) part |= static_cast<uint64_t>(w_[word + 1]) << (32 - shift);
            r |= (part & 0xFFFFFFFFu) << b;
        }
        return r;
    }
    void SetBit(int i) {
        size_t word = static_cast<size_t>(i) / 32;
        if (w_.size() <= word) w_.resize(word + 1, 0);
        w_[word] |= 1u << (i % 32);
    }
    void ShiftLeft(int n) {
        if (w_.empty() || n <= 0) return;
        size_t words = static_cast<size_t>(n) / 32;
        unsigned bits = n % 32;
        if (bits) {
            uint32_t carry = 0;
            for (auto& x : w_) {
                uint32_t next = x >> (32 - bits);
                x = (x << bits) | carry;
                carry = next;
            }
            if (carry) w_.push_back(carry);
        }
        w_.insert(w_.begin(), words, 0u);
    }
    void MulSmall(uint32_t m) {
        uint64_t carry = 0;
        for (auto& x : w_) {
            uint64_t t = static_cast<uint64_t>(x) * m + carry;
            x = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) w_.push_back(static_cast<uint32_t>(carry));
        Trim();
    }
    void MulPow10(int n) {
        static const uint32_t kPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
        for (; n >= 9; n -= 9) MulSmall(kPow[9]);
        if (n > 0) MulSmall(kPow[n]);
    }
    void Add(const Big& o) {
        if (w_.size() < o.w_.size()) w_.resize(o.w_.size(), 0);
        uint64_t carry = 0;
        for (size_t i = 0; i < w_.size(); ++i) {
            uint64_t t = static_cast<uint64_t>(w_[i]) + (i < o.w_.size() ? o.w_[i] : 0) + carry;
            w_[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) w_.push_back(static_cast<uint32_t>(carry));
    }
    // *this -= o; requires *this >= o.
    void Sub(const Big& o) {
        int64_t borrow = 0;
        for (size_t i = 0; i < w_.size(); ++i) {
            int64_t t = static_cast<int64_t>(w_[i]) - (i < o.w_.size() ? o.w_[i] : 0) - borrow;
            borrow = t < 0;
            w_[i] = static_cast<uint32_t>(t + (borrow ? (int64_t{1} << 32) : 0));
        }
        Trim();
    }
    static int Compare(const Big& a, const Big& b) {
        if (a.w_.size() != b.w_.size()) return a.w_.size() < b.w_.size() ? -1 : 1;
        for (size_t i = a.w_.size(); i-- > 0;)
            if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i] ? -1 : 1;
        return 0;
    }

private:
    void Trim() {
        while (!w_.empty() && w_.back() == 0) w_.pop_back();
    }
    std::vector<uint32_t> w_;
};

Big Sum(const Big& a, const Big& b) {
    Big r = a;
    r.Add(b);
    return r;
}

// A binary floating format as value = m * 2^x with m < 2^precision; m is
// normalised (top bit set) except at the smallest exponent.
struct FloatFormat {
    int precision;
    int minExp;
    int maxExp;
};
constexpr FloatFormat kExtendedFormat{64, -16445, 16320};
constexpr FloatFormat kDoubleFormat{53, -1074, 971};
constexpr FloatFormat kSingleFormat{24, -149, 104};

struct Finite {
    bool negative = false;
    uint64_t m = 0;
    int x = 0;
};

// Rounds q * 2^x, plus a tail below one unit of q (tailCmp: its comparison
// with one half; tailNonZero: whether it is non-zero), to the nearest value
// of the format, ties to even. False on overflow.
bool RoundTo(const FloatFormat& f, const Big& q, int x, int tailCmp, bool tailNonZero, Finite& out) {
    int bl = q.BitLength();
    int s = std::max({bl - f.precision, f.minExp - x, 0});
    uint64_t m;
    int cmp;
    if (s > 0) {
        bool half = q.Bit(s - 1);
        bool below = q.AnyBitBelow(s - 1) || tailNonZero;
        cmp = half ? (below ? 1 : 0) : -1;
        m = s >= bl ? 0 : q.Bits(s);
        x += s;
    } else {
        cmp = tailCmp;
        m = q.Bits(0);
    }
    if (cmp > 0 || (cmp == 0 && (m & 1))) {
        if (f.precision == 64) {
            if (m == std::numeric_limits<uint64_t>::max()) {
                m = uint64_t{1} << 63;
                ++x;
            } else {
                ++m;
            }
        } else if (++m == (uint64_t{1} << f.precision)) {
            m >>= 1;
            ++x;
        }
    }
    if (m == 0) {
        x = f.minExp;
    } else {
        const uint64_t top = uint64_t{1} << (f.precision - 1);
        while (m < top && x > f.minExp) {
            m <<= 1;
            --x;
        }
    }
    out.m = m;
    out.x = x;
    return x <= f.maxExp;
}

// --- the three formats' bits --------------------------------------------

uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool DecomposeExtended(const Extended80& b, Finite& out, bool canonicalOnly) {
    uint64_t sig = Load64(b.data());
    int e = b[8] | ((b[9] & 0x7F) << 8);
    out.negative = (b[9] & 0x80) != 0;
    if (e == 0x7FFF) return false;
    bool integerBit = (sig >> 63) != 0;
    if (canonicalOnly && (e == 0 ? integerBit : !integerBit)) return false;
    out.m = sig;
    out.x = e == 0 ? kExtendedFormat.minExp : e - 16446;
    return true;
}

Extended80 ComposeExtended(const Finite& v) {
    Extended80 b{};
    int e = 0;
    if (v.m >> 63) e = v.x + 16446;
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v.m >> (8 * i));
    b[8] = static_cast<uint8_t>(e);
    b[9] = static_cast<uint8_t>((e >> 8) | (v.negative ? 0x80 : 0));
    return b;
}

bool DecomposeDouble(double d, Finite& out) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    int e = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    out.negative = (bits >> 63) != 0;
    if (e == 0x7FF) return false;
    out.m = e == 0 ? frac : frac | (uint64_t{1} << 52);
    out.x = e == 0 ? kDoubleFormat.minExp : e - 1075;
    return true;
}

double ComposeDouble(const Finite& v) {
    uint64_t bits = v.negative ? uint64_t{1} << 63 : 0;
    if (v.m >> 52) bits |= (static_cast<uint64_t>(v.x + 1075) << 52) | (v.m & ((uint64_t{1} << 52) - 1));
    else bits |= v.m;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

bool DecomposeSingle(float f, Finite& out) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    int e = static_cast<int>((bits >> 23) & 0xFF);
    uint32_t frac = bits & ((1u << 23) - 1);
    out.negative = (bits >> 31) != 0;
    if (e == 0xFF) return false;
    out.m = e == 0 ? frac : frac | (1u << 23);
    out.x = e == 0 ? kSingleFormat.minExp : e - 150;
    return true;
}

float ComposeSingle(const Finite& v) {
    uint32_t bits = v.negative ? 1u << 31 : 0;
    if (v.m >> 23) bits |= (static_cast<uint32_t>(v.x + 150) << 23) | static_cast<uint32_t>(v.m & ((1u << 23) - 1));
    else bits |= static_cast<uint32_t>(v.m);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// --- shortest digits (free-format, after Steele & White / Burger & Dybvig) --

// Digits d1..dn and k with value = 0.d1..dn * 10^k; the shortest digit string
// that rounds back to v, the closest such when several have that length.
std::string ShortestDigits(const FloatFormat& f, const Finite& v, int& k) {
    const bool even = (v.m & 1) == 0;
    const bool asymmetric = v.m == (uint64_t{1} << (f.precision - 1)) && v.x > f.minExp;
    Big r(v.m), s(1), mPlus(1), mMinus(1);
    if (v.x >= 0) {
        r.ShiftLeft(v.x + (asymmetric ? 2 : 1));
        s = Big(asymmetric ? 4 : 2);
        mPlus.ShiftLeft(v.x + (asymmetric ? 1 : 0));
        mMinus.ShiftLeft(v.x);
    } else {
        r.ShiftLeft(asymmetric ? 2 : 1);
        s.ShiftLeft((asymmetric ? 2 : 1) - v.x);
        if (asymmetric) mPlus = Big(2);
    }
    const int bits = 64 - __builtin_clzll(v.m);
    k = static_cast<int>(std::ceil((v.x + bits - 1) * 0.30102999566398119521 - 1e-10));
    if (k >= 0) {
        s.MulPow10(k);
    } else {
        r.MulPow10(-k);
        mPlus.MulPow10(-k);
        mMinus.MulPow10(-k);
    }
    auto highReached = [&](const Big& rr) {
        int c = Big::Compare(Sum(rr, mPlus), s);
        return even ? c >= 0 : c > 0;
    };
    while (highReached(r)) {
        s.MulSmall(10);
        ++k;
    }
    std::string digits;
    for (;;) {
        r.MulSmall(10);
        mPlus.MulSmall(10);
        mMinus.MulSmall(10);
        int d = 0;
        while (Big::Compare(r, s) >= 0) {
            r.Sub(s);
            ++d;
        }
        int lowCmp = Big::Compare(r, mMinus);
        bool low = even ? lowCmp <= 0 : lowCmp < 0;
        bool high = highReached(r);
        if (!low && !high) {
            digits.push_back(static_cast<char>('0' + d));
            continue;
        }
        if (low && high) {
            Big twice = r;
            twice.ShiftLeft(1);
            if (Big::Compare(twice, s) >= 0) ++d;
        } else if (high) {
            ++d;
        }
        digits.push_back(static_cast<char>('0' + d));
        break;
    }
    return digits;
}

std::string Layout(bool negative, const std::string& digits, int k, bool needPoint) {
    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (k > -5 && k <= 15) {
        if (k <= 0) {
            out += "0." + std::string(static_cast<size_t>(-k), '0') + digits;
        } else if (k >= n) {
            out += digits + std::string(static_cast<size_t>(k - n), '0');
            if (needPoint) out += ".0";
        } else {
            out += digits.substr(0, static_cast<size_t>(k)) + "." + digits.substr(static_cast<size_t>(k));
        }
    } else {
        out += digits[0];
        if (n > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(k - 1);
    }
    return out;
}

std::string FormatFinite(const FloatFormat& f, const Finite& v, bool needPoint) {
    if (v.m == 0) return std::string(v.negative ? "-0" : "0") + (needPoint ? ".0" : "");
    int k = 0;
    std::string digits = ShortestDigits(f, v, k);
    return Layout(v.negative, digits, k, needPoint);
}

// --- decimal input --------------------------------------------------------

[[noreturn]] void BadNumber(std::string_view text, const char* why) {
    throw EConvertError(W("'" + std::string(text) + "' is not a valid floating point value: " + why));
}

Finite ParseDecimal(const FloatFormat& f, std::string_view text) {
    constexpr size_t kMaxDigits = 1000;
    Finite out;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        out.negative = true;
        ++i;
    }
    std::string digits;
    int64_t exp10 = 0;
    auto isDigit = [&](size_t p) { return p < text.size() && text[p] >= '0' && text[p] <= '9'; };
    if (!isDigit(i)) BadNumber(text, "digits expected");
    for (; isDigit(i); ++i)
        if (!(digits.empty() && text[i] == '0')) digits.push_back(text[i]);
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!isDigit(i)) BadNumber(text, "digits expected after the point");
        for (; isDigit(i); ++i) {
            if (!(digits.empty() && text[i] == '0')) digits.push_back(text[i]);
            --exp10;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
        if (!isDigit(i)) BadNumber(text, "digits expected in the exponent");
        int64_t e = 0;
        for (; isDigit(i); ++i) e = std::min<int64_t>(e * 10 + (text[i] - '0'), 1000000000);
        exp10 += negExp ? -e : e;
    }
    if (i != text.size()) BadNumber(text, "unexpected character");
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exp10;
    }
    if (digits.size() > kMaxDigits) BadNumber(text, "too many digits");
    if (digits.empty()) {
        out.x = f.minExp;
        return out;
    }
    const int64_t magnitude = static_cast<int64_t>(digits.size()) + exp10;   // value < 10^magnitude
    if (magnitude > 4933) BadNumber(text, "out of range");
    if (magnitude < -4952) {   // below half the smallest extended denormal
        out.x = f.minExp;
        return out;
    }
    Big num(0), den(1);
    for (char c : digits) {
        num.MulSmall(10);
        num.Add(Big(static_cast<uint64_t>(c - '0')));
    }
    if (exp10 >= 0) num.MulPow10(static_cast<int>(exp10));
    else den.MulPow10(static_cast<int>(-exp10));
    int x = std::max(num.BitLength() - den.BitLength() - f.precision - 2, f.minExp);
    if (x < 0) num.ShiftLeft(-x);
    else den.ShiftLeft(x);
    // Long division; the quotient has at most precision + 3 bits.
    Big q;
    int top = num.BitLength() - den.BitLength();
    for (int b = top; b >= 0; --b) {
        Big t = den;
        t.ShiftLeft(b);
        if (Big::Compare(num, t) >= 0) {
            num.Sub(t);
            q.SetBit(b);
        }
    }
    Big twice = num;
    twice.ShiftLeft(1);
    int tailCmp = Big::Compare(twice, den);
    if (!RoundTo(f, q, x, tailCmp, !num.IsZero(), out)) BadNumber(text, "out of range");
    return out;
}

} // namespace

double ExtendedToDouble(const Extended80& value) noexcept {
    Finite v;
    if (!DecomposeExtended(value, v, false)) {
        uint64_t sig = Load64(value.data());
        bool negative = (value[9] & 0x80) != 0;
        if ((sig << 1) == 0) return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        uint64_t bits = (negative ? uint64_t{1} << 63 : 0) | (uint64_t{0x7FF} << 52) | (uint64_t{1} << 51) |
                        ((sig >> 11) & ((uint64_t{1} << 51) - 1));
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    Finite r;
    r.negative = v.negative;
    if (!RoundTo(kDoubleFormat, Big(v.m), v.x, -1, false, r))
        return v.negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return ComposeDouble(r);
}

Extended80 DoubleToExtended(double value) noexcept {
    Finite v;
    if (!DecomposeDouble(value, v)) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
        Extended80 b{};
        uint64_t sig = (uint64_t{1} << 63) | (frac << 11);
        if (frac) sig |= uint64_t{1} << 62;   // a NaN stays a quiet NaN
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(sig >> (8 * i));
        b[8] = 0xFF;
        b[9] = static_cast<uint8_t>(0x7F | ((bits >> 63) ? 0x80 : 0));
        return b;
    }
    Finite r;
    r.negative = v.negative;
    RoundTo(kExtendedFormat, Big(v.m), v.x, -1, false, r);   // exact: every double fits
    return ComposeExtended(r);
}

std::string FormatExtended(const Extended80& value) {
    Finite v;
    if (!DecomposeExtended(value, v, true)) throw EFormatError(W("extended value is not a finite number"));
    return FormatFinite(kExtendedFormat, v, true);
}

std::string FormatDouble(double value) {
    Finite v;
    if (!DecomposeDouble(value, v)) throw EFormatError(W("double value is not a finite number"));
    return FormatFinite(kDoubleFormat, v, false);
}

std::string FormatSingle(float value) {
    Finite v;
    if (!DecomposeSingle(value, v)) throw EFormatError(W("single value is not a finite number"));
    return FormatFinite(kSingleFormat, v, false);
}

Extended80 ParseExtended(std::string_view text) { return ComposeExtended(ParseDecimal(kExtendedFormat, text)); }
double ParseDouble(std::string_view text) { return ComposeDouble(ParseDecimal(kDoubleFormat, text)); }
float ParseSingle(std::string_view text) { return ComposeSingle(ParseDecimal(kSingleFormat, text)); }

} // namespace rtl
