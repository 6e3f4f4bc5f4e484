// Unit QorStackUtils: the stack of every raised exception, recorded where it
// is raised, and its frames as report lines.
//
// C++ exceptions are recorded at the throw: every link of the program wraps
// the run time's __cxa_throw (ld --wrap), so the wrapper walks the stack
// before the exception starts unwinding. Faults (access violation, division
// by zero, ...) are recorded from the faulting thread's context by a vectored
// exception handler while tracking runs; see win/StackTrace.h for how they
// reach the application's exception handling.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/WideString.h"
#include "win/StackTrace.h"

namespace QorStackUtils {

using rtl::WideString;

// The stack recorded for an exception object: null when none was recorded
// for it. With no object, the stack of the last raised exception.
const win::TRecordedStack* ExceptionStack(const rtl::Exception* e);

// The frames as report lines. With ModuleName each line names the module,
// with AddressOffset the distance of the address from its function's start,
// with ProcLineOffset the distance of its line from the function's first
// line. Every line also names the function, source file and line when the
// program carries its symbol table; without it a frame is module + offset.
std::vector<WideString> StackLines(const win::TRecordedStack& stack, bool moduleName, bool addressOffset,
                                   bool procLineOffset);
WideString FrameText(const void* address, bool moduleName, bool addressOffset, bool procLineOffset);

// The stack's time stamp as the user writes date and time.
WideString StackTimeText(const win::TRecordedStack& stack);

// The name of a thread as reports print it.
WideString ThreadName(uint32_t threadId);

// Shows the message of a fault that ends the process (a message box);
// replaceable for tests.
using TFatalMessageProc = void (*)(const WideString& message);
void SetFatalMessageProc(TFatalMessageProc proc);

void Initialize();   // starts exception tracking and the fault handler
void Finalize();     // stops it

} // namespace QorStackUtils
