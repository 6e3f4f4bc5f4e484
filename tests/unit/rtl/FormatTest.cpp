// Format directives and the exception texts built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtl/SysUtils.h"

using namespace rtl;

namespace {

struct FormatCase {
    const char16_t* format;
    std::vector<FormatArg> args;
    const char16_t* expected;
};

TEST(Format, DirectivesGiveTheRunTimeText) {
    int dummy = 0;
    const FormatCase cases[] = {
        {u"%d.%d.%d.%d", {1, 1, 6, 89}, u"1.1.6.89"},             // version text
        {u"%d", {-42}, u"-42"},
        {u"%.5d", {42}, u"00042"},                                // precision pads digits
        {u"%5d|%-5d|", {7, 7}, u"    7|7    |"},                  // width, left alignment
        {u"%*d", {4, 3}, u"   3"},                                // width from argument
        {u"%u", {-1}, u"4294967295"},                             // 32-bit unsigned view
        {u"%x", {255}, u"FF"},                                    // upper-case hex
        {u"%.8x", {static_cast<int>(0x80004005u)}, u"80004005"},  // HRESULT text
        {u"%s\\%.4x%.4x\\%s", {u"\\StringFileInfo", 0x409, 0x4E4, u"CompanyName"}, u"\\StringFileInfo\\040904E4\\CompanyName"},
        {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},                // explicit index moves on
        {u"%.3s", {u"abcdef"}, u"abc"},
        {u"%f", {1.5}, u"1.50"},
        {u"%.1f", {-0.04}, u"0.0"},                               // no negative zero
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%e", {12345.678}, u"1.23456780000000E+004"},
        {u"%.3e", {-0.00012}, u"-1.20E-004"},
        {u"%g", {0.5}, u"0.5"},
        {u"%g", {1e20}, u"1E+20"},
        {u"%m", {-3.5}, u"($3.50)"},
        {u"100%%", {}, u"100%"},
    };
    (void)dummy;
    for (const auto& c : cases) {
        EXPECT_EQ(Format(c.format, c.args.data(), c.args.size()), WideString(c.expected)) << ToUtf8(c.format);
    }
}

void ExpectCases(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(Format(c.format, c.args.data(), c.args.size())), ToUtf8(c.expected)) << ToUtf8(c.format);
    }
}

TEST(Format, NanAndInfinitiesHaveOneTextUnderEveryFloatDirective) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ExpectCases({
        {u"%e", {nan}, u"NAN"},
        {u"%e", {inf}, u"INF"},
        {u"%e", {-inf}, u"-INF"},
        {u"%.3e", {-nan}, u"NAN"},
        {u"%f", {-nan}, u"NAN"},
        {u"%.0f", {inf}, u"INF"},
        {u"%n", {-inf}, u"-INF"},
        {u"%m", {inf}, u"INF"},
        {u"%m", {-nan}, u"NAN"},
        {u"%g", {-inf}, u"-INF"},
        {u"[%6f|%-5e]", {inf, nan}, u"[   INF|NAN  ]"},   // width still pads
    });
}

TEST(Format, ExactHalvesRoundAwayFromZero) {
    ExpectCases({
        {u"%.0f", {2.5}, u"3"},
        {u"%.0f", {-2.5}, u"-3"},
        {u"%.0f", {0.5}, u"1"},
        {u"%.0f", {9.5}, u"10"},                            // the carry adds a digit
        {u"%m", {0.125}, u"$0.13"},
        {u"%m", {-0.125}, u"($0.13)"},
        {u"%n", {1234.5}, u"1,234.50"},
        {u"%.0n", {1234.5}, u"1,235"},
        {u"%.2e", {0.125}, u"1.3E-001"},
        {u"%.2e", {125.0}, u"1.3E+002"},                    // a half in the integer digits
        {u"%.2e", {99.5}, u"1.0E+002"},
        {u"%.2g", {0.125}, u"0.13"},
        {u"%.4g", {1234.5}, u"1235"},
        {u"%f", {123456789.125}, u"123456789.13"},
        // Not exactly halves: the double lies below the decimal text, so it rounds down.
        {u"%.2f", {1.005}, u"1.00"},
        {u"%.2f", {2.675}, u"2.67"},
        {u"%.1f", {0.35}, u"0.3"},
        // Every digit is the double's own, not the C library's.
        {u"%.0f", {1e23}, u"99999999999999991611392"},
        {u"%.18f", {0.1}, u"0.100000000000000006"},
        {u"%e", {5e-324}, u"4.94065645841247E-324"},
    });
}

TEST(Format, IntegersKeepTheWidthTheyWerePassedWith) {
    ExpectCases({
        {u"%x", {int64_t(-1)}, u"FFFFFFFFFFFFFFFF"},
        {u"%u", {int64_t(-1)}, u"18446744073709551615"},
        {u"%x", {int64_t(-4294967297)}, u"FFFFFFFEFFFFFFFF"},
        {u"%x", {int32_t(-1)}, u"FFFFFFFF"},
        {u"%u", {int32_t(-1)}, u"4294967295"},
        {u"%d", {int64_t(-1)}, u"-1"},
        {u"%d", {std::numeric_limits<int64_t>::min()}, u"-9223372036854775808"},
        {u"%u", {std::numeric_limits<uint64_t>::max()}, u"18446744073709551615"},
        {u"%.4x", {short(-1)}, u"FFFFFFFF"},                // shorter types widen to 32 bits
    });
}

TEST(Format, ZeroHasNoSign) {
    ExpectCases({
        {u"%e", {-0.0}, u"0.00000000000000E+000"},
        {u"%g", {-0.0}, u"0"},
        {u"%f", {-0.0}, u"0.00"},
        {u"%n", {-0.0}, u"0.00"},
        {u"%m", {-0.0}, u"$0.00"},
        {u"%.0f", {-0.4}, u"0"},
        {u"%e", {0.0}, u"0.00000000000000E+000"},
    });
}

TEST(Format, WidthOrPrecisionOfAMillionIsRefused) {
    EXPECT_EQ(Format(u"%999999d", {7}).size(), 999999u);
    EXPECT_EQ(Format(u"%.999999d", {7}).size(), 999999u);
    const std::pair<const char16_t*, std::vector<FormatArg>> refused[] = {
        {u"%1000000d", {7}},
        {u"%.1000000s", {u"x"}},
        {u"%-99999999999999999999d", {7}},   // would overflow the reader
        {u"%*d", {1000000, 7}},
        {u"%.*f", {4294967295u, 1.0}},
    };
    for (const auto& [format, args] : refused) {
        EXPECT_THROW(Format(format, args.data(), args.size()), EConvertError) << ToUtf8(format);
    }
}

TEST(Format, PointerHasTwoDigitsPerByte) {
    WideString text = Format(u"%p", {reinterpret_cast<const void*>(static_cast<uintptr_t>(0xABC))});
    EXPECT_EQ(text.size(), sizeof(void*) * 2);
    EXPECT_TRUE(EndsWith(text, u"0ABC"));
}

TEST(Format, WrongOrMissingArgumentRaisesConvertError) {
    const std::pair<const char16_t*, std::vector<FormatArg>> bad[] = {
        {u"%d", {u"text"}}, {u"%s", {3}}, {u"%f", {3}}, {u"%d %d", {1}}, {u"%", {}}, {u"%q", {1}},
    };
    for (const auto& [format, args] : bad) {
        try {
            Format(format, args.data(), args.size());
            ADD_FAILURE() << "no error for " << ToUtf8(format);
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), WideString(u"Format '") + format + u"' invalid or incompatible with argument");
        }
    }
}

TEST(Exceptions, OSErrorCarriesCodeAndSystemText) {
    SetSysErrorMessageProvider([](uint32_t code) { return code == 5 ? WideString(u"Access denied.") : WideString(); });
    EOSError e = MakeOSError(5);
    EXPECT_EQ(e.Message(), u"System Error.  Code: 5.\r\nAccess denied.");
    EXPECT_EQ(e.ErrorCode, 5u);
    EXPECT_STREQ(e.ClassName(), "EOSError");
    SetSysErrorMessageProvider(nullptr);
}

TEST(Exceptions, AssertionNamesUnitAndLine) {
    try {
        AssertionFailed(u"QuickFind requires Sort fields.", "lib\\QorLX\\QorLXDataSet", 120);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), u"QuickFind requires Sort fields. (lib\\QorLX\\QorLXDataSet, line 120)");
        EXPECT_STREQ(e.ClassName(), "EAssertionFailed");
    }
}

TEST(Exceptions, ClassNamesFollowTheHierarchy) {
    EFCreateError e(u"Cannot create file x");
    const Exception& base = e;
    EXPECT_STREQ(base.ClassName(), "EFCreateError");
    EXPECT_NE(dynamic_cast<const EStreamError*>(&base), nullptr);
    EXPECT_NE(base.ExceptAddr(), nullptr);
}

} // namespace
