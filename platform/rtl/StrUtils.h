// Locale-aware comparisons of wide text. The Windows start-up installs the
// user locale's comparisons; the host build compares code units, folding the
// Latin letters for the case-insensitive form.
#pragma once
#include "WideString.h"

namespace rtl {

using WideCompareFn = int (*)(WideStringView a, WideStringView b);
void SetWideComparers(WideCompareFn caseSensitive, WideCompareFn caseInsensitive);

// Negative, zero or positive.
int WideCompareStr(WideStringView a, WideStringView b);
int WideCompareText(WideStringView a, WideStringView b);
inline bool WideSameText(WideStringView a, WideStringView b) { return WideCompareText(a, b) == 0; }

// Ordinal comparisons independent of locale.
int CompareOrdinal(WideStringView a, WideStringView b);
int CompareOrdinalIgnoreCase(WideStringView a, WideStringView b);

} // namespace rtl
