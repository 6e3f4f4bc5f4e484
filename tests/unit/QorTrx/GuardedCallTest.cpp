// A guarded call into foreign code that faults gives the caller back its own
// state: the non-volatile registers, the direction flag and the floating-point
// controls. The foreign code is fix_trx_clobbering_server.dll, whose
// DllRegisterServer fills all of them with patterns of its own and then
// writes through a null pointer; the caller is a small assembly frame that
// holds known values in those registers across the whole guarded call.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "QorLX/QorLXSetupUtils.h"
#include "QorTrx/QorStackUtils.h"
#include "win/StackTrace.h"
#include "win/WinApi.h"

using rtl::WideString;

#if defined(__x86_64__)
// uint32_t QorCallWithKnownState(void (*call)(void*), void* context): calls
// Call(Context) with the patterns below in rbx, rbp, rsi, rdi, r12-r15 and
// xmm6-xmm15, DF clear, MXCSR rounding down (0x3F80) and the x87 unit
// rounding down (0x077F); afterwards, one bit for each that came back
// changed: bits 0-7 the general registers in that order, 8-17 xmm6-xmm15,
// 18 DF set, 19 MXCSR's controls, 20 the x87 control word. Its own caller's
// state is kept as the ABI asks.
extern "C" uint32_t QorCallWithKnownState(void (*call)(void*), void* context);
asm(R"(
    .macro KNOWN_GPR reg, n
    movabsq $0x5A5A000000000000 + \n, \reg
    .endm
    .macro CHECK_GPR reg, n
    movabsq $0x5A5A000000000000 + \n, %rdx
    cmpq %rdx, \reg
    je 1f
    orl $(1 << \n), %eax
1:
    .endm
    .macro KNOWN_XMM reg, n
    movabsq $0x6B6B000000000000 + \n, %rdx
    movq %rdx, \reg
    punpcklqdq \reg, \reg
    .endm
    .macro CHECK_XMM reg, n
    movups \reg, (%rsp)
    movabsq $0x6B6B000000000000 + \n, %rdx
    cmpq %rdx, (%rsp)
    jne 2f
    cmpq %rdx, 8(%rsp)
    je 1f
2:
    orl $(1 << \n), %eax
1:
    .endm

    .text
    .p2align 4
    .globl QorCallWithKnownState
    .def QorCallWithKnownState; .scl 2; .type 32; .endef
    .seh_proc QorCallWithKnownState
QorCallWithKnownState:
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
    movl $0x3F80, 40(%rsp)
    ldmxcsr 40(%rsp)
    movw $0x077F, 44(%rsp)
    fldcw 44(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    KNOWN_GPR %rbx, 0
    KNOWN_GPR %rbp, 1
    KNOWN_GPR %rsi, 2
    KNOWN_GPR %rdi, 3
    KNOWN_GPR %r12, 4
    KNOWN_GPR %r13, 5
    KNOWN_GPR %r14, 6
    KNOWN_GPR %r15, 7
    KNOWN_XMM %xmm6, 8
    KNOWN_XMM %xmm7, 9
    KNOWN_XMM %xmm8, 10
    KNOWN_XMM %xmm9, 11
    KNOWN_XMM %xmm10, 12
    KNOWN_XMM %xmm11, 13
    KNOWN_XMM %xmm12, 14
    KNOWN_XMM %xmm13, 15
    KNOWN_XMM %xmm14, 16
    KNOWN_XMM %xmm15, 17
    call *%rax
    xorl %eax, %eax
    CHECK_GPR %rbx, 0
    CHECK_GPR %rbp, 1
    CHECK_GPR %rsi, 2
    CHECK_GPR %rdi, 3
    CHECK_GPR %r12, 4
    CHECK_GPR %r13, 5
    CHECK_GPR %r14, 6
    CHECK_GPR %r15, 7
    CHECK_XMM %xmm6, 8
    CHECK_XMM %xmm7, 9
    CHECK_XMM %xmm8, 10
    CHECK_XMM %xmm9, 11
    CHECK_XMM %xmm10, 12
    CHECK_XMM %xmm11, 13
    CHECK_XMM %xmm12, 14
    CHECK_XMM %xmm13, 15
    CHECK_XMM %xmm14, 16
    CHECK_XMM %xmm15, 17
    pushfq
    popq %rdx
    testl $0x400, %edx
    jz 1f
    orl $(1 << 18), %eax
    cld
1:
    stmxcsr (%rsp)
    movl (%rsp), %edx
    andl $0xFFC0, %edx
    cmpl $0x3F80, %edx
    je 1f
    orl $(1 << 19), %eax
1:
    fnstcw (%rsp)
    movzwl (%rsp), %edx
    cmpl $0x077F, %edx
    je 1f
    orl $(1 << 20), %eax
1:
    fninit
    fldcw 36(%rsp)
    ldmxcsr 32(%rsp)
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
    .seh_endproc
)");
#endif

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

WideString FixturePath() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    WideString path = win::FromW(exe);
    return path.substr(0, path.rfind(u'\\')) + u"\\fixtures\\fix_trx_clobbering_server.dll";
}

class GuardedCall : public ::testing::Test {
protected:
    void SetUp() override { QorStackUtils::Initialize(); }
    void TearDown() override { QorStackUtils::Finalize(); }
};

// What one guarded run into the server saw.
struct TServerRun {
    HRESULT(STDAPICALLTYPE* server)() = nullptr;
    int faults = 0;
    uintptr_t depth = 0;   // where a local of the guarded lambda lay
    std::string message;
};

void CallServerGuarded(void* context) {
    auto& run = *static_cast<TServerRun*>(context);
    try {
        win::CallGuarded([&] {
            volatile char marker = 0;
            run.depth = reinterpret_cast<uintptr_t>(&marker);
            run.server();
        });
    } catch (const win::EAccessViolation& e) {
        ++run.faults;
        run.message = U8(e.Message());
    }
}

#if defined(__x86_64__)
// Whether the harness itself keeps what it promises: a call that changes
// nothing reports nothing, one that changes rbx and DF reports just those.
TEST(KnownState, TheHarnessSeesChangedRegisters) {
    EXPECT_EQ(QorCallWithKnownState([](void*) {}, nullptr), 0u);
    EXPECT_EQ(QorCallWithKnownState(
                  [](void*) {
                      // Through a frame that does not save rbx, as a faulting callee would leave it.
                      asm volatile("movq $7, %%rbx\n\tstd" ::: "memory");
                  },
                  nullptr),
              (1u << 0) | (1u << 18));
}

TEST_F(GuardedCall, AFaultInForeignCodeGivesTheCallerItsRegistersAndControlsBack) {
    HMODULE library = LoadLibraryW(win::WStr(FixturePath()));
    ASSERT_NE(library, nullptr);
    TServerRun run;
    run.server = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    ASSERT_NE(run.server, nullptr);

    DWORD handlesBefore = 0, handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    constexpr int kRuns = 10000;
    uintptr_t firstDepth = 0;
    int drifted = 0, changed = 0;
    uint32_t firstChange = 0;
    for (int i = 0; i < kRuns; ++i) {
        const uint32_t mask = QorCallWithKnownState(&CallServerGuarded, &run);
        if (mask && !changed++) firstChange = mask;
        if (i == 0) firstDepth = run.depth;
        else if (run.depth != firstDepth) ++drifted;
    }
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    FreeLibrary(library);

    EXPECT_EQ(run.faults, kRuns);
    EXPECT_EQ(changed, 0) << "first changes (bits: 0-7 rbx..r15, 8-17 xmm6..15, 18 DF, 19 MXCSR, 20 x87): 0x"
                          << std::hex << firstChange;
    EXPECT_EQ(drifted, 0) << "the guarded frame moved on the stack";
    EXPECT_EQ(handlesAfter, handlesBefore);
    EXPECT_EQ(run.message.rfind("Access violation at address ", 0), 0u) << run.message;
}
#endif

// The registration of that server: its exact message, and the program goes on.
TEST_F(GuardedCall, RegisteringAServerThatClobbersAndFaultsGivesItsExactMessage) {
    const WideString server = FixturePath();
    try {
        QorLXSetupUtils::RegisterServerDll(server);
        ADD_FAILURE() << "no exception";
    } catch (const win::EAccessViolation& e) {
        const std::string expected = "Access violation at address " + std::string(sizeof(void*) * 2, '?') +
                                     ". Write of address " + std::string(sizeof(void*) * 2, '0') +
                                     "\r\n\r\nError occurred while registering " + U8(server) + ".";
        const std::string message = U8(e.Message());
        ASSERT_EQ(message.size(), expected.size()) << message;
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i] != '?') { EXPECT_EQ(message[i], expected[i]) << "at " << i << ": " << message; }
    }
}

} // namespace
