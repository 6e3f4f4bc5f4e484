// Locale-aware comparisons of wide text. The Windows start-up installs the
// user locale's comparisons; the host build compares code units, folding the
// Latin letters for the case-insensitive form.
#pragma once
#include <string_view>

#include "WideString.h"

namespace rtl {

using WideCompareFn = int (*)(WideStringView a, WideStringView b);
void SetWideComparers(WideCompareFn caseSensitive, WideCompareFn caseInsensitive);

// Negative, zero or positive.
int WideCompareStr(WideStringView a, WideStringView b);
int WideCompareText(WideStringView a, WideStringView b);
inline bool WideSameText(WideStringView a, WideStringView b) { return WideCompareText(a, b) == 0; }

// Narrow identifiers equal when ASCII letters are compared without case.
bool SameTextAscii(std::string_view a, std::string_view b);

// Ordinal comparisons independent of locale.
int CompareOrdinal(WideStringView a, WideStringView b);
int CompareOrdinalIgnoreCase(WideStringView a, WideStringView b);

} // namespace rtl
