// Stack capture and symbols: the stacks recorded for raised exceptions, the
// module and function of a code address, and the fault handler that turns a
// processor fault in the program's own code into an exception.
//
// Symbols come from the image's ".qorsym" section, which the build derives
// from the debug information (tools/symtab): address ranges of functions with
// their mangled names, and per function a compact line table. An image
// without the section still gives module + offset.
#pragma once
#include <type_traits>
#include <cstdint>
#include <string>

#include "WinApi.h"
#include "rtl/SysUtils.h"

namespace win {

inline constexpr int kMaxStackFrames = 48;

struct TRecordedStack {
    const void* Object = nullptr;   // the exception object it was recorded for
    SYSTEMTIME Stamp{};             // local time of the raise
    uint32_t ThreadId = 0;
    int Count = 0;                  // frames, innermost (the raise) first
    const void* Frames[kMaxStackFrames]{};
    // A stack recorded from a fault keeps the fault's registers.
    bool HasContext = false;
    CONTEXT Context{};
};

// Records the calling thread's stack for Object, leaving out Skip frames of
// the caller's own. Allocates nothing: it runs inside the throw.
void RecordStack(const void* object, int skip);
// Records the stack of a thread stopped in Context (a fault).
void RecordStackFromContext(const void* object, const CONTEXT& context);
// The newest stack recorded for Object; with no object the newest of all.
// Null when none is kept.
const TRecordedStack* FindRecordedStack(const void* object);
void ClearRecordedStacks();

// Whether raises are recorded (exception tracking).
void SetStackTracking(bool on);
bool StackTracking();

// The module holding Address, or null.
HMODULE ModuleOfAddress(const void* address);
// Whether Address lies in a code section of a loaded module.
bool IsModuleCode(const void* address);
// Follows a chain of frame records (the saved frame pointer, then the return
// address) from Frame while each lies in [Low, High), above the one before,
// and returns to a loaded module's code; stores each return address less one
// in Frames, at most Max of them, and gives their number.
int WalkFrameChain(uintptr_t frame, uintptr_t low, uintptr_t high, const void** frames, int max);

struct TSymbol {
    std::string Function;       // demangled
    std::string File;           // source path as compiled, empty when unknown
    uint32_t Line = 0;          // 0 when unknown
    uint32_t FunctionLine = 0;  // the function's first line, 0 when unknown
    std::string FunctionFile;   // the file of that first line
    uintptr_t FunctionStart = 0;
};
// Looks Address up in the symbol table of its module; false when the module
// carries none or the address lies outside its functions.
bool FindSymbol(const void* address, TSymbol& symbol);
// The size in bytes of the module's symbol table section, 0 when it has none.
uint32_t SymbolTableSize(HMODULE module);

// --- Processor faults ----------------------------------------------------------------
//
// A fault that no handler of the faulting thread takes (the system's own
// guarded code handles its faults first) reaches the process's unhandled-
// exception filter, which records its stack from the fault's context, hands
// it as one of the exceptions below to the fatal-fault procedure (the error
// log and a message) and lets the process end, without a debugger.
//
// Raising it as a C++ exception at the faulting instruction instead, so that
// the dialog could show it, is not safe here: a frame whose code has no
// unwinding entry for a non-call instruction ends the program in
// std::terminate, and on Wine's 64-bit dispatcher even a raise from a context
// resumed by the filter does not find the caller's handler. On the 32-bit
// build the DWARF unwinder starts only at call sites for the same reason.
class EExternalException : public rtl::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EExternalException"; }
    // The system's code of the fault (EXCEPTION_ACCESS_VIOLATION, ...).
    uint32_t ExceptionCode = 0;
};
RTL_DECLARE_EXCEPTION(EAccessViolation, EExternalException);
RTL_DECLARE_EXCEPTION(EDivByZero, EExternalException);
RTL_DECLARE_EXCEPTION(EIntegerOverflow, EExternalException);
RTL_DECLARE_EXCEPTION(EPrivilege, EExternalException);
RTL_DECLARE_EXCEPTION(EStackOverflow, EExternalException);

// Called with the fault as an exception (its stack recorded) before the
// process ends; must not raise.
using TFatalFaultProc = void (*)(const rtl::Exception& fault) noexcept;
void InstallFaultHandler(TFatalFaultProc fatal);
void RemoveFaultHandler();

// Calls Call(Context). A fault inside it that nothing below handles comes back
// as the exception above that it maps to, raised here with the stack recorded
// at the fault; nothing of the frames between runs after the fault, and the
// caller gets back its non-volatile registers, a clear direction flag, its
// MXCSR and its x87 control word as they were before the call. Meant for
// calls into foreign code (a library's entry point), whose frames are simply
// left, as with a fault that is raised as an exception: our own code keeps the
// fatal path, since it may hold what its cleanups must release. Works whatever
// handlers the frames above have (the system's window-procedure wrappers
// swallow faults before the unhandled-exception filter sees them).
void CallGuarded(void (*call)(void* context), void* context);
template <typename F>
void CallGuarded(F&& f) {
    using Callable = std::remove_reference_t<F>;
    CallGuarded([](void* c) { (*static_cast<Callable*>(c))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

} // namespace win
