// The minidump that goes with an error report: prepared by the process itself
// where the report is built, written through MiniDumpWriteDump of the
// system's dbghelp.dll beside the mailed report, opened by support in a
// debugger.
#include "QorTrx/ExceptDlgReport.h"

#include <windows.h>
#include <dbghelp.h>

#include <memory>

#include "QorLX/QorLXUtils.h"
#include "win/StackTrace.h"
#include "win/WinApi.h"

namespace ExceptDlg {

namespace {

using TMiniDumpWriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                         PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
using TRtlCaptureContext = VOID(WINAPI*)(PCONTEXT);

// dbghelp.dll of the system folder, loaded by its full path and never by its
// bare name: the program runs elevated, and a dbghelp.dll planted beside it
// must not be loaded. Its own imports are looked for beside it. The 9x
// family has none (a copy that a program put there is not relied on).
HMODULE LoadSystemDbgHelp() {
    if (win::IsWin9x()) return nullptr;
    const rtl::WideString system = QorLXUtils::GetSystemFolder();
    if (system.empty()) return nullptr;
    const rtl::WideString path = QorLXUtils::AddTrailingBackslash(system) + u"dbghelp.dll";
    return LoadLibraryExW(win::WStr(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// What the dump says of the exception, taken on the thread that raised it.
struct TDumpRequest {
    EXCEPTION_RECORD Record{};
    CONTEXT Context{};
    DWORD ThreadId = 0;
    rtl::WideString FileName;

    TDumpRequest(const rtl::Exception& e, const rtl::WideString& fileName) : FileName(fileName) {
        // The exception as the report names it; the registers are the
        // fault's where it was one, else this thread's as it builds the report.
        auto* fault = dynamic_cast<const win::EExternalException*>(&e);
        Record.ExceptionCode = fault && fault->ExceptionCode ? fault->ExceptionCode : kReportedExceptionCode;
        Record.ExceptionAddress = const_cast<void*>(e.ExceptAddr());
        const win::TRecordedStack* stack = win::FindRecordedStack(&e);
        if (stack && stack->HasContext) {
            Context = stack->Context;
        } else if (auto capture = reinterpret_cast<TRtlCaptureContext>(reinterpret_cast<void*>(
                       GetProcAddress(GetModuleHandleA("kernel32.dll"), "RtlCaptureContext")))) {
            capture(&Context);
        }
        ThreadId = GetCurrentThreadId();
    }
};

// MiniDumpWriteDump, or none where the system lacks it (the 9x family).
class TDumpWriter {
public:
    TDumpWriter() : library_(LoadSystemDbgHelp()) {
        if (library_)
            write_ = reinterpret_cast<TMiniDumpWriteDump>(
                reinterpret_cast<void*>(GetProcAddress(library_.get(), "MiniDumpWriteDump")));
    }
    explicit operator bool() const { return write_ != nullptr; }

    // Writes the new file of the request; on any thread.
    bool Write(TDumpRequest& request) const {
        const rtl::WideString& fileName = request.FileName;
        HANDLE file =
            CreateFileW(win::WStr(fileName), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        EXCEPTION_POINTERS pointers{&request.Record, &request.Context};
        MINIDUMP_EXCEPTION_INFORMATION exception{request.ThreadId, &pointers, FALSE};
        const BOOL written = write_(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception,
                                    nullptr, nullptr);
        CloseHandle(file);
        if (!written) DeleteFileW(win::WStr(fileName));
        return written != FALSE;
    }

private:
    win::ModuleHandle library_;
    TMiniDumpWriteDump write_ = nullptr;
};

} // namespace

bool WriteReportDump(const rtl::Exception& e, const rtl::WideString& fileName) noexcept {
    try {
        TDumpWriter writer;
        if (!writer) return false;
        TDumpRequest request(e, fileName);
        return writer.Write(request);
    } catch (...) {
        return false;
    }
}

struct TReportDump::TWork {
    TDumpWriter Writer;
    TDumpRequest Request;
    TWork(const rtl::Exception& e) : Request(e, rtl::WideString()) {}
};

TReportDump::TReportDump(const rtl::Exception& e) noexcept {
    try {
        auto work = std::make_unique<TWork>(e);
        if (!work->Writer) return;
        work->Request.FileName = QorLXUtils::CreateTempFolder() + kReportDumpName;
        work_ = std::move(work);
    } catch (...) {
    }
}

TReportDump::~TReportDump() = default;

const rtl::WideString& TReportDump::Write() noexcept {
    if (!work_) return fileName_;
    try {
        if (work_->Writer.Write(work_->Request)) fileName_ = work_->Request.FileName;
    } catch (...) {
    }
    work_.reset();
    return fileName_;
}

} // namespace ExceptDlg
