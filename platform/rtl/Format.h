// The run time's Format: Pascal-style directives over a typed argument list.
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//   type: d u x e f g n m p s, and "%%" for a percent sign.
// Width and precision may be "*" (taken from the next argument). %x and %p
// give upper-case digits; %p gives two digits per byte of a pointer. A
// directive whose argument has the wrong kind, or a missing argument, raises
// EConvertError with "Format '%s' invalid or incompatible with argument".
//
// A width or precision of 1,000,000 or more, written out or given by "*", is
// refused with that same error: no message of the system needs one, and a
// format string that asks for it (a translated one, say) is a mistake that
// should not pad a text to megabytes.
//
// %u and %x show a negative integer in the width it was passed with: an
// int32_t -1 as "FFFFFFFF", an int64_t -1 as "FFFFFFFFFFFFFFFF".
//
// Floating-point directives (e f g n m) round the exact decimal value of the
// double, halves away from zero: %.0f of 2.5 is "3", %m of 0.125 "$0.13".
// Not-a-number and the infinities are "NAN", "INF" and "-INF" under every one
// of them. Zero has no sign: -0.0 prints as 0.0 does, and so does a negative
// value that rounds to zero ("%.1f" of -0.04 is "0.0").
#pragma once
#include <cstdint>
#include <initializer_list>
#include <variant>
#include "WideString.h"

namespace rtl {

struct FormatArg {
    enum class Kind { Int, UInt, Float, Text, Pointer };
    Kind kind;
    bool wide = false;   // a 64-bit integer: %u and %x show all its bits
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    WideString s;
    const void* p = nullptr;

    FormatArg(int v) : kind(Kind::Int), i(v) {}
    FormatArg(long v) : kind(Kind::Int), wide(sizeof v == 8), i(v) {}
    FormatArg(long long v) : kind(Kind::Int), wide(true), i(v) {}
    FormatArg(unsigned v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned long v) : kind(Kind::UInt), wide(sizeof v == 8), u(v) {}
    FormatArg(unsigned long long v) : kind(Kind::UInt), wide(true), u(v) {}
    FormatArg(unsigned short v) : kind(Kind::UInt), u(v) {}
    FormatArg(short v) : kind(Kind::Int), i(v) {}
    FormatArg(double v) : kind(Kind::Float), f(v) {}
    FormatArg(WideString v) : kind(Kind::Text), s(std::move(v)) {}
    FormatArg(WideStringView v) : kind(Kind::Text), s(v) {}
    FormatArg(const char16_t* v) : kind(Kind::Text), s(v ? v : u"") {}
    FormatArg(const void* v) : kind(Kind::Pointer), p(v) {}
};

struct FormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    WideString CurrencyString = u"$";
    int CurrencyFormat = 0;     // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0;      // 0 "($1)", 1 "-$1", others as 1
    int CurrencyDecimals = 2;
};

// The process-wide settings; the Windows start-up fills them from the user locale.
FormatSettings& DefaultFormatSettings();

WideString Format(WideStringView format, std::initializer_list<FormatArg> args);
WideString Format(WideStringView format, const FormatArg* args, size_t count);

} // namespace rtl
