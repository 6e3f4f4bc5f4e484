// Wide text as the system keeps it: UTF-16 code units, the form Windows and the
// resource formats use. Narrow text is std::string in the ANSI code page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

using WideString = std::u16string;
using WideStringView = std::u16string_view;

// Literal ASCII/UTF-8 text to wide; for program constants and tests.
// Invalid sequences become U+FFFD.
WideString W(std::string_view utf8);
// Appends the UTF-8 character at s[i] to out and moves i past it; false (and
// nothing consumed) when the bytes there are not valid UTF-8: overlong forms,
// surrogates and code points above U+10FFFF are refused.
bool TakeUtf8Char(std::string_view s, size_t& i, WideString& out);
// The whole text, strictly; false when any of it is not valid UTF-8.
bool DecodeUtf8(std::string_view s, WideString& out);
// Wide to UTF-8, for diagnostics and host tools (never for system calls).
std::string ToUtf8(WideStringView text);

// Conversion through the system's ANSI code page. The host build has no ANSI
// code page and uses UTF-8; the Windows build installs the real converters.
using NarrowToWideFn = WideString (*)(std::string_view);
using WideToNarrowFn = std::string (*)(WideStringView);
void SetAnsiConverters(NarrowToWideFn toWide, WideToNarrowFn toNarrow);
WideString AnsiToWide(std::string_view text);
std::string WideToAnsi(WideStringView text);

// Case mapping of the invariant ASCII letters only; locale-aware comparisons
// go through the hooks in StrUtils.h.
WideString UpperCaseAscii(WideStringView text);
WideString LowerCaseAscii(WideStringView text);

WideString IntToStr(int64_t value);
WideString Trim(WideStringView text);
bool StartsWith(WideStringView text, WideStringView prefix);
bool EndsWith(WideStringView text, WideStringView suffix);

} // namespace rtl
