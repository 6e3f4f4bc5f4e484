// The exception hierarchy of the run time and the framework's error classes.
//
// Every error carries a wide message (what the user sees), the class name as
// an error report prints it, and the code address it was raised at.
#pragma once
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include "Format.h"
#include "WideString.h"

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(WideString message);
    Exception(WideStringView format, std::initializer_list<FormatArg> args);
    ~Exception() override = default;

    const WideString& Message() const noexcept { return message_; }
    void SetMessage(WideString message);
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const void* ExceptAddr() const noexcept { return address_; }
    void SetExceptAddr(const void* address) noexcept { address_ = address; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    WideString message_;
    std::string utf8_;
    const void* address_ = nullptr;
};

#define RTL_DECLARE_EXCEPTION(Name, Base)                                                        \
    class Name : public Base {                                                                 \
    public:                                                                                    \
        using Base::Base;                                                                      \
        const char* ClassName() const noexcept override { return #Name; }                      \
    }

RTL_DECLARE_EXCEPTION(EAbort, Exception);
RTL_DECLARE_EXCEPTION(EConvertError, Exception);
RTL_DECLARE_EXCEPTION(EAssertionFailed, Exception);
RTL_DECLARE_EXCEPTION(EStreamError, Exception);
RTL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
RTL_DECLARE_EXCEPTION(EFOpenError, EStreamError);
RTL_DECLARE_EXCEPTION(EReadError, EStreamError);
RTL_DECLARE_EXCEPTION(EWriteError, EStreamError);
RTL_DECLARE_EXCEPTION(EResNotFound, Exception);
RTL_DECLARE_EXCEPTION(ERangeError, Exception);
RTL_DECLARE_EXCEPTION(EIntOverflow, Exception);
RTL_DECLARE_EXCEPTION(EListError, Exception);
RTL_DECLARE_EXCEPTION(EStringListError, Exception);
RTL_DECLARE_EXCEPTION(ERegistryException, Exception);
RTL_DECLARE_EXCEPTION(EDatabaseError, Exception);
RTL_DECLARE_EXCEPTION(EVariantError, Exception);
RTL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
RTL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
RTL_DECLARE_EXCEPTION(EFormatError, Exception);   // malformed binary input (PE, forms, resources)
RTL_DECLARE_EXCEPTION(EQorGeneralError, Exception);
RTL_DECLARE_EXCEPTION(EQorInternalError, Exception);

// The operating system's error: "System Error.  Code: %d." CR LF and the
// system's text for the code.
class EOSError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EOSError"; }
    uint32_t ErrorCode = 0;
};

// An OLE/COM failure code; the message is the system's text for it, or
// "OLE error %.8x" when the system has none.
class EOleSysError : public Exception {
public:
    EOleSysError(WideString message, int32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const noexcept override { return "EOleSysError"; }
    int32_t ErrorCode = 0;
};

// The system's message text for an error code; installed by the Windows
// start-up. The host build answers empty text.
using SysErrorMessageFn = WideString (*)(uint32_t code);
void SetSysErrorMessageProvider(SysErrorMessageFn fn);
WideString SysErrorMessage(uint32_t code);

// Builds the EOSError for a code the way the run time reports it.
EOSError MakeOSError(uint32_t code);

// An internal precondition: raises EAssertionFailed naming the unit and line,
// "<message> (<unit>, line <n>)".
[[noreturn]] void AssertionFailed(WideStringView message, const char* unit, int line);
#define QOR_ASSERT(cond, message, unit)                                                         \
    do {                                                                                       \
        if (!(cond)) ::rtl::AssertionFailed((message), (unit), __LINE__);                      \
    } while (0)

} // namespace rtl
