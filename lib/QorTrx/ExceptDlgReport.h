// Unit ExceptDlg, the error report: the lines of the exception dialog's
// details, the texts made from them, and the error log.
//
// The report is a list of wide lines. Every line in it holds only what the
// ANSI code page can express (lines that come from wide text, such as the
// exception message or the system report, are passed through the ANSI code
// page when they are added), so the report shows, copies and saves as the
// plain ANSI text it is meant to be: WideToAnsi of a line loses nothing.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/WideString.h"

namespace ExceptDlg {

// The report's width in columns and its block separator character.
inline constexpr int kReportWidth = 100;
inline constexpr char16_t kSeparatorChar = u'-';
// kReportWidth times kSeparatorChar.
rtl::WideString ReportSeparator();

// One control of the chain from the last active control up to its form, as
// the control block lists it: the class name and the component name.
struct TReportControl {
    std::string ClassName;
    rtl::WideString Name;
};

// The head added before the dialog shows: the class line, then the thread
// line when ThreadName is given or else the address line, then a separator.
void AddReportHead(rtl::TQorStringList& report, const rtl::Exception& e, const rtl::WideString* threadName);

// The details: with Current set, its message line (and for OLE errors the
// code line) inserted as lines 3 and 4; then the stack block (when a stack
// was recorded for the last exception), the system block, the module block,
// the control block (when ActiveControls is not empty, innermost first) and
// the lines of QorExceptDlg::SystemReportProc.
void FillReport(rtl::TQorStringList& report, const rtl::Exception* current,
                const std::vector<TReportControl>& activeControls);

// What Ctrl+C copies: the message, CR LF unless it ends in one, CR LF, then
// every report line followed by CR LF.
rtl::WideString ReportText(rtl::WideStringView message, const rtl::TQorStringList& report);

// Saves the report as ANSI text to "Error Details.txt" in a new temporary
// folder (removed at shut-down) and gives the file's full path.
rtl::WideString SaveReportAttachment(const rtl::TQorStringList& report);
// The same into Folder (with a closing backslash), the one that holds the
// report's minidump; a new temporary folder when Folder is empty.
rtl::WideString SaveReportAttachment(const rtl::TQorStringList& report, const rtl::WideString& folder);

// --- The minidump --------------------------------------------------------------------
//
// Beside the text report, a minidump of the process (the exception, the
// thread list, the module list and the threads' stacks) that support opens in
// a debugger. It is written through MiniDumpWriteDump of the system folder's
// dbghelp.dll; where that is missing (the 9x family), there is no dump.

// The name of the dump file, beside "Error Details.txt".
inline constexpr char16_t kReportDumpName[] = u"Error Details.dmp";
// The exception code that the dump gives an exception that is no processor
// fault (a fault keeps the system's code): a customer code, "MRW".
inline constexpr uint32_t kReportedExceptionCode = 0xE04D5257;

// Writes the dump for E, raised on this thread, to the new file FileName;
// false when it cannot (no dbghelp.dll, the file cannot be made, the call
// fails), leaving no file. Never raises.
bool WriteReportDump(const rtl::Exception& e, const rtl::WideString& fileName) noexcept;
// The dump for E as kReportDumpName in a new temporary folder (removed at
// shut-down). What it says of E (its code, its address, the registers) is
// taken, and the folder made, when the report is built; the file is written
// when it is needed, beside the mail's report: under Wine the call takes
// seconds, and it runs on the thread that E was raised on, which is the one
// the dump describes (from another thread, stopping this one in the middle
// of its work could deadlock the process). Nothing is prepared where there
// is no dbghelp.dll or no folder can be made.
class TReportDump {
public:
    explicit TReportDump(const rtl::Exception& e) noexcept;
    ~TReportDump();
    TReportDump(const TReportDump&) = delete;
    TReportDump& operator=(const TReportDump&) = delete;
    // Writes the dump, the first time only, and gives the file's full path;
    // empty when it is not written.
    const rtl::WideString& Write() noexcept;

private:
    struct TWork;
    std::unique_ptr<TWork> work_;
    rtl::WideString fileName_;
};

// Saves the report to a new temporary ".txt" file and opens it with the
// shell's "open" verb (SW_SHOW). The shell call goes through ShellOpenProc.
void ViewReport(const rtl::TQorStringList& report);
using TShellOpenProc = std::function<void(const rtl::WideString& fileName, int showCommand)>;
// Replaceable for tests; an empty function restores the real shell call.
void SetShellOpenProc(TShellOpenProc proc);

// Writes Text to the error log: one event of the program's event source on
// the NT family, a new numbered UTF-16 file on the Windows 9x family.
void WriteErrorLog(rtl::WideStringView text);

// The event log writer: registers Source, reports one error event with Text
// as its one string, deregisters. Raises EOSError when a call fails.
using TEventWriter = std::function<void(const rtl::WideString& source, uint16_t type, const rtl::WideString& text)>;
void ReportEventToLog(const rtl::WideString& source, uint16_t type, const rtl::WideString& text);
// Replaceable for tests; an empty function restores ReportEventToLog.
void SetEventWriter(TEventWriter writer);

// The Windows 9x log: the folder and the next free file name in it
// ("<folder><name>_Error_0001.txt", the number rising until the name is free).
rtl::WideString ErrorLogFolder();
// Creates the next numbered file exclusively and writes Text as UTF-16LE
// with a byte-order mark; gives the file's name.
rtl::WideString WriteErrorLogFile(const rtl::WideString& folder, const rtl::WideString& baseName,
                                  rtl::WideStringView text);

// The trace of a secondary exception, appended to Trace: its head lines and
// the frames of its recorded stack without module names and offsets.
void SecondaryExceptionTrace(const rtl::Exception& e, rtl::TQorStringList& trace);

// The logging of an exception E raised while a dialog lives: unless
// PrimaryReportLogged, the dialog's whole report (PrimaryReport builds it,
// with the details built first when they were not) is logged and
// PrimaryReportLogged set; then E's trace is logged. Nothing raised in here
// leaves it.
void LogSecondaryException(const rtl::Exception& e, bool& primaryReportLogged,
                           const std::function<rtl::WideString()>& primaryReport) noexcept;

} // namespace ExceptDlg
