// Exceptions of the run time.
#include "SysUtils.h"

namespace rtl {

Exception::Exception(WideString message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {
    address_ = __builtin_return_address(0);
}

Exception::Exception(WideStringView format, std::initializer_list<FormatArg> args)
    : Exception(Format(format, args)) {
    address_ = __builtin_return_address(0);
}

void Exception::SetMessage(WideString message) {
    message_ = std::move(message);
    utf8_ = ToUtf8(message_);
}

namespace {
WideString NoSystemText(uint32_t) { return {}; }
SysErrorMessageFn g_sysErrorMessage = &NoSystemText;
} // namespace

void SetSysErrorMessageProvider(SysErrorMessageFn fn) { g_sysErrorMessage = fn ? fn : &NoSystemText; }
WideString SysErrorMessage(uint32_t code) { return g_sysErrorMessage(code); }

EOSError MakeOSError(uint32_t code) {
    EOSError e(Format(u"System Error.  Code: %d.\r\n%s", {static_cast<int64_t>(code), SysErrorMessage(code)}));
    e.ErrorCode = code;
    e.SetExceptAddr(__builtin_return_address(0));
    return e;
}

void AssertionFailed(WideStringView message, const char* unit, int line) {
    WideString text(message.empty() ? WideStringView(u"Assertion failure") : message);
    EAssertionFailed e(Format(u"%s (%s, line %d)", {text, W(unit), line}));
    e.SetExceptAddr(__builtin_return_address(0));
    throw e;
}

} // namespace rtl
