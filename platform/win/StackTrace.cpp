// Recorded stacks, symbol lookup in the image's ".qorsym" section, and the
// wrapper of the run time's __cxa_throw that records every C++ raise.
//
// Section ".qorsym" (little-endian, written by tools/symtab):
//   header    "QSYM", u32 version (2), u32 function count, u32 file count,
//             u32 offset of the file table, u32 offset of the line data,
//             u32 offset of the string pool
//   functions 24 bytes each, ascending rva: u32 rva, u32 size, u32 name
//             (string pool offset, mangled), u32 line data offset, u32 first
//             line, u16 file index, u16 row count
//   files     u32 string pool offset each
//   lines     per function, rows of ULEB128 address delta and ULEB128 of
//             (zig-zag line delta << 1 | file changes), then the ULEB128 new
//             file index when it changes; starting from the function's rva,
//             first line and file
//   strings   NUL-terminated UTF-8
// Every offset and count is checked against the section before it is used.
#include "StackTrace.h"

#include <cxxabi.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"

namespace win {

namespace {

constexpr int kKeptStacks = 16;

struct TStackStore {
    rtl::TCriticalSection lock;
    TRecordedStack stacks[kKeptStacks];
    int next = 0;
    int count = 0;
};

TStackStore& Store() {
    static TStackStore store;
    return store;
}

std::atomic<bool> g_tracking{false};

#if defined(__i386__)
// The 32-bit build unwinds by the DWARF call frame information that every
// function carries, not by frame pointers.
struct TUnwindState {
    TRecordedStack* stack;
    int skip;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg) {
    auto* state = static_cast<TUnwindState*>(arg);
    uintptr_t ip = _Unwind_GetIP(context);
    if (!ip) return _URC_END_OF_STACK;
    if (state->skip > 0) {
        --state->skip;
        return _URC_NO_REASON;
    }
    if (state->stack->Count >= kMaxStackFrames) return _URC_END_OF_STACK;
    state->stack->Frames[state->stack->Count++] = reinterpret_cast<const void*>(ip - 1);
    return _URC_NO_REASON;
}
#endif

TRecordedStack& NewEntry(const void* object) {
    TStackStore& store = Store();
    TRecordedStack& entry = store.stacks[store.next];
    store.next = (store.next + 1) % kKeptStacks;
    if (store.count < kKeptStacks) ++store.count;
    entry.Object = object;
    GetLocalTime(&entry.Stamp);
    entry.ThreadId = GetCurrentThreadId();
    entry.Count = 0;
    entry.HasContext = false;
    return entry;
}

} // namespace

void RecordStack(const void* object, int skip) {
    rtl::TLockGuard guard(Store().lock);
    TRecordedStack& entry = NewEntry(object);
#if defined(__x86_64__)
    void* frames[kMaxStackFrames];
    // Our own frame is one more to leave out.
    USHORT n = RtlCaptureStackBackTrace(static_cast<DWORD>(skip + 1), kMaxStackFrames, frames, nullptr);
    for (USHORT i = 0; i < n; ++i) {
        // Below the thread's first frame the walk may yield values that are
        // no code address at all.
        if (!frames[i] || !ModuleOfAddress(frames[i])) break;
        // Return addresses: the call that is under way lies one byte before.
        entry.Frames[entry.Count++] = static_cast<const uint8_t*>(frames[i]) - 1;
    }
#else
    TUnwindState state{&entry, skip + 1};
    _Unwind_Backtrace(&CollectFrame, &state);
#endif
}

void RecordStackFromContext(const void* object, const CONTEXT& context) {
    rtl::TLockGuard guard(Store().lock);
    TRecordedStack& entry = NewEntry(object);
    entry.Context = context;
    entry.HasContext = true;
#if defined(__x86_64__)
    CONTEXT ctx = context;
    // The faulting instruction itself, then the calls that led to it.
    entry.Frames[entry.Count++] = reinterpret_cast<const void*>(ctx.Rip);
    while (entry.Count < kMaxStackFrames) {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(ctx.Rip, &imageBase, nullptr);
        if (function) {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, ctx.Rip, function, &ctx, &handlerData, &establisher,
                             nullptr);
        } else {
            // A leaf function: the return address is on top of the stack.
            ctx.Rip = *reinterpret_cast<DWORD64*>(ctx.Rsp);
            ctx.Rsp += 8;
        }
        if (!ctx.Rip || !ModuleOfAddress(reinterpret_cast<const void*>(ctx.Rip))) break;
        entry.Frames[entry.Count++] = reinterpret_cast<const void*>(ctx.Rip - 1);
    }
#else
    // The faulting instruction, then the frame-pointer chain as far as it
    // stays inside the thread's stack and leads to code.
    entry.Frames[entry.Count++] = reinterpret_cast<const void*>(context.Eip);
    NT_TIB* tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
    entry.Count += WalkFrameChain(context.Ebp, reinterpret_cast<uintptr_t>(tib->StackLimit),
                                  reinterpret_cast<uintptr_t>(tib->StackBase), entry.Frames + entry.Count,
                                  kMaxStackFrames - entry.Count);
#endif
}

// Optimised code keeps no frame pointer, so ebp may hold anything and a
// "frame" may be any pair of stack words: each return address must lie in a
// loaded module's code, and the walk ends at the first that does not.
int WalkFrameChain(uintptr_t frame, uintptr_t low, uintptr_t high, const void** frames, int max) {
    int count = 0;
    while (count < max && frame >= low && frame <= high && high - frame >= 2 * sizeof(uintptr_t) &&
           (frame % sizeof(uintptr_t)) == 0) {
        const uintptr_t* pair = reinterpret_cast<const uintptr_t*>(frame);
        const void* returnAddress = reinterpret_cast<const void*>(pair[1]);
        if (!IsModuleCode(returnAddress)) break;
        frames[count++] = static_cast<const uint8_t*>(returnAddress) - 1;
        if (pair[0] <= frame) break;
        frame = pair[0];
    }
    return count;
}

bool IsModuleCode(const void* address) {
    HMODULE module = ModuleOfAddress(address);
    if (!module) return false;
    auto* base = reinterpret_cast<const uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    const uintptr_t rva = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (!(section->Characteristics & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE))) continue;
        const uintptr_t size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress < size) return true;
    }
    return false;
}

const TRecordedStack* FindRecordedStack(const void* object) {
    TStackStore& store = Store();
    rtl::TLockGuard guard(store.lock);
    for (int i = 1; i <= store.count; ++i) {
        const TRecordedStack& entry = store.stacks[(store.next - i + kKeptStacks) % kKeptStacks];
        if (!object || entry.Object == object) return &entry;
    }
    return nullptr;
}

void ClearRecordedStacks() {
    TStackStore& store = Store();
    rtl::TLockGuard guard(store.lock);
    store.count = 0;
    store.next = 0;
}

void SetStackTracking(bool on) { g_tracking = on; }
bool StackTracking() { return g_tracking; }

// The module whose image holds Address: the start of the allocation that the
// loader made for it (GetModuleHandleEx would say the same, but the 9x family
// lacks it).
HMODULE ModuleOfAddress(const void* address) {
    MEMORY_BASIC_INFORMATION info{};
    if (!address || VirtualQuery(address, &info, sizeof info) != sizeof info) return nullptr;
    if (info.State != MEM_COMMIT || info.Type != MEM_IMAGE || !info.AllocationBase) return nullptr;
    auto* base = static_cast<const uint8_t*>(info.AllocationBase);
    // The allocation of a mapped image begins with its headers.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    return reinterpret_cast<HMODULE>(const_cast<uint8_t*>(base));
}

// --- The symbol table -------------------------------------------------------

namespace {

constexpr char kSectionName[] = ".qorsym";
constexpr uint32_t kHeaderSize = 28;
constexpr uint32_t kFunctionSize = 24;

struct TTableView {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The section in the mapped image, from the headers the loader mapped.
TTableView FindTable(HMODULE module) {
    TTableView view;
    auto* base = reinterpret_cast<const uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE) return view;
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return view;
    const uint32_t imageSize = nt->OptionalHeader.SizeOfImage;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (std::memcmp(section->Name, kSectionName, sizeof kSectionName) != 0) continue;
        uint32_t size = std::min(section->Misc.VirtualSize, section->SizeOfRawData);
        if (uint64_t(section->VirtualAddress) + size > imageSize) return view;
        view.data = base + section->VirtualAddress;
        view.size = size;
        return view;
    }
    return view;
}

bool ReadUleb(const TTableView& t, uint32_t& pos, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= t.size) return false;
        uint8_t b = t.data[pos++];
        value |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool StringAt(const TTableView& t, uint32_t pool, uint32_t offset, std::string& out) {
    if (uint64_t(pool) + offset >= t.size) return false;
    const char* start = reinterpret_cast<const char*>(t.data + pool + offset);
    const void* end = std::memchr(start, 0, t.size - pool - offset);
    if (!end) return false;
    out.assign(start, static_cast<const char*>(end));
    return true;
}

std::string Demangle(const std::string& name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !text) return name;
    std::string result(text);
    std::free(text);
    return result;
}

} // namespace

uint32_t SymbolTableSize(HMODULE module) { return FindTable(module).size; }

bool FindSymbol(const void* address, TSymbol& symbol) {
    HMODULE module = ModuleOfAddress(address);
    TTableView t = FindTable(module);
    if (t.size < kHeaderSize || std::memcmp(t.data, "QSYM", 4) != 0 || U32(t.data + 4) != 2) return false;
    const uint32_t functions = U32(t.data + 8), files = U32(t.data + 12), fileTable = U32(t.data + 16),
                   lineData = U32(t.data + 20), pool = U32(t.data + 24);
    if (uint64_t(functions) * kFunctionSize + kHeaderSize > t.size || uint64_t(files) * 4 + fileTable > t.size ||
        lineData > t.size || pool > t.size)
        return false;
    const uint64_t rva = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module);
    // The last function starting at or before the address.
    uint32_t lo = 0, hi = functions;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (U32(t.data + kHeaderSize + mid * kFunctionSize) <= rva) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return false;
    const uint8_t* f = t.data + kHeaderSize + (lo - 1) * kFunctionSize;
    const uint32_t start = U32(f), size = U32(f + 4);
    if (rva >= uint64_t(start) + size) return false;
    std::string name;
    if (!StringAt(t, pool, U32(f + 8), name)) return false;
    symbol = TSymbol{};
    symbol.Function = Demangle(name);
    symbol.FunctionStart = reinterpret_cast<uintptr_t>(module) + start;
    const uint32_t rows = U16(f + 22);
    uint32_t fileIndex = U16(f + 20);
    if (rows == 0) return true;
    symbol.FunctionLine = U32(f + 16);
    // The last row at or before the address.
    uint32_t pos = lineData + U32(f + 12);
    uint64_t rowAddress = start;
    int64_t line = symbol.FunctionLine;
    uint32_t foundLine = 0, foundFile = fileIndex;
    for (uint32_t i = 0; i < rows; ++i) {
        uint64_t delta, lineAndFlag, file = fileIndex;
        if (!ReadUleb(t, pos, delta) || !ReadUleb(t, pos, lineAndFlag)) break;
        if ((lineAndFlag & 1) && !ReadUleb(t, pos, file)) break;
        const uint64_t zigzag = lineAndFlag >> 1;
        rowAddress += delta;
        line += static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
        fileIndex = static_cast<uint32_t>(file);
        if (rowAddress > rva) break;
        foundLine = static_cast<uint32_t>(line);
        foundFile = fileIndex;
    }
    const uint32_t functionFile = U16(f + 20);
    if (functionFile < files) StringAt(t, pool, U32(t.data + fileTable + functionFile * 4), symbol.FunctionFile);
    if (foundLine == 0) return true;
    symbol.Line = foundLine;
    if (foundFile < files) StringAt(t, pool, U32(t.data + fileTable + foundFile * 4), symbol.File);
    return true;
}

} // namespace win

namespace win {
bool TakeOverFaultStack(const void* object);
}

// --- Recording C++ raises ---------------------------------------------------------
//
// Every program and test links with --wrap=__cxa_throw, so each throw comes
// here first. The stack is recorded for the rtl::Exception part of the
// thrown object (what the handlers catch), before unwinding begins.
extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));

[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    if (win::StackTracking()) {
        void* adjusted = object;
        const rtl::Exception* e = nullptr;
        if (type && typeid(rtl::Exception).__do_catch(type, &adjusted, 1))
            e = static_cast<const rtl::Exception*>(adjusted);
        // The silent exception is never reported: its stack would only push
        // out the ones that are.
        const void* key = e ? static_cast<const void*>(e) : object;
        if (!win::TakeOverFaultStack(key) && !dynamic_cast<const rtl::EAbort*>(e)) win::RecordStack(key, 1);
    }
    __real___cxa_throw(object, type, destructor);
}
}

// --- Processor faults ----------------------------------------------------------------

namespace {

struct TFault {
    DWORD Code = 0;
    const void* Address = nullptr;
    ULONG_PTR Info[2]{};
};

thread_local TFault t_fault;
// Set between the fault and the raise: the stack recorded from the fault's
// context belongs to the exception raised for it.
thread_local bool t_rekeyFault = false;

LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
win::TFatalFaultProc g_fatal = nullptr;
bool g_installed = false;

bool Convertible(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void RaiseFault(const TFault& f) {
    switch (f.Code) {
        case EXCEPTION_ACCESS_VIOLATION: {
            const char16_t* kind = f.Info[0] == 8 ? u"Execution" : f.Info[0] == 1 ? u"Write" : u"Read";
            win::EAccessViolation e(u"Access violation at address %p. %s of address %p",
                                    {f.Address, kind, reinterpret_cast<const void*>(f.Info[1])});
            e.SetExceptAddr(f.Address);
            e.ExceptionCode = f.Code;
            throw e;
        }
        case EXCEPTION_INT_DIVIDE_BY_ZERO: {
            win::EDivByZero e(u"Division by zero");
            e.SetExceptAddr(f.Address);
            e.ExceptionCode = f.Code;
            throw e;
        }
        case EXCEPTION_INT_OVERFLOW: {
            win::EIntegerOverflow e(u"Integer overflow");
            e.SetExceptAddr(f.Address);
            e.ExceptionCode = f.Code;
            throw e;
        }
        case EXCEPTION_PRIV_INSTRUCTION: {
            win::EPrivilege e(u"Privileged instruction");
            e.SetExceptAddr(f.Address);
            e.ExceptionCode = f.Code;
            throw e;
        }
        case EXCEPTION_STACK_OVERFLOW: {
            win::EStackOverflow e(u"Stack overflow");
            e.SetExceptAddr(f.Address);
            e.ExceptionCode = f.Code;
            throw e;
        }
        default: {
            win::EExternalException e(u"External exception %x", {static_cast<unsigned>(f.Code)});
            e.SetExceptAddr(f.Address);
            e.ExceptionCode = f.Code;
            throw e;
        }
    }
}

// The fatal path: the fault as an exception object for the report, then the end.
LONG FatalFault(const TFault& f) {
    if (g_fatal) {
        try {
            RaiseFault(f);
        } catch (const rtl::Exception& e) {
            g_fatal(e);
        } catch (...) {
        }
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

namespace {

LONG WINAPI FaultFilter(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const bool fault = Convertible(record.ExceptionCode) || record.ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    if (!fault) return g_previousFilter ? g_previousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    TFault f;
    f.Code = record.ExceptionCode;
    f.Address = record.ExceptionAddress;
    for (DWORD i = 0; i < 2 && i < record.NumberParameters; ++i) f.Info[i] = record.ExceptionInformation[i];
    win::RecordStackFromContext(&t_fault, *pointers->ContextRecord);
    t_rekeyFault = true;
    return FatalFault(f);
}

} // namespace

// --- Guarded calls -------------------------------------------------------------------
//
// The guard's frame, QorGuardedFrame, is written in assembly so that it holds
// exactly what the caller must get back: on entry it saves every register the
// calling convention keeps across a call (rbx, rbp, rsi, rdi, r12-r15 and
// xmm6-xmm15 on x64; ebx, esi, edi and ebp on i386), the x87 control word
// and MXCSR, and it notes its stack pointer in the guard. The frame carries
// an exception handler of its own: on x64 the language-specific handler of
// its unwind data (so frames above never matter); on i386 a registration
// record on the thread's handler chain, put there by CallGuarded. A fault
// below is offered to the faulting code's own handlers first; one that none
// of them takes comes to the guard, which records it with its stack and
// resumes the thread at QorGuardResume on the guard's own stack pointer.
// That code puts back everything saved on entry, clears the direction flag,
// resets the x87 unit, and returns 1 from the frame; CallGuarded then raises
// the fault. Whatever the foreign code did to the registers, the caller's
// values come back, and the stack is exactly where it was.

namespace {

struct TGuard {
    uintptr_t ResumeSp = 0;   // the frame's stack pointer after its prologue
    TFault Fault;
    TGuard* Outer = nullptr;
};
thread_local TGuard* t_guard = nullptr;

} // namespace

extern "C" {
// Calls Call(Context); 0 when it returns, 1 when a fault was taken. On i386
// SaveMxcsr says whether the processor and the system have SSE state.
#ifdef _WIN64
int QorGuardedFrame(void (*call)(void*), void* context, TGuard* guard);
#else
int QorGuardedFrame(void (*call)(void*), void* context, TGuard* guard, int saveMxcsr);
#endif
extern char QorGuardResume[];
}

namespace {

bool TakeGuardedFault(const EXCEPTION_RECORD& record, CONTEXT& context) {
    TGuard* guard = t_guard;
    if (!guard || !guard->ResumeSp || (record.ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) ||
        !Convertible(record.ExceptionCode))
        return false;
    guard->Fault.Code = record.ExceptionCode;
    guard->Fault.Address = record.ExceptionAddress;
    for (DWORD i = 0; i < 2 && i < record.NumberParameters; ++i) guard->Fault.Info[i] = record.ExceptionInformation[i];
    win::RecordStackFromContext(&t_fault, context);
#ifdef _WIN64
    context.Rsp = guard->ResumeSp;
    context.Rip = reinterpret_cast<DWORD64>(&QorGuardResume[0]);
#else
    context.Esp = guard->ResumeSp;
    context.Eip = reinterpret_cast<DWORD>(&QorGuardResume[0]);
#endif
    context.EFlags &= ~DWORD(0x400);   // DF
    return true;
}

} // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl QorGuardHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*) {
    return TakeGuardedFault(*record, *context) ? ExceptionContinueExecution : ExceptionContinueSearch;
}

#ifdef _WIN64
// Frame: 32 bytes of home space for the call, MXCSR at 32, the x87 control
// word at 36, xmm6-xmm15 from 48, below the eight pushed registers.
asm(R"(
    .text
    .p2align 4
    .globl QorGuardedFrame
    .def QorGuardedFrame; .scl 2; .type 32; .endef
    .seh_proc QorGuardedFrame
QorGuardedFrame:
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $216, %rsp
    .seh_stackalloc 216
    movaps %xmm6, 48(%rsp)
    .seh_savexmm %xmm6, 48
    movaps %xmm7, 64(%rsp)
    .seh_savexmm %xmm7, 64
    movaps %xmm8, 80(%rsp)
    .seh_savexmm %xmm8, 80
    movaps %xmm9, 96(%rsp)
    .seh_savexmm %xmm9, 96
    movaps %xmm10, 112(%rsp)
    .seh_savexmm %xmm10, 112
    movaps %xmm11, 128(%rsp)
    .seh_savexmm %xmm11, 128
    movaps %xmm12, 144(%rsp)
    .seh_savexmm %xmm12, 144
    movaps %xmm13, 160(%rsp)
    .seh_savexmm %xmm13, 160
    movaps %xmm14, 176(%rsp)
    .seh_savexmm %xmm14, 176
    movaps %xmm15, 192(%rsp)
    .seh_savexmm %xmm15, 192
    .seh_endprologue
    stmxcsr 32(%rsp)
    fnstcw 36(%rsp)
    movq %rsp, (%r8)
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    xorl %eax, %eax
    jmp 1f
    .globl QorGuardResume
QorGuardResume:
    cld
    fninit
    fldcw 36(%rsp)
    ldmxcsr 32(%rsp)
    movl $1, %eax
1:
    movaps 48(%rsp), %xmm6
    movaps 64(%rsp), %xmm7
    movaps 80(%rsp), %xmm8
    movaps 96(%rsp), %xmm9
    movaps 112(%rsp), %xmm10
    movaps 128(%rsp), %xmm11
    movaps 144(%rsp), %xmm12
    movaps 160(%rsp), %xmm13
    movaps 176(%rsp), %xmm14
    movaps 192(%rsp), %xmm15
    addq $216, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    popq %rbp
    ret
    .seh_handler QorGuardHandler, @except
    .seh_endproc
)");
#else
// Frame (ebp-based, described for the DWARF unwinder that C++ exceptions
// take through it): the argument of the call at 0, the x87 control word at
// 8 and MXCSR at 12 from the stack pointer, below the four pushed registers;
// 44 bytes in all, so that a caller's 16-byte alignment holds for the call.
asm(R"(
    .text
    .p2align 4
    .globl _QorGuardedFrame
    .def _QorGuardedFrame; .scl 2; .type 32; .endef
_QorGuardedFrame:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    .cfi_offset %ebx, -12
    .cfi_offset %esi, -16
    .cfi_offset %edi, -20
    subl $28, %esp
    fnstcw 8(%esp)
    cmpl $0, 20(%ebp)
    je 2f
    stmxcsr 12(%esp)
2:
    movl 16(%ebp), %eax
    movl %esp, (%eax)
    movl 12(%ebp), %eax
    movl %eax, (%esp)
    call *8(%ebp)
    xorl %eax, %eax
    jmp 1f
    .globl _QorGuardResume
_QorGuardResume:
    leal 44(%esp), %ebp
    cld
    fninit
    fldcw 8(%esp)
    cmpl $0, 20(%ebp)
    je 3f
    ldmxcsr 12(%esp)
3:
    movl $1, %eax
1:
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
)");

namespace {
struct TSehRegistration {
    TSehRegistration* Next;
    void* Handler;
};
TSehRegistration* HandlerChain() { return reinterpret_cast<TSehRegistration*>(__readfsdword(0)); }
void SetHandlerChain(TSehRegistration* r) { __writefsdword(0, reinterpret_cast<DWORD>(r)); }

// MXCSR exists where the processor has SSE and the system saves its state
// (the NT family says so; the 9x family's kernel lacks the call).
bool HasSseState() {
    static const bool has = [] {
        using Fn = BOOL(WINAPI*)(DWORD);
        auto present = reinterpret_cast<Fn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsProcessorFeaturePresent")));
        return present && present(PF_XMMI_INSTRUCTIONS_AVAILABLE);
    }();
    return has;
}
} // namespace
#endif

namespace win {

void CallGuarded(void (*call)(void* context), void* context) {
    TGuard guard;
    guard.Outer = t_guard;
    int faulted;
    {
        // Every way out, a C++ exception of the call included, leaves the
        // guard; the i386 unwinder knows nothing of the handler chain, so the
        // registration record comes off it here too.
#ifdef _WIN64
        struct Leave {
            TGuard& g;
            ~Leave() { t_guard = g.Outer; }
        } leave{guard};
        t_guard = &guard;
        faulted = QorGuardedFrame(call, context, &guard);
#else
        TSehRegistration registration{HandlerChain(), reinterpret_cast<void*>(&QorGuardHandler)};
        struct Leave {
            TGuard& g;
            TSehRegistration& r;
            ~Leave() {
                SetHandlerChain(r.Next);
                t_guard = g.Outer;
            }
        } leave{guard, registration};
        t_guard = &guard;
        SetHandlerChain(&registration);
        faulted = QorGuardedFrame(call, context, &guard, HasSseState() ? 1 : 0);
#endif
    }
    if (!faulted) return;
    t_rekeyFault = true;
    RaiseFault(guard.Fault);
}

void InstallFaultHandler(TFatalFaultProc fatal) {
    g_fatal = fatal;
    if (g_installed) return;
    g_previousFilter = SetUnhandledExceptionFilter(&FaultFilter);
    g_installed = true;
}

void RemoveFaultHandler() {
    if (!g_installed) return;
    SetUnhandledExceptionFilter(g_previousFilter);
    g_previousFilter = nullptr;
    g_fatal = nullptr;
    g_installed = false;
}

// The stack of a fault was recorded from its context; the exception raised
// for it takes that stack over instead of recording the raise's own.
bool TakeOverFaultStack(const void* object) {
    if (!t_rekeyFault) return false;
    t_rekeyFault = false;
    TStackStore& store = Store();
    rtl::TLockGuard guard(store.lock);
    for (int i = 1; i <= store.count; ++i) {
        TRecordedStack& entry = store.stacks[(store.next - i + kKeptStacks) % kKeptStacks];
        if (entry.Object == &t_fault) {
            entry.Object = object;
            return true;
        }
    }
    return false;
}

} // namespace win
