// The run time's Format: Pascal-style directives over a typed argument list.
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//   type: d u x e f g n m p s, and "%%" for a percent sign.
// Width and precision may be "*" (taken from the next argument). %x and %p
// give upper-case digits; %p gives two digits per byte of a pointer. A
// directive whose argument has the wrong kind, or a missing argument, raises
// EConvertError with "Format '%s' invalid or incompatible with argument".
#pragma once
#include <cstdint>
#include <initializer_list>
#include <variant>
#include "WideString.h"

namespace rtl {

struct FormatArg {
    enum class Kind { Int, UInt, Float, Text, Pointer };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    WideString s;
    const void* p = nullptr;

    FormatArg(int v) : kind(Kind::Int), i(v) {}
    FormatArg(long v) : kind(Kind::Int), i(v) {}
    FormatArg(long long v) : kind(Kind::Int), i(v) {}
    FormatArg(unsigned v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned long v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned long long v) : kind(Kind::UInt), u(v) {}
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
