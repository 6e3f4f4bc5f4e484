// Canonical format strings, format matching and shortcut text.
#include <gtest/gtest.h>

#include "rtl/Format.h"
#include "rtl/FormatCheck.h"
#include "rtl/ShortCut.h"
#include "rtl/SysUtils.h"

using namespace rtl;

namespace {

template <typename E, typename F>
void ExpectRaises(F&& f, const char16_t* message) {
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected: " << ToUtf8(message);
    } catch (const E& e) {
        EXPECT_EQ(ToUtf8(e.Message()), ToUtf8(message));
    }
}

TEST(CanonicalizeFormat, ImplicitDirectivesGetTheIndexFormatGivesThem) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"%s of %d", u"%0:s of %1:d"},
        {u"%s", u"%s"},                                   // one directive: unchanged
        {u"no directives, 100%%", u"no directives, 100%%"},
        {u"%1:s %0:s", u"%1:s %0:s"},                     // all explicit: unchanged
        {u"%1:s %s and %-10.2f", u"%1:s %2:s and %3:-10.2f"},   // continues after the previous index
        {u"%2:s %0:s %s", u"%2:s %0:s %1:s"},             // as Format reads it, not the highest + 1
        {u"%% %s %d%%", u"%% %0:s %1:d%%"},               // "%%" is no directive
        {u"%*d %s", u"%*d %s"},                           // a "*" takes an argument of its own
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(CanonicalizeFormat(c.in)), ToUtf8(c.out)) << ToUtf8(c.in);
}

TEST(CanonicalizeFormat, TheCanonicalTextFormatsLikeTheOriginal) {
    struct {
        const char16_t* text;
        std::vector<FormatArg> args;
    } cases[] = {
        {u"%s of %d", {u"a", 7}},
        {u"%1:s %s %d", {u"a", u"b", u"c", 7}},
        {u"%0:s %s-%s", {u"a", u"b", u"c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(Format(CanonicalizeFormat(c.text), c.args.data(), c.args.size())),
                  ToUtf8(Format(c.text, c.args.data(), c.args.size())))
            << ToUtf8(c.text);
}

TEST(CanonicalizeFormat, AnInvalidDirectiveIsNamed) {
    ExpectRaises<EQorGeneralError>([] { CanonicalizeFormat(u"%s and %q"); }, u"Invalid Format Specifier: %q");
    ExpectRaises<EQorGeneralError>([] { CanonicalizeFormat(u"50%"); }, u"Invalid Format Specifier: %");
    ExpectRaises<EQorGeneralError>([] { CanonicalizeFormat(u"%-5.2"); }, u"Invalid Format Specifier: %-5.2");
}

TEST(CheckFormatMatch, SameArgumentsPassAndDifferencesAreRefused) {
    CheckFormatMatch(u"%s of %d", u"%1:d von %0:s");       // reordered by index
    CheckFormatMatch(u"%x items", u"%d Dinge");               // both integers
    CheckFormatMatch(u"%.2f", u"%g");
    CheckFormatMatch(u"100%%", u"plain");
    ExpectRaises<EQorGeneralError>([] { CheckFormatMatch(u"%s of %d", u"%s"); }, u"Number of format specifiers do not match.");
    ExpectRaises<EQorGeneralError>([] { CheckFormatMatch(u"%s of %d", u"%d of %s"); },
                                   u"Argument types for index 0 do not match. (%s <> %d)");
    ExpectRaises<EQorGeneralError>([] { CheckFormatMatch(u"%p %-8s", u"%p %8.2f"); },
                                   u"Argument types for index 1 do not match. (%-8s <> %8.2f)");
    ExpectRaises<EQorGeneralError>([] { CheckFormatMatch(u"%s", u"%z"); }, u"Invalid Format Specifier: %z");
}

// A translation that the check accepts must format without an error for any
// arguments of the original's kinds. Kinds, one letter per argument: i an
// integer (tried with values that are no width as well), w an integer the
// original takes as a width, f floating point, s text, p a pointer.
TEST(CheckFormatMatch, WhatPassesFormatsWithArgumentsOfTheOriginalsKinds) {
    struct {
        const char16_t* original;
        const char* kinds;
        const char16_t* translation;
        bool accepted;
    } cases[] = {
        {u"%s", "s", u"%s %0:d", false},              // a second use of an index as another kind
        {u"%s %d", "si", u"%1:d %0:s %1:s", false},
        {u"%s", "s", u"%-1000000s", false},           // a width Format refuses
        {u"%s", "s", u"%.1000000s", false},
        {u"%d", "i", u"%1000000d", false},
        {u"%s", "s", u"%1000000:s", false},
        {u"%d %d", "ii", u"%*d", false},              // a width from an argument that is no width
        {u"%d %s", "is", u"%.*s", false},
        {u"%s", "s", u"%0:s %s", false},              // an implicit index after an explicit one
        {u"%s", "s", u"%1:s", false},
        {u"%d", "i", u"%f", false},
        {u"%p", "p", u"%d", false},
        {u"%s", "s", u"50%", false},
        {u"%s", "s", u"%s%", false},
        {u"%s", "s", u"%:s", false},
        {u"%s", "s", u"%-5:s", false},
        {u"%s", "s", u"%32768:s", false},
        {u"%s", "s", u"%0:s %0:s", true},             // the same argument twice
        {u"%s %d", "si", u"%1:d %0:s", true},
        {u"%d", "i", u"%x", true},
        {u"%d", "i", u"%.999999u", true},
        {u"%s", "s", u"%-999999s", true},
        {u"%f", "f", u"%m", true},
        {u"%p", "p", u"%p", true},
        {u"%s", "s", u"%S", true},
        {u"%s", "s", u"%-s %0:5.s", true},
        {u"%*d", "wi", u"%*d", true},                 // a width where the program gives one
        {u"%*d", "wi", u"%1:d (%0:d)", true},
        {u"%.*f %s", "wfs", u"%2:s %0:.*f", true},
        {u"100%%", "", u"100 %%", true},
    };
    static int pointee;
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.translation));
        bool accepted = true;
        try {
            CheckFormatMatch(c.original, c.translation);
        } catch (const EQorGeneralError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted);
        if (!accepted) continue;
        for (int value : {2000000000, -2000000000, 0}) {
            std::vector<FormatArg> args;
            for (const char* k = c.kinds; *k; ++k) {
                switch (*k) {
                case 'i': args.emplace_back(value); break;
                case 'w': args.emplace_back(12); break;
                case 'f': args.emplace_back(1.5); break;
                case 's': args.emplace_back(u"text"); break;
                default: args.emplace_back(static_cast<const void*>(&pointee));
                }
            }
            ASSERT_NO_THROW(Format(c.original, args.data(), args.size())) << "the case's kinds are wrong";
            EXPECT_NO_THROW(Format(c.translation, args.data(), args.size())) << value;
        }
    }
}

TEST(ShortCut, EveryValueRoundTripsThroughItsText) {
    for (int v = 0; v <= 0xFFFF; ++v) {
        WideString text = ShortCutToText(static_cast<TShortCut>(v));
        ASSERT_EQ(TextToShortCut(text), v) << ToUtf8(text);
    }
}

TEST(ShortCut, TextsOfCommonShortcuts) {
    struct {
        TShortCut value;
        const char16_t* text;
    } cases[] = {
        {0, u""},
        {scCtrl | 'S', u"Ctrl+S"},
        {scShift | scCtrl | 0x2E, u"Shift+Ctrl+Del"},
        {scAlt | 0x73, u"Alt+F4"},
        {0x0D, u"Enter"},
        {0x61, u"Num 1"},
        {scCtrl | 0xBB, u"Ctrl+$BB"},        // a key without a name
        {0x1041, u"#4161"},                  // bits no shortcut uses
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(ShortCutToText(c.value)), ToUtf8(c.text));
        EXPECT_EQ(TextToShortCut(c.text), c.value) << ToUtf8(c.text);
    }
    EXPECT_EQ(TextToShortCut(u" ctrl + shift+s "), scCtrl | scShift | 'S');
}

TEST(ShortCut, UnknownTextIsRefusedNotTakenAsNone) {
    for (const char16_t* text : {u"Strg+S", u"Ctrl+", u"Ctrl+Ctrl+S", u"$1", u"#70000", u"F25", u"Ctrl+ß"})
        EXPECT_THROW(TextToShortCut(text), EConvertError) << ToUtf8(text);
}

} // namespace
