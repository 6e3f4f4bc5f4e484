// Decimal text of extended, double and single values: shortest round-trip
// output, correctly rounded input, and the exact extended <-> double casts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "rtl/FormDesc.h"

using namespace rtl;

namespace {

Extended80 Ext(uint64_t significand, uint16_t signAndExponent) {
    Extended80 e{};
    for (int i = 0; i < 8; ++i) e[i] = static_cast<uint8_t>(significand >> (8 * i));
    e[8] = static_cast<uint8_t>(signAndExponent);
    e[9] = static_cast<uint8_t>(signAndExponent >> 8);
    return e;
}

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

double FromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

// Significant digits of a decimal text ("1.25E-7" -> "125").
std::string Digits(std::string_view text) {
    std::string d;
    for (char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') d += c;
    }
    size_t first = d.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    d.erase(0, first);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    return d;
}

TEST(FormFloat, ChosenTextForms) {
    // Extended: fixed notation from 1E-5 to below 1E15, always with a point
    // or an exponent, so that it never reads back as an integer.
    const char* extended[] = {"0.0", "-0.0", "1.5", "100.0", "-2.5", "0.1", "0.00001", "1E-6", "123456789012345.0",
                              "1E15", "1E20", "1.25E-7", "3.1415926535897932385"};
    for (const char* text : extended) EXPECT_EQ(FormatExtended(ParseExtended(text)), text);

    struct Case {
        double value;
        const char* text;
    } doubles[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {100.0, "100"},
        {0.1, "0.1"},
        {36526.75, "36526.75"},
        {5e-324, "5E-324"},
        {1.7976931348623157e308, "1.7976931348623157E308"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(FormatDouble(c.value), c.text);
        EXPECT_EQ(Bits(ParseDouble(c.text)), Bits(c.value)) << c.text;
    }
    // A double widened to extended needs the digits that tell it from its extended neighbours.
    EXPECT_EQ(FormatExtended(DoubleToExtended(0.1)), "0.10000000000000000555");
    EXPECT_EQ(FormatExtended(DoubleToExtended(5e-324)), "4.940656458412465442E-324");

    EXPECT_EQ(FormatSingle(0.1f), "0.1");
    EXPECT_EQ(FormatSingle(16777216.0f), "16777216");
    EXPECT_EQ(FormatSingle(std::numeric_limits<float>::denorm_min()), "1E-45");
}

TEST(FormFloat, ExtendedLimits) {
    struct Case {
        Extended80 value;
        const char* text;
    } cases[] = {
        {Ext(0xFFFFFFFFFFFFFFFFull, 0x7FFE), "1.189731495357231765E4932"},     // largest
        {Ext(0x8000000000000000ull, 0x0001), "3.3621031431120935063E-4932"},   // smallest normal
        {Ext(0x0000000000000001ull, 0x0000), "4E-4951"},                        // smallest denormal
        {Ext(0x7FFFFFFFFFFFFFFFull, 0x0000), "3.362103143112093506E-4932"},    // largest denormal
        {Ext(0x8000000000000000ull, 0x3FFF), "1.0"},
        {Ext(0x8000000000000000ull, 0xBFFF), "-1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatExtended(c.value), c.text);
        EXPECT_EQ(ParseExtended(c.text), c.value);
    }
    EXPECT_EQ(ParseExtended("1E-5000"), Ext(0, 0));
    EXPECT_EQ(ParseExtended("1.9E-4951"), Ext(1, 0));   // just above half the smallest denormal
    EXPECT_EQ(ParseExtended("1.8E-4951"), Ext(0, 0));   // just below it
    // Half a unit above the largest is 1.189731495357231765053...E4932.
    EXPECT_EQ(ParseExtended("1.18973149535723176505E4932"), Ext(0xFFFFFFFFFFFFFFFFull, 0x7FFE));
    EXPECT_THROW(ParseExtended("1.18973149535723176506E4932"), EConvertError);
    EXPECT_THROW(ParseDouble("1.7976931348623159E308"), EConvertError);
    EXPECT_EQ(Bits(ParseDouble("1.7976931348623158E308")), Bits(1.7976931348623157e308));
}

TEST(FormFloat, NonFiniteAndOddEncodingsHaveNoText) {
    const Extended80 odd[] = {
        Ext(0x8000000000000000ull, 0x7FFF),   // infinity
        Ext(0xC000000000000000ull, 0xFFFF),   // quiet NaN
        Ext(0x4000000000000000ull, 0x3FFF),   // unnormal: integer bit clear
        Ext(0x8000000000000000ull, 0x0000),   // pseudo-denormal
    };
    for (const auto& e : odd) EXPECT_THROW(FormatExtended(e), EFormatError);
    EXPECT_THROW(FormatDouble(std::numeric_limits<double>::quiet_NaN()), EFormatError);
    EXPECT_THROW(FormatSingle(-std::numeric_limits<float>::infinity()), EFormatError);
    // They still convert to double as the x87 reads them.
    EXPECT_EQ(ExtendedToDouble(odd[0]), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ExtendedToDouble(odd[1])));
    EXPECT_EQ(ExtendedToDouble(odd[3]), ExtendedToDouble(Ext(0x8000000000000000ull, 0x0001)));
}

TEST(FormFloat, BadDecimalText) {
    const char* bad[] = {"", "-", ".5", "1.", "1e", "1e+", "1x", "--1", "0x10", "1 "};
    for (const char* b : bad) EXPECT_THROW(ParseExtended(b), EConvertError) << b;
    EXPECT_THROW(ParseExtended(std::string(1001, '1')), EConvertError);   // too many significant digits
    EXPECT_NO_THROW(ParseExtended("1" + std::string(2000, '0')));          // trailing zeros are not significant
}

TEST(FormFloat, ExtendedToDoubleRoundsToNearestEven) {
    // 1 + 2^-53 is halfway between 1 and the next double: ties to even (1).
    EXPECT_EQ(ExtendedToDouble(Ext(0x8000000000000400ull, 0x3FFF)), 1.0);
    // 1 + 3 * 2^-53 is halfway between two doubles whose upper one is even.
    EXPECT_EQ(ExtendedToDouble(Ext(0x8000000000000C00ull, 0x3FFF)), 1.0 + 4 * std::ldexp(1.0, -53));
    // Just above halfway rounds up.
    EXPECT_EQ(ExtendedToDouble(Ext(0x8000000000000401ull, 0x3FFF)), 1.0 + std::ldexp(1.0, -52));
    // Too large for a double: infinity; too small: zero, or a denormal.
    EXPECT_EQ(ExtendedToDouble(Ext(0x8000000000000000ull, 0x7000)), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ExtendedToDouble(Ext(0x8000000000000000ull, 0x8001)), -0.0);
    EXPECT_EQ(ExtendedToDouble(Ext(0x8000000000000000ull, 0x3FFF - 1074)), 5e-324);
}

// Random bit patterns of each format: the text reads back to the same bits,
// and has as few digits as the C++ library's shortest form.
TEST(FormFloat, RandomValuesRoundTripWithShortestDigits) {
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        double d = FromBits(rng());
        if (!std::isfinite(d)) continue;
        std::string text = FormatDouble(d);
        ASSERT_EQ(Bits(ParseDouble(text)), Bits(d)) << text;
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
        ASSERT_EQ(Digits(text).size(), Digits(std::string_view(buf, res.ptr - buf)).size()) << text;
        ASSERT_EQ(DoubleToExtended(d), ParseExtended(FormatExtended(DoubleToExtended(d))));
        ASSERT_EQ(Bits(ExtendedToDouble(DoubleToExtended(d))), Bits(d));
    }
    for (int i = 0; i < 20000; ++i) {
        uint32_t b = static_cast<uint32_t>(rng());
        float f;
        std::memcpy(&f, &b, 4);
        if (!std::isfinite(f)) continue;
        std::string text = FormatSingle(f);
        float back = ParseSingle(text);
        ASSERT_EQ(std::memcmp(&back, &f, 4), 0) << text;
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
        ASSERT_EQ(Digits(text).size(), Digits(std::string_view(buf, res.ptr - buf)).size()) << text;
    }
    for (int i = 0; i < 5000; ++i) {   // big exponents make these the slow ones
        uint16_t se = static_cast<uint16_t>(rng());
        if ((se & 0x7FFF) == 0x7FFF) continue;
        uint64_t sig = rng();
        if (se & 0x7FFF) sig |= uint64_t{1} << 63;
        else sig &= ~(uint64_t{1} << 63);
        Extended80 e = Ext(sig, se);
        std::string text = FormatExtended(e);
        ASSERT_EQ(ParseExtended(text), e) << text;
        ASSERT_LE(Digits(text).size(), 21u) << text;
    }
}

// Random decimal texts read exactly as the C++ library reads them.
TEST(FormFloat, DecimalInputIsCorrectlyRounded) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string text = std::to_string(rng() % 100000000000000000ull);
        text.insert(1, ".");
        int exp = static_cast<int>(rng() % 640) - 330;
        text += "E" + std::to_string(exp);
        double expected = 0;
        auto res = std::from_chars(text.data(), text.data() + text.size(), expected);
        if (res.ec != std::errc()) continue;   // out of double range
        ASSERT_EQ(Bits(ParseDouble(text)), Bits(expected)) << text;
    }
    // Near-halfway cases need every digit.
    EXPECT_EQ(Bits(ParseDouble("9007199254740993")), Bits(9007199254740992.0));
    EXPECT_EQ(Bits(ParseDouble("9007199254740993.000000000000000000000000001")), Bits(9007199254740994.0));
    EXPECT_EQ(Bits(ParseDouble("2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125E-324")),
              Bits(0.0));   // exactly half the smallest denormal: ties to even (zero)
}

#if defined(__x86_64__) && defined(__linux__)
// On this host long double is the x87 format: the library's shortest text is
// an oracle for the digit count and for reading.
TEST(FormFloat, ExtendedAgreesWithTheHostLongDouble) {
    static_assert(std::numeric_limits<long double>::digits == 64);
    std::mt19937_64 rng(99);
    for (int i = 0; i < 2000; ++i) {
        uint16_t se = static_cast<uint16_t>(rng());
        if ((se & 0x7FFF) == 0x7FFF) continue;
        uint64_t sig = rng();
        if (se & 0x7FFF) sig |= uint64_t{1} << 63;
        else sig &= ~(uint64_t{1} << 63);
        Extended80 e = Ext(sig, se);
        long double ld = 0;
        std::memcpy(&ld, e.data(), 10);
        char buf[80];
        auto res = std::to_chars(buf, buf + sizeof buf, ld, std::chars_format::scientific);
        std::string theirs(buf, res.ptr);
        std::string ours = FormatExtended(e);
        ASSERT_EQ(Digits(ours).size(), Digits(theirs).size()) << ours << " vs " << theirs;
        long double back = std::strtold(theirs.c_str(), nullptr);
        ASSERT_EQ(ParseExtended(theirs), e) << theirs;
        ASSERT_EQ(std::memcmp(&back, e.data(), 10), 0);
    }
}
#endif

} // namespace
