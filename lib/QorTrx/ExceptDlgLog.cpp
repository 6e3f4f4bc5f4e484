// The error log: events of the program's own source on the NT family,
// numbered UTF-16 files under the temporary folder on the Windows 9x family;
// and the trace written for a secondary exception.
#include <windows.h>

#include "QorLX/QorLXUtils.h"
#include "QorTrx/ExceptDlgReport.h"
#include "QorTrx/QorStackUtils.h"
#include "rtl/Format.h"
#include "win/SysCalls.h"
#include "win/Modules.h"

namespace ExceptDlg {

using rtl::WideString;
using rtl::WideStringView;

namespace {

TEventWriter g_eventWriter;

// Past this many files something else is wrong; the log gives up.
constexpr int kMaxLogFiles = 99999;

WideString ProgramBaseName() { return QorLXUtils::FileNameWithoutExt(win::ProgramFileName()); }

} // namespace

// The event log exists on the NT family only: its calls are looked up when
// needed, so that the program also loads where they are missing.
void ReportEventToLog(const WideString& source, uint16_t type, const WideString& text) {
    using RegisterFn = HANDLE(WINAPI*)(LPCWSTR, LPCWSTR);
    using ReportFn = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCWSTR*, LPVOID);
    using DeregisterFn = BOOL(WINAPI*)(HANDLE);
    auto registerSource = win::SystemProc<RegisterFn>("advapi32.dll", "RegisterEventSourceW");
    auto report = win::SystemProc<ReportFn>("advapi32.dll", "ReportEventW");
    auto deregister = win::SystemProc<DeregisterFn>("advapi32.dll", "DeregisterEventSource");
    if (!registerSource || !report || !deregister) win::RaiseOSError(ERROR_CALL_NOT_IMPLEMENTED);
    HANDLE log = registerSource(nullptr, win::WStr(source));
    if (!log) win::RaiseLastOSError();
    const wchar_t* strings[] = {win::WStr(text)};
    BOOL reported = report(log, type, 0, 0, nullptr, 1, 0, strings, nullptr);
    DWORD error = reported ? 0 : GetLastError();
    deregister(log);
    if (!reported) win::RaiseOSError(error);
}

void SetEventWriter(TEventWriter writer) { g_eventWriter = std::move(writer); }

WideString ErrorLogFolder() {
    return QorLXUtils::AddTrailingBackslash(QorLXUtils::GetTempFolder()) + ProgramBaseName() + u"\\";
}

WideString WriteErrorLogFile(const WideString& folder, const WideString& baseName, WideStringView text) {
    QorLXUtils::ForceFolder(folder);
    for (int n = 1; n <= kMaxLogFiles; ++n) {
        WideString name = rtl::Format(u"%s%s_Error_%.4d.txt", {folder, baseName, n});
        // CREATE_NEW: a file that appears after the name was found free is
        // never overwritten; the next number is tried instead.
        HANDLE file = win::CreateFileForWriteAuto(name, CREATE_NEW);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            win::RaiseOSError(error);
        }
        std::string bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
        DWORD written = 0;
        BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        DWORD error = ok ? 0 : GetLastError();
        CloseHandle(file);
        if (!ok || written != bytes.size()) win::RaiseOSError(ok ? ERROR_WRITE_FAULT : error);
        return name;
    }
    throw rtl::Exception(u"No free error log file name in %s.", {folder});
}

void WriteErrorLog(WideStringView text) {
    if (win::IsWin9x()) {
        WriteErrorLogFile(ErrorLogFolder(), ProgramBaseName(), text);
        return;
    }
    WideString source = ProgramBaseName(), body(text);
    if (g_eventWriter)
        g_eventWriter(source, EVENTLOG_ERROR_TYPE, body);
    else
        ReportEventToLog(source, EVENTLOG_ERROR_TYPE, body);
}

void SecondaryExceptionTrace(const rtl::Exception& e, rtl::TQorStringList& trace) {
    trace.Add(u"<----Secondary Exception Stack Trace---->");
    trace.Add(rtl::W(e.ClassName()));
    trace.Add(e.Message());
    trace.Add(u"");
    if (const win::TRecordedStack* stack = QorStackUtils::ExceptionStack(&e))
        for (const WideString& line : QorStackUtils::StackLines(*stack, false, false, false)) trace.Add(line);
}

void LogSecondaryException(const rtl::Exception& e, bool& primaryReportLogged,
                           const std::function<WideString()>& primaryReport) noexcept {
    // The log is the last resort: a failure here must not reach the user on
    // top of the error being reported, and the trace is logged even when the
    // report could not be.
    try {
        if (!primaryReportLogged) {
            WriteErrorLog(primaryReport());
            primaryReportLogged = true;
        }
    } catch (...) {
    }
    try {
        rtl::TQorStringList trace;
        SecondaryExceptionTrace(e, trace);
        WriteErrorLog(trace.Text());
    } catch (...) {
    }
}

} // namespace ExceptDlg
