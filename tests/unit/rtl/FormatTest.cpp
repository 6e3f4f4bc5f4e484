// Format directives and the exception texts built on them.
#include <gtest/gtest.h>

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
