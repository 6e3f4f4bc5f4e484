// The stack-trace unit: exception tracking and the frames as report lines.
#include "QorTrx/QorStackUtils.h"

#include "QorTrx/ExceptDlgReport.h"
#include "rtl/Format.h"
#include "win/DateTime.h"
#include "win/SysCalls.h"

namespace QorStackUtils {

namespace {

uint32_t g_mainThreadId = 0;

void ShowFatalMessage(const WideString& message);
TFatalMessageProc g_fatalMessage = &ShowFatalMessage;

WideString ProgramTitle() {
    std::optional<WideString> path = win::GetModuleFileNameAuto(nullptr, MAX_PATH);
    if (!path) return u"Error";
    size_t slash = path->find_last_of(u'\\');
    WideString name = slash == WideString::npos ? *path : path->substr(slash + 1);
    size_t dot = name.find_last_of(u'.');
    return dot == WideString::npos ? name : name.substr(0, dot);
}

WideString ModuleFileName(HMODULE module) {
    std::optional<WideString> path = win::GetModuleFileNameAuto(module, MAX_PATH);
    if (!path) return u"?";
    size_t slash = path->find_last_of(u"\\/");
    return slash == WideString::npos ? *path : path->substr(slash + 1);
}

// Source paths as the table keeps them, with Windows separators.
WideString SourcePath(const std::string& file) {
    WideString path = rtl::AnsiToWide(file);
    for (char16_t& c : path)
        if (c == u'/') c = u'\\';
    return path;
}

} // namespace

const win::TRecordedStack* ExceptionStack(const rtl::Exception* e) {
    if (e)
        if (const win::TRecordedStack* stack = win::FindRecordedStack(e)) return stack;
    return win::FindRecordedStack(nullptr);
}

WideString FrameText(const void* address, bool moduleName, bool addressOffset, bool procLineOffset) {
    WideString text = rtl::Format(u"[%p]", {address});
    HMODULE module = win::ModuleOfAddress(address);
    const WideString moduleText = module ? ModuleFileName(module) : WideString(u"?");
    win::TSymbol symbol;
    if (!module || !win::FindSymbol(address, symbol)) {
        // No symbols: where the address lies in its module is all there is.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module);
        if (module) text += rtl::Format(u" %s + 0x%x", {moduleText, static_cast<unsigned long long>(offset)});
        return text;
    }
    if (moduleName) text += u" {" + moduleText + u"}";
    text += u" " + rtl::AnsiToWide(symbol.Function);
    if (addressOffset)
        text += rtl::Format(u" + 0x%x", {static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) -
                                                                            symbol.FunctionStart)});
    if (symbol.Line) {
        text += rtl::Format(u" (%s, line %u", {SourcePath(symbol.File), symbol.Line});
        // A line of code inlined from another file has no offset into this function.
        if (procLineOffset && symbol.FunctionLine && symbol.Line >= symbol.FunctionLine &&
            symbol.File == symbol.FunctionFile)
            text += rtl::Format(u" + %u", {symbol.Line - symbol.FunctionLine});
        text += u")";
    }
    return text;
}

std::vector<WideString> StackLines(const win::TRecordedStack& stack, bool moduleName, bool addressOffset,
                                   bool procLineOffset) {
    std::vector<WideString> lines;
    for (int i = 0; i < stack.Count; ++i)
        lines.push_back(FrameText(stack.Frames[i], moduleName, addressOffset, procLineOffset));
    return lines;
}

WideString StackTimeText(const win::TRecordedStack& stack) { return win::DateTimeToStr(stack.Stamp); }

WideString ThreadName(uint32_t threadId) {
    WideString name = rtl::Format(u"ID %u", {threadId});
    if (threadId == g_mainThreadId) name += u" (main thread)";
    return name;
}

namespace {

// A fault that cannot be raised as an exception: its report goes to the
// error log, its message to the user, and the process ends.
void FatalFault(const rtl::Exception& fault) noexcept {
    try {
        rtl::TQorStringList report;
        ExceptDlg::AddReportHead(report, fault, nullptr);
        report.Insert(2, fault.Message());
        if (const win::TRecordedStack* stack = ExceptionStack(&fault))
            for (const WideString& line : StackLines(*stack, true, true, true)) report.Add(line);
        ExceptDlg::WriteErrorLog(report.Text());
    } catch (...) {
    }
    try {
        g_fatalMessage(fault.Message());
    } catch (...) {
    }
}

void ShowFatalMessage(const WideString& message) {
    WideString text = message + u"\r\n\r\nThe program must end. The error has been written to the error log.";
    MessageBoxW(nullptr, win::WStr(text), win::WStr(ProgramTitle()), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

} // namespace

void SetFatalMessageProc(TFatalMessageProc proc) { g_fatalMessage = proc ? proc : &ShowFatalMessage; }

void Initialize() {
    g_mainThreadId = GetCurrentThreadId();
    win::SetStackTracking(true);
    win::InstallFaultHandler(&FatalFault);
}

void Finalize() {
    win::RemoveFaultHandler();
    win::SetStackTracking(false);
    win::ClearRecordedStacks();
}

} // namespace QorStackUtils
