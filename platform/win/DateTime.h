// Dates and times as the user's locale writes them.
#pragma once
#include "WinApi.h"

namespace win {

// The standard date-and-time text: the user's short date format, a space and
// the long time format ("31.12.2004 23:59:58" under German settings).
WideString DateTimeToStr(const SYSTEMTIME& time);
// The same for the current local time.
WideString NowToStr();

} // namespace win
