// The error report: its head, the message and OLE lines, the blocks and
// their order, the texts made from it, and the error log on both families.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbghelp.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "InlinedRaise.h"
#include "QorLX/QorLXSetupUtils.h"
#include "QorLX/QorLXUtils.h"
#include "QorTrx/ExceptDlgReport.h"
#include "QorTrx/ExceptDlgSystem.h"
#include "QorTrx/QorExceptDlg.h"
#include "QorTrx/QorStackUtils.h"
#include "win/Modules.h"
#include "win/StackTrace.h"
#include "win/WinApi.h"

using rtl::WideString;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

std::vector<std::string> Lines(const rtl::TQorStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(U8(list[i]));
    return lines;
}

// The test's own reads and writes pass the 9x emulation of a Windows 98 child.
std::string ReadBytes(const WideString& path) {
    test_support::HostCalls host;
    HANDLE file = CreateFileW(win::WStr(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD n;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n) bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

const std::string kSeparator(100, '-');
const std::string kPointerDigits = "{" + std::to_string(sizeof(void*) * 2) + "}";

// The units the report leans on: temporary files and the stack recording.
class ReportUnits : public ::testing::Test {
protected:
    void SetUp() override {
        QorLXUtils::Initialize();
        QorStackUtils::Initialize();
    }
    void TearDown() override {
        QorExceptDlg::SystemReportProc = nullptr;
        QorStackUtils::Finalize();
        QorLXUtils::Finalize();
    }
};

int g_raiseLine = 0;
constexpr int kKnownFunctionLine = __LINE__ + 1;
__attribute__((noinline)) void RaiseFromKnownFunction() {
    g_raiseLine = __LINE__ + 1;
    throw rtl::Exception(u"raised for the stack");
}

// --- Head and details -------------------------------------------------------------

TEST_F(ReportUnits, HeadIsClassLineAddressLineAndSeparator) {
    rtl::EQorGeneralError e(u"Boom");
    e.SetExceptAddr(reinterpret_cast<const void*>(uintptr_t(0x00AB12CD)));
    rtl::TQorStringList report;
    ExceptDlg::AddReportHead(report, e, nullptr);
    ASSERT_EQ(report.Count(), 3);
    EXPECT_EQ(U8(report[0]), "Exception class: EQorGeneralError");
    // Full pointer width: 16 digits on the 64-bit build, 8 on the 32-bit one.
    EXPECT_EQ(U8(report[1]), "Exception address: " + std::string(sizeof(void*) * 2 - 8, '0') + "00AB12CD");
    EXPECT_EQ(U8(report[2]), kSeparator);

    WideString thread = u"ID 42";
    rtl::TQorStringList threaded;
    ExceptDlg::AddReportHead(threaded, e, &thread);
    EXPECT_EQ(U8(threaded[1]), "Thread: ID 42");
}

TEST_F(ReportUnits, MessageAndOleCodeLinesGoBelowTheAddressLine) {
    const struct {
        const char* what;
        std::unique_ptr<rtl::Exception> e;
        std::vector<std::string> expected;   // lines 3 and 4
    } cases[] = {
        // A plain exception: the message line, then the head's separator.
        {"plain", std::make_unique<rtl::Exception>(u"Disk full"), {"Exception message: Disk full", kSeparator}},
        // E_FAIL, once as eight hexadecimal digits and once as a signed number.
        {"ole",
         std::make_unique<rtl::EOleSysError>(u"Unspecified error", static_cast<int32_t>(0x80004005)),
         {"Exception message: Unspecified error", "OLE Exception Code: 0x80004005 (-2147467259)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rtl::TQorStringList report;
        ExceptDlg::AddReportHead(report, *c.e, nullptr);
        ExceptDlg::FillReport(report, c.e.get(), {});
        std::vector<std::string> lines = Lines(report);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[2], c.expected[0]);
        EXPECT_EQ(lines[3], c.expected[1]);
    }
}

TEST_F(ReportUnits, DetailsHoldTheBlocksInOrderAndEndWithTheSystemReport) {
    QorExceptDlg::SystemReportProc = [](rtl::TQorStringList& lines) {
        lines.Add(u"System report line one");
        lines.Add(u"System report line two");
    };
    rtl::TQorStringList report;
    try {
        RaiseFromKnownFunction();
    } catch (const rtl::Exception& e) {
        ExceptDlg::AddReportHead(report, e, nullptr);
        ExceptDlg::FillReport(report, &e, {{"TButton", u"OkBtn"}, {"TQorExceptionDialog", u"QorExceptionDialog"}});
    }
    std::vector<std::string> lines = Lines(report);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Exception class: Exception");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Exception address: [0-9A-F]" + kPointerDigits))) << lines[1];
    EXPECT_EQ(lines[2], "Exception message: raised for the stack");
    EXPECT_EQ(lines[3], kSeparator);

    // Stack block: its title, at least the raising frame, a separator.
    size_t i = 4;
    EXPECT_EQ(lines[i].rfind("Stack list, generated ", 0), 0u) << lines[i];
    ++i;
    ASSERT_NE(lines[i], kSeparator);
    for (; i < lines.size() && lines[i] != kSeparator; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex("\\[[0-9A-F]" + kPointerDigits + "\\] .+"))) << lines[i];
    ++i;

    // System block.
    EXPECT_EQ(lines[i++].rfind("System   : ", 0), 0u);
    EXPECT_EQ(lines[i++].rfind("Processor: ", 0), 0u);
    EXPECT_TRUE(std::regex_match(lines[i++], std::regex("Display  : \\d+x\\d+ pixels, \\d+ bpp")));
    EXPECT_EQ(lines[i++], kSeparator);

    // Module block: this program among the modules, bases ascending.
    EXPECT_EQ(lines[i++], "List of loaded modules:");
    std::vector<uint64_t> bases;
    bool self = false;
    const std::string program = U8(win::ProgramFileName());
    for (; i < lines.size() && lines[i] != kSeparator; ++i) {
        if (lines[i][0] != '[') continue;
        bases.push_back(std::stoull(lines[i].substr(1, sizeof(void*) * 2), nullptr, 16));
        if (lines[i].substr(sizeof(void*) * 2 + 3) == program) self = true;
    }
    EXPECT_TRUE(self);
    EXPECT_TRUE(std::is_sorted(bases.begin(), bases.end()));
    ASSERT_LT(i, lines.size());
    ++i;

    // Control block, then the system report without a separator of its own.
    ASSERT_EQ(lines.size() - i, 6u);
    EXPECT_EQ(lines[i++], "Active Controls hiearchy:");
    EXPECT_EQ(lines[i++], "TButton \"OkBtn\"");
    EXPECT_EQ(lines[i++], "TQorExceptionDialog \"QorExceptionDialog\"");
    EXPECT_EQ(lines[i++], kSeparator);
    EXPECT_EQ(lines[i++], "System report line one");
    EXPECT_EQ(lines[i++], "System report line two");
}

TEST(ReportModules, PrefixIsBlanksAtThePreferredBaseAndThePreferredBaseOtherwise) {
    const std::string blanks(sizeof(void*) * 2 + 3, ' ');
    ExceptDlg::TModuleEntry loadedThere{0x10000000, u"C:\\a\\there.dll", 0x10000000, true, {1, 2, 3, 4}, u"1.2.3.4 beta",
                                        u"The description"};
    ExceptDlg::TModuleEntry relocated{0x20000000, u"C:\\a\\moved.dll", 0x10000000, false, {}, {}, {}};
    rtl::TQorStringList report;
    ExceptDlg::AddModuleLines(report, loadedThere, u"(no version info)");
    ExceptDlg::AddModuleLines(report, relocated, u"(no version info)");
    const std::string zeros(sizeof(void*) * 2 - 8, '0');
    std::vector<std::string> expected = {
        "[" + zeros + "10000000] C:\\a\\there.dll",
        blanks + "1.2.3.4 - 1.2.3.4 beta",
        blanks + "The description",
        "[" + zeros + "20000000] C:\\a\\moved.dll",
        "<" + zeros + "10000000> (no version info)",
    };
    EXPECT_EQ(Lines(report), expected);
}

TEST(ReportSystem, VersionNamesProductTypesAndFrequencyRounding) {
    const struct {
        uint32_t platform, major, minor;
        const char16_t* csd;
        const char* name;
    } versions[] = {
        {1, 4, 0, u"", "Windows 95"},      {1, 4, 0, u" B", "Windows 95 OSR2"}, {1, 4, 10, u"", "Windows 98"},
        {1, 4, 10, u" A", "Windows 98 SE"}, {1, 4, 90, u"", "Windows ME"},      {2, 3, 51, u"", "Windows NT 3.51"},
        {2, 4, 0, u"", "Windows NT 4.0"},  {2, 5, 0, u"", "Windows 2000"},     {2, 5, 1, u"", "Windows XP"},
        {2, 10, 0, u"", ""},
    };
    for (const auto& v : versions)
        EXPECT_EQ(U8(ExceptDlg::WindowsVersionName(v.platform, v.major, v.minor, v.csd)), v.name) << v.name;

    const struct {
        uint32_t major;
        uint8_t type;
        uint16_t suite;
        const char* name;
    } products[] = {
        {4, VER_NT_WORKSTATION, 0, "Workstation"},
        {5, VER_NT_WORKSTATION, VER_SUITE_PERSONAL, "Home Edition"},
        {5, VER_NT_WORKSTATION, 0, "Professional"},
        {5, VER_NT_SERVER, 0, "Server"},
        {5, VER_NT_SERVER, VER_SUITE_ENTERPRISE, "Advanced Server"},
        {5, VER_NT_SERVER, VER_SUITE_DATACENTER, "Datacenter Server"},
    };
    for (const auto& p : products)
        EXPECT_EQ(U8(ExceptDlg::ProductTypeName(2, p.major, 0, p.type, p.suite)), p.name) << p.name;
    EXPECT_EQ(U8(ExceptDlg::ProductTypeName(1, 4, 10, VER_NT_WORKSTATION, 0)), "");

    const struct {
        int measured, shown;
    } clocks[] = {
        {2994, 2990},  // 90 is nearer than 100
        {2996, 3000},  // 100 is nearer: the hundreds go up
        {1399, 1400}, {733, 733}, {665, 666}, {727, 733}, {1027, 1033}, {1040, 1033},
        {1010, 1020}, {1055, 1060}, {1085, 1090},  // ties go upward
    };
    for (const auto& c : clocks) EXPECT_EQ(ExceptDlg::RoundFrequency(c.measured), c.shown) << c.measured;
}

// --- Frames ---------------------------------------------------------------------------

// This test program carries the symbol table, as the program does.
TEST_F(ReportUnits, AFrameInAKnownFunctionNamesItsFunctionFileAndLine) {
    try {
        RaiseFromKnownFunction();
    } catch (const rtl::Exception& e) {
        const win::TRecordedStack* stack = QorStackUtils::ExceptionStack(&e);
        ASSERT_NE(stack, nullptr);
        ASSERT_GT(stack->Count, 1);
        win::TSymbol symbol;
        ASSERT_TRUE(win::FindSymbol(stack->Frames[0], symbol));
        EXPECT_EQ(symbol.Function, "(anonymous namespace)::RaiseFromKnownFunction()");
        EXPECT_EQ(symbol.File, "tests/unit/QorTrx/ExceptDlgReportTest.cpp");
        EXPECT_EQ(symbol.Line, static_cast<uint32_t>(g_raiseLine));
        EXPECT_EQ(symbol.FunctionLine, static_cast<uint32_t>(kKnownFunctionLine));

        const std::string where =
            R"(\(tests\\unit\\QorTrx\\ExceptDlgReportTest\.cpp, line )" + std::to_string(g_raiseLine);
        const std::string lineOffset = R"( \+ )" + std::to_string(g_raiseLine - kKnownFunctionLine) + R"(\))";
        const std::string address = R"(\[[0-9A-F])" + kPointerDigits + R"(\] )";
        const std::string function = R"(\(anonymous namespace\)::RaiseFromKnownFunction\(\))";
        const std::string offset = R"( \+ 0x[0-9A-F]+ )";
        const struct {
            bool module, offset, lineOffset;
            std::string pattern;
        } renderings[] = {
            {true, true, true, address + R"(\{qortrx_report_tests\.exe\} )" + function + offset + where + lineOffset},
            // The stack block.
            {false, true, true, address + function + offset + where + lineOffset},
            // The secondary trace.
            {false, false, false, address + function + " " + where + R"(\))"},
        };
        for (const auto& r : renderings) {
            std::string text = U8(QorStackUtils::FrameText(stack->Frames[0], r.module, r.offset, r.lineOffset));
            EXPECT_TRUE(std::regex_match(text, std::regex(r.pattern))) << text << "\n" << r.pattern;
        }
        // The caller is a frame of this test too.
        ASSERT_TRUE(win::FindSymbol(stack->Frames[1], symbol));
        EXPECT_NE(symbol.Function.find("AFrameInAKnownFunctionNamesItsFunctionFileAndLine"), std::string::npos)
            << symbol.Function;
    }
}

// A frame whose line was inlined from a header names that header's line,
// with no offset from a first line in another file.
TEST_F(ReportUnits, ALineInlinedFromAnotherFileHasNoLineOffset) {
    try {
        RaiseThroughInlinedHeader();
    } catch (const rtl::Exception& e) {
        const win::TRecordedStack* stack = QorStackUtils::ExceptionStack(&e);
        ASSERT_NE(stack, nullptr);
        ASSERT_GT(stack->Count, 0);
        win::TSymbol symbol;
        ASSERT_TRUE(win::FindSymbol(stack->Frames[0], symbol));
        EXPECT_EQ(symbol.Function, "RaiseThroughInlinedHeader()");
        EXPECT_EQ(symbol.File, "tests/unit/QorTrx/InlinedRaise.h");
        EXPECT_EQ(symbol.FunctionFile, "tests/unit/QorTrx/InlinedRaise.cpp");
        const std::string text = U8(QorStackUtils::FrameText(stack->Frames[0], false, true, true));
        EXPECT_TRUE(rtl::EndsWith(rtl::W(text), rtl::W("(tests\\unit\\QorTrx\\InlinedRaise.h, line " +
                                                      std::to_string(kInlinedRaiseLine) + ")")))
            << text;
    }
}

// A function without a prologue starts with its own line and its body's
// first line at the same address: its first line is its own.
constexpr int kNoPrologueLine = __LINE__ + 1;
__attribute__((noinline)) int ReadWithoutPrologue(volatile int* p) {
    return *p * 3;
}

TEST(ReportFrames, AFunctionWithoutPrologueKeepsItsOwnFirstLine) {
    volatile int value = 5;
    ASSERT_EQ(ReadWithoutPrologue(&value), 15);
    win::TSymbol symbol;
    ASSERT_TRUE(win::FindSymbol(reinterpret_cast<const void*>(&ReadWithoutPrologue), symbol));
    EXPECT_EQ(symbol.Function, "(anonymous namespace)::ReadWithoutPrologue(int volatile*)");
    EXPECT_EQ(symbol.FunctionLine, static_cast<uint32_t>(kNoPrologueLine));
    // An address in its body gives the body's line and the offset from the first.
    const std::string text = U8(QorStackUtils::FrameText(reinterpret_cast<const uint8_t*>(&ReadWithoutPrologue) + 1,
                                                          false, true, true));
    EXPECT_NE(text.find("line " + std::to_string(kNoPrologueLine + 1) + " + 1)"), std::string::npos) << text;
}

int g_dataWord = 0;

// The frame chain that the 32-bit fault walk follows, laid out on a stack of
// words: return addresses into code are taken, and the walk ends at the
// first word that is no code address (here a module's data, as a chain of
// stray words left by code without frame pointers gives).
TEST(ReportFrames, AFrameChainEndsAtTheFirstReturnAddressOutsideCode) {
    const uintptr_t code = reinterpret_cast<uintptr_t>(&ReadWithoutPrologue) + 1;
    EXPECT_TRUE(win::IsModuleCode(reinterpret_cast<const void*>(code)));
    EXPECT_FALSE(win::IsModuleCode(&g_dataWord));
    EXPECT_FALSE(win::IsModuleCode(&code));
    EXPECT_FALSE(win::IsModuleCode(nullptr));

    uintptr_t stack[8] = {};
    auto at = [&](int i) { return reinterpret_cast<uintptr_t>(&stack[i]); };
    stack[0] = at(2), stack[1] = code;
    stack[2] = at(4), stack[3] = code + 1;
    stack[4] = at(6), stack[5] = reinterpret_cast<uintptr_t>(&g_dataWord);
    stack[6] = 0, stack[7] = code + 2;
    const void* frames[8] = {};
    ASSERT_EQ(win::WalkFrameChain(at(0), at(0), at(8), frames, 8), 2);
    EXPECT_EQ(frames[0], reinterpret_cast<const void*>(code - 1));
    EXPECT_EQ(frames[1], reinterpret_cast<const void*>(code));
    // All code: on to the record whose saved frame pointer goes down.
    stack[5] = code + 3;
    EXPECT_EQ(win::WalkFrameChain(at(0), at(0), at(8), frames, 8), 4);
    // At most Max, and nothing from a frame outside the stack.
    EXPECT_EQ(win::WalkFrameChain(at(0), at(0), at(8), frames, 1), 1);
    EXPECT_EQ(win::WalkFrameChain(at(0), at(1), at(8), frames, 8), 0);
}

TEST(ReportFrames, AnAddressOutsideEveryTableIsModulePlusOffset) {
    // kernel32 carries no table of ours.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const void* address = reinterpret_cast<const void*>(GetProcAddress(kernel, "GetTickCount"));
    const std::string text = U8(QorStackUtils::FrameText(address, false, true, true));
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[[0-9A-F])" + kPointerDigits + R"(\] kernel32\.dll \+ 0x[0-9A-F]+)"))) << text;
}

__attribute__((noinline)) void WriteThroughNull(volatile int* p) { *p = 1; }

// A fault no handler takes: the child logs its report (through a writer that
// keeps it in a file), shows its message and ends with the fault's code,
// without a debugger.
TEST(Faults, AnUnhandledFaultIsLoggedAndShownBeforeTheProcessEnds) {
    if (test_support::IsChild()) GTEST_SKIP();
    const WideString folder = [] {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        return win::FromW(temp);
    }();
    const WideString logFile = folder + u"marrowind-fault-log.txt", messageFile = folder + u"marrowind-fault-message.txt";
    DeleteFileW(win::WStr(logFile));
    DeleteFileW(win::WStr(messageFile));
    test_support::Options options;
    options.Env = {{u"MARROWIND_FAULT_LOG", logFile}, {u"MARROWIND_FAULT_MESSAGE", messageFile}};
    EXPECT_EQ(test_support::Run(u"ReportUnits.FaultingChild", options), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const std::string log = ReadBytes(logFile), message = ReadBytes(messageFile);
    DeleteFileW(win::WStr(logFile));
    DeleteFileW(win::WStr(messageFile));
    const std::string violation = "Access violation at address [0-9A-F]" + kPointerDigits + "\\. Write of address 0" + kPointerDigits;
    EXPECT_TRUE(std::regex_match(message, std::regex(violation))) << message;
    EXPECT_EQ(log.rfind("Exception class: EAccessViolation\r\nException address: ", 0), 0u) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\n" + violation + "\r\n"))) << log;
    // The first frame is the faulting function, named from the symbol table.
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\n\\[[0-9A-F]" + kPointerDigits +
                                                  "\\] \\{qortrx_report_tests\\.exe\\} \\(anonymous namespace\\)::WriteThroughNull")))
        << log;
}

void AppendToFile(const char16_t* variable, const WideString& text) {
    std::optional<WideString> path = test_support::GetEnv(variable);
    if (!path) return;
    HANDLE file = CreateFileW(win::WStr(*path), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    std::string bytes = rtl::ToUtf8(text);
    DWORD written;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

TEST_F(ReportUnits, FaultingChild) {
    if (!test_support::IsChild() || !test_support::GetEnv(u"MARROWIND_FAULT_LOG")) GTEST_SKIP();
    ExceptDlg::SetEventWriter([](const WideString&, uint16_t, const WideString& text) {
        AppendToFile(u"MARROWIND_FAULT_LOG", text);
    });
    QorStackUtils::SetFatalMessageProc([](const WideString& text) { AppendToFile(u"MARROWIND_FAULT_MESSAGE", text); });
    WriteThroughNull(nullptr);
    ADD_FAILURE() << "no fault";
}

__attribute__((noinline)) int ReadThroughNull(volatile int* p) { return *p; }
volatile int g_quotient = 0;
__attribute__((noinline)) void DivideBy(int d) {
    volatile int divisor = d;
    g_quotient = 100 / divisor;
}

// The innermost frame of the stack recorded for E, as "function" from the
// symbol table; empty when there is none.
std::string FaultingFunction(const rtl::Exception& e) {
    const win::TRecordedStack* stack = win::FindRecordedStack(&e);
    win::TSymbol symbol;
    if (!stack || stack->Count == 0 || !win::FindSymbol(stack->Frames[0], symbol)) return {};
    return symbol.Function;
}

// A guarded call gives its faults back as exceptions, stack from the fault,
// and the thread goes on: each row runs after the faults of the rows before.
TEST_F(ReportUnits, AGuardedCallRaisesItsFaultWithTheFaultsStack) {
    struct Row {
        void (*call)();
        const char* className;
        std::string message;
        const char* function;
    } rows[] = {
        {[] { WriteThroughNull(nullptr); }, "EAccessViolation",
         "Access violation at address [0-9A-F]" + kPointerDigits + "\\. Write of address 0" + kPointerDigits,
         "WriteThroughNull"},
        {[] { ReadThroughNull(nullptr); }, "EAccessViolation",
         "Access violation at address [0-9A-F]" + kPointerDigits + "\\. Read of address 0" + kPointerDigits,
         "ReadThroughNull"},
        {[] { DivideBy(0); }, "EDivByZero", "Division by zero", "DivideBy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        bool raised = false;
        try {
            win::CallGuarded(row.call);
        } catch (const win::EExternalException& e) {
            raised = true;
            EXPECT_STREQ(e.ClassName(), row.className);
            EXPECT_TRUE(std::regex_match(U8(e.Message()), std::regex(row.message))) << U8(e.Message());
            EXPECT_NE(FaultingFunction(e).find(row.function), std::string::npos) << FaultingFunction(e);
        }
        EXPECT_TRUE(raised);
    }
}

// Exceptions pass through a guard as they are; a guard inside a guard takes
// the inner fault, and the outer one still works afterwards.
TEST_F(ReportUnits, GuardsPassExceptionsAndNest) {
    EXPECT_THROW(win::CallGuarded([] { throw rtl::EQorGeneralError(u"own"); }), rtl::EQorGeneralError);
    int outerDone = 0;
    EXPECT_THROW(win::CallGuarded([&] {
        EXPECT_THROW(win::CallGuarded([] { ReadThroughNull(nullptr); }), win::EAccessViolation);
        ++outerDone;
        DivideBy(0);
    }),
                 win::EDivByZero);
    EXPECT_EQ(outerDone, 1);
}

// The system's window-procedure wrappers would swallow a fault before the
// process's filter saw it; a guard inside a window procedure still takes it.
TEST_F(ReportUnits, AGuardInsideAWindowProcedureTakesItsFault) {
    static const wchar_t kClass[] = L"MarrowindGuardTest";
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message != WM_APP) return DefWindowProcW(window, message, w, l);
        try {
            win::CallGuarded([] { WriteThroughNull(nullptr); });
        } catch (const win::EAccessViolation&) {
            return 42;
        }
        return 1;
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowW(kClass, L"", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(window, WM_APP, 0, 0), 42);
    DestroyWindow(window);
    UnregisterClassW(kClass, wc.hInstance);
}

// A server that faults while registering: the fault is reported like any
// failure of the call, with the file named.
TEST_F(ReportUnits, AServerThatFaultsWhileRegisteringRaisesTheFaultWithTheFileNamed) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    WideString server = win::FromW(exe);
    server = server.substr(0, server.rfind(u'\\')) + u"\\fixtures\\fix_trx_faulting_server.dll";
    try {
        QorLXSetupUtils::RegisterServerDll(server);
        ADD_FAILURE() << "no exception";
    } catch (const win::EAccessViolation& e) {
        const std::string suffix = "\r\n\r\nError occurred while registering " + U8(server) + ".";
        const std::string message = U8(e.Message());
        ASSERT_GE(message.size(), suffix.size());
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
        EXPECT_EQ(message.rfind("Access violation at address ", 0), 0u) << message;
    }
}

// --- Texts, attachment, viewing -------------------------------------------------------

TEST_F(ReportUnits, ReportTextIsMessageBlankLineAndReport) {
    rtl::TQorStringList report;
    report.Add(u"one");
    report.Add(u"two");
    EXPECT_EQ(U8(ExceptDlg::ReportText(u"Message.", report)), "Message.\r\n\r\none\r\ntwo\r\n");
    EXPECT_EQ(U8(ExceptDlg::ReportText(u"Message.\r\n", report)), "Message.\r\n\r\none\r\ntwo\r\n");
}

TEST_F(ReportUnits, AttachmentAndViewerFilesHoldTheReportAsAnsiText) {
    rtl::TQorStringList report;
    report.Add(u"Exception class: Exception");
    report.Add(u"caf\u00E9");
    const std::string expected = rtl::WideToAnsi(u"Exception class: Exception\r\ncaf\u00E9\r\n");

    WideString attachment = ExceptDlg::SaveReportAttachment(report);
    EXPECT_TRUE(rtl::EndsWith(attachment, u"\\Error Details.txt")) << U8(attachment);
    EXPECT_EQ(ReadBytes(attachment), expected);
    EXPECT_EQ(QorLXUtils::GarbageCollectedFolderList->Count(), 1);

    WideString opened;
    int shown = -1;
    ExceptDlg::SetShellOpenProc([&](const WideString& file, int show) {
        opened = file;
        shown = show;
    });
    ExceptDlg::ViewReport(report);
    ExceptDlg::SetShellOpenProc(nullptr);
    EXPECT_TRUE(rtl::EndsWith(opened, u".txt")) << U8(opened);
    EXPECT_EQ(shown, SW_SHOW);
    EXPECT_EQ(ReadBytes(opened), expected);
}

// --- The minidump ---------------------------------------------------------------------

// A dump file read back with dbghelp's own reader (Wine's is a real
// implementation, independent of the writer's use here).
class DumpReader {
public:
    explicit DumpReader(const WideString& fileName) : bytes_(ReadBytes(fileName)) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        library_ = LoadLibraryW((std::wstring(system) + L"\\dbghelp.dll").c_str());
        if (library_)
            read_ = reinterpret_cast<decltype(read_)>(
                reinterpret_cast<void*>(GetProcAddress(library_, "MiniDumpReadDumpStream")));
    }
    ~DumpReader() {
        if (library_) FreeLibrary(library_);
    }
    bool Ready() const { return read_ && bytes_.size() > 4 && bytes_.compare(0, 4, "MDMP") == 0; }
    template <class T>
    const T* Stream(ULONG type) const {
        PMINIDUMP_DIRECTORY directory = nullptr;
        void* stream = nullptr;
        ULONG size = 0;
        if (!read_(const_cast<char*>(bytes_.data()), type, &directory, &stream, &size) || size < sizeof(T))
            return nullptr;
        return static_cast<const T*>(stream);
    }
    std::wstring String(RVA rva) const {
        if (uint64_t(rva) + 4 > bytes_.size()) return {};
        auto* s = reinterpret_cast<const MINIDUMP_STRING*>(bytes_.data() + rva);
        if (uint64_t(rva) + 4 + s->Length > bytes_.size()) return {};
        return std::wstring(reinterpret_cast<const wchar_t*>(s->Buffer), s->Length / 2);
    }

private:
    std::string bytes_;
    HMODULE library_ = nullptr;
    BOOL(WINAPI* read_)(PVOID, ULONG, PMINIDUMP_DIRECTORY*, PVOID*, ULONG*) = nullptr;
};

// For a fault and for a raised exception: the dump beside where the mail's
// report goes, its exception stream with the reported code and address on
// this thread, the program among its modules, this thread with its stack.
TEST_F(ReportUnits, TheDumpHoldsTheExceptionTheProgramAndTheThread) {
    const struct {
        const char* what;
        void (*raise)();
        uint32_t code;
    } rows[] = {
        {"fault", [] { win::CallGuarded([] { WriteThroughNull(nullptr); }); }, EXCEPTION_ACCESS_VIOLATION},
        {"exception", [] { RaiseFromKnownFunction(); }, ExceptDlg::kReportedExceptionCode},
    };
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WideString file;
        const void* address = nullptr;
        try {
            row.raise();
        } catch (const rtl::Exception& e) {
            address = e.ExceptAddr();
            ExceptDlg::TReportDump dump(e);
            file = dump.Write();
        }
        ASSERT_NE(address, nullptr);
        ASSERT_TRUE(rtl::EndsWith(file, u"\\Error Details.dmp")) << U8(file);
        DumpReader dump(file);
        ASSERT_TRUE(dump.Ready());

        auto* exception = dump.Stream<MINIDUMP_EXCEPTION_STREAM>(ExceptionStream);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->ThreadId, GetCurrentThreadId());
        EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, row.code);
        EXPECT_EQ(exception->ExceptionRecord.ExceptionAddress, reinterpret_cast<uintptr_t>(address));

        auto* modules = dump.Stream<MINIDUMP_MODULE_LIST>(ModuleListStream);
        ASSERT_NE(modules, nullptr);
        bool program = false;
        for (ULONG i = 0; i < modules->NumberOfModules; ++i) {
            const MINIDUMP_MODULE& m = modules->Modules[i];
            if (m.BaseOfImage == reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)))
                program = _wcsicmp(dump.String(m.ModuleNameRva).c_str(), exe) == 0;
        }
        EXPECT_TRUE(program) << "the module list lacks " << U8(win::FromW(exe));

        auto* threads = dump.Stream<MINIDUMP_THREAD_LIST>(ThreadListStream);
        ASSERT_NE(threads, nullptr);
        const MINIDUMP_THREAD* self = nullptr;
        for (ULONG i = 0; i < threads->NumberOfThreads; ++i)
            if (threads->Threads[i].ThreadId == GetCurrentThreadId()) self = &threads->Threads[i];
        ASSERT_NE(self, nullptr) << "the thread list lacks this thread";
        EXPECT_GT(self->Stack.Memory.DataSize, 0u);
    }
}

// A dump that cannot be written leaves no file and raises nothing.
TEST_F(ReportUnits, ADumpThatCannotBeWrittenIsLeftOutSilently) {
    try {
        RaiseFromKnownFunction();
    } catch (const rtl::Exception& e) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring blocker = std::wstring(temp) + L"marrowind-dump-blocker";
        HANDLE file = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        // No folder can be made under a file.
        const WideString inside = win::FromW(blocker.c_str()) + u"\\x\\Error Details.dmp";
        EXPECT_FALSE(ExceptDlg::WriteReportDump(e, inside));
        EXPECT_EQ(GetFileAttributesW(win::WStr(inside)), INVALID_FILE_ATTRIBUTES);
        wchar_t tmp[MAX_PATH] = {};
        const bool hadTmp = GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH) != 0;
        SetEnvironmentVariableW(L"TMP", (blocker + L"\\").c_str());
        ExceptDlg::TReportDump dump(e);
        SetEnvironmentVariableW(L"TMP", hadTmp ? tmp : nullptr);
        const WideString saved = dump.Write();
        DeleteFileW(blocker.c_str());
        EXPECT_EQ(saved, u"");
    }
}

// The program runs elevated: a dbghelp.dll planted beside it, which a load by
// the bare name would take (shown first), is never the one that writes the dump.
TEST_F(ReportUnits, PlantedDbgHelpChild) {
    if (!test_support::IsChild() || !test_support::GetEnv(u"MARROWIND_PLANTED_DBGHELP")) GTEST_SKIP();
    HMODULE byName = LoadLibraryW(L"dbghelp.dll");
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(GetProcAddress(byName, "QorPlantedMarker"), nullptr) << "the planted dbghelp.dll is not the one a bare name finds";
    FreeLibrary(byName);
    try {
        RaiseFromKnownFunction();
    } catch (const rtl::Exception& e) {
        ExceptDlg::TReportDump dump(e);
        const WideString file = dump.Write();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(ReadBytes(file).substr(0, 4), "MDMP");
    }
}

TEST(ReportDump, APlantedDbgHelpBesideTheProgramIsNeverLoaded) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.NativeFirst = {u"dbghelp"};
    options.FilesBeside = {{test_support::ProgramFolder() + u"\\fixtures\\fix_trx_planted_dbghelp.dll", u"dbghelp.dll"}};
    options.Env.emplace_back(u"MARROWIND_PLANTED_DBGHELP", WideString(u"1"));
    EXPECT_EQ(test_support::Run(u"ReportUnits.PlantedDbgHelpChild", options), 0u) << "the child failed; its output is above";
}

// --- The error log --------------------------------------------------------------------

struct LoggedEvent {
    std::string source;
    uint16_t type;
    std::string text;
};

class RecordingLog : public ReportUnits {
protected:
    void SetUp() override {
        ReportUnits::SetUp();
        ExceptDlg::SetEventWriter([this](const WideString& source, uint16_t type, const WideString& text) {
            events.push_back({U8(source), type, U8(text)});
        });
    }
    void TearDown() override {
        ExceptDlg::SetEventWriter(nullptr);
        ReportUnits::TearDown();
    }
    std::vector<LoggedEvent> events;
};

TEST_F(RecordingLog, OnNtTheProgramsEventSourceGetsOneErrorEvent) {
    if (win::IsWin9x()) GTEST_SKIP();
    ExceptDlg::WriteErrorLog(u"Report text");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, U8(QorLXUtils::FileNameWithoutExt(win::ProgramFileName())));
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(events[0].text, "Report text");
}

TEST_F(RecordingLog, SecondaryExceptionsLogTheReportOnceAndOneTraceEach) {
    if (win::IsWin9x()) GTEST_SKIP();
    bool primaryLogged = false;
    int reportsBuilt = 0;
    auto report = [&] {
        ++reportsBuilt;
        return WideString(u"The primary report");
    };
    for (const char16_t* message : {u"First secondary", u"Second secondary"}) {
        try {
            RaiseFromKnownFunction();
        } catch (rtl::Exception& e) {
            e.SetMessage(message);
            ExceptDlg::LogSecondaryException(e, primaryLogged, report);
        }
    }
    EXPECT_TRUE(primaryLogged);
    EXPECT_EQ(reportsBuilt, 1);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "The primary report");
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const std::string head = "<----Secondary Exception Stack Trace---->\r\nException\r\n" +
                                 std::string(k == 1 ? "First" : "Second") + " secondary\r\n\r\n";
        EXPECT_EQ(events[k].text.rfind(head, 0), 0u) << events[k].text;
        // Frames follow; those with symbols name no module and no offsets.
        std::string frames = events[k].text.substr(head.size());
        EXPECT_NE(frames.find(R"(RaiseFromKnownFunction() (tests\unit\QorTrx\ExceptDlgReportTest.cpp, line )" +
                              std::to_string(g_raiseLine) + ")\r\n"),
                  std::string::npos)
            << frames;
        EXPECT_EQ(frames.find('{'), std::string::npos) << frames;
    }
}

TEST_F(RecordingLog, AFailingLogNeverRaisesAndTheTraceIsStillWritten) {
    if (win::IsWin9x()) GTEST_SKIP();
    bool primaryLogged = false;
    rtl::Exception e(u"secondary");
    ExceptDlg::LogSecondaryException(e, primaryLogged, []() -> WideString { throw rtl::Exception(u"report failed"); });
    EXPECT_FALSE(primaryLogged);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text.rfind("<----Secondary Exception Stack Trace---->", 0), 0u);

    ExceptDlg::SetEventWriter([](const WideString&, uint16_t, const WideString&) { throw rtl::Exception(u"log full"); });
    EXPECT_NO_THROW(ExceptDlg::LogSecondaryException(e, primaryLogged, [] { return WideString(u"report"); }));
}

TEST(EventLog, TheSystemsEventLogCallsSucceed) {
    if (win::IsWin9x()) GTEST_SKIP();
    // Wine deviation: Wine keeps nothing of the event but a line on its
    // "eventlog" debug channel; the calls themselves must succeed.
    EXPECT_NO_THROW(ExceptDlg::ReportEventToLog(u"MarrowindTest", EVENTLOG_ERROR_TYPE, u"A test event"));
}

// The numbered files of the Windows 9x family, in a throwaway folder.
class LogFiles : public ReportUnits {
protected:
    void SetUp() override {
        ReportUnits::SetUp();
        folder = QorLXUtils::CreateTempFolder();
    }
    void Place(const char16_t* name, const std::string& content) {
        test_support::HostCalls host;
        HANDLE file = CreateFileW(win::WStr(folder + name), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    WideString folder;
};

TEST_F(LogFiles, TheNextFreeNumberIsTakenAndExistingFilesStayAsTheyWere) {
    Place(u"Prog_Error_0001.txt", "first");
    Place(u"Prog_Error_0002.txt", "second");
    WideString name = ExceptDlg::WriteErrorLogFile(folder, u"Prog", u"Text\u00E9");
    EXPECT_EQ(U8(name), U8(folder + u"Prog_Error_0003.txt"));
    EXPECT_EQ(ReadBytes(folder + u"Prog_Error_0001.txt"), "first");
    EXPECT_EQ(ReadBytes(folder + u"Prog_Error_0002.txt"), "second");
    EXPECT_EQ(ReadBytes(name), std::string("\xFF\xFET\0e\0x\0t\0\xE9\0", 12));
}

TEST_F(LogFiles, AnEmptyFolderGetsNumberOne) {
    EXPECT_EQ(U8(ExceptDlg::WriteErrorLogFile(folder + u"new\\", u"Prog", u"x")), U8(folder + u"new\\Prog_Error_0001.txt"));
}

// Windows 98: WriteErrorLog itself chooses the files, under the temporary
// folder, through the narrow calls.
TEST_F(ReportUnits, OnWindows98TheLogIsANumberedFileUnderTheTemporaryFolder) {
    if (!win::IsWin9x()) GTEST_SKIP() << "runs in the Windows 98 child";
    const WideString logFolder = ExceptDlg::ErrorLogFolder();
    const WideString base = QorLXUtils::FileNameWithoutExt(win::ProgramFileName());
    EXPECT_EQ(U8(logFolder), U8(QorLXUtils::AddTrailingBackslash(QorLXUtils::GetTempFolder()) + base + u"\\"));
    ExceptDlg::WriteErrorLog(u"first");
    ExceptDlg::WriteErrorLog(u"second");
    EXPECT_EQ(ReadBytes(logFolder + base + u"_Error_0001.txt"), std::string("\xFF\xFE" "f\0i\0r\0s\0t\0", 12));
    EXPECT_EQ(ReadBytes(logFolder + base + u"_Error_0002.txt").substr(0, 4), std::string("\xFF\xFEs\0", 4));
    test_support::HostCalls host;
    DeleteFileW(win::WStr(logFolder + base + u"_Error_0001.txt"));
    DeleteFileW(win::WStr(logFolder + base + u"_Error_0002.txt"));
    RemoveDirectoryW(win::WStr(logFolder));
}

// Windows 98: the system block names it, and the module list comes from the
// narrow Tool Help calls, the only ones that family has.
TEST_F(ReportUnits, OnWindows98TheSystemAndTheModulesAreListed) {
    if (!win::IsWin9x()) GTEST_SKIP() << "runs in the Windows 98 child";
    rtl::TQorStringList report;
    ExceptDlg::AddSystemBlock(report);
    ExceptDlg::AddModuleBlock(report);
    const std::string text = U8(report.Text());
    EXPECT_NE(text.find("System   : Windows 98"), std::string::npos) << text;
    EXPECT_NE(text.find("List of loaded modules:"), std::string::npos) << text;
    const std::string program = U8(win::ProgramFileName());
    EXPECT_NE(text.find("] " + program), std::string::npos) << program << "\n" << text;
    std::string refused;
    for (const std::string& name : test_support::RefusedCalls()) refused += " " + name;
    EXPECT_EQ(refused, "");
}

TEST(ErrorLogWin98, NumberedFilesAsWindows98) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"ReportUnits.OnWindows98*:LogFiles.*", options), 0u) << "the child failed";
}

} // namespace
