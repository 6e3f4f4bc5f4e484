// Dates and times as the user's locale writes them, through the wide calls on
// the NT family and the narrow ones on Windows 9x.
#include "DateTime.h"

#include <vector>

namespace win {

namespace {

// GetDateFormat with DATE_SHORTDATE, or GetTimeFormat with no flags.
WideString FormatPart(const SYSTEMTIME& time, bool date) {
    if (IsWin9x()) {
        int n = date ? GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, nullptr, 0)
                     : GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, nullptr, 0);
        if (n <= 0) return {};
        std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
        n = date ? GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer.data(), n)
                 : GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer.data(), n);
        return n > 0 ? rtl::AnsiToWide(std::string_view(buffer.data(), static_cast<size_t>(n - 1))) : WideString();
    }
    int n = date ? GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, nullptr, 0)
                 : GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, nullptr, 0);
    if (n <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, L'\0');
    n = date ? GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer.data(), n)
             : GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer.data(), n);
    return n > 0 ? FromW(buffer.data(), static_cast<size_t>(n - 1)) : WideString();
}

} // namespace

WideString DateTimeToStr(const SYSTEMTIME& time) { return FormatPart(time, true) + u' ' + FormatPart(time, false); }

WideString NowToStr() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return DateTimeToStr(now);
}

} // namespace win
