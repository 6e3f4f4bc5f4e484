// The program start: the command line, units, the application object, the
// main form, the loop; and for an unattended run (/quiet) the same without a
// window or a message, every failure going to the error log and the run log.
#include <windows.h>
#include <objbase.h>

#include "CheckWinInetAndAdo.h"
#include "MarrowindCommandLine.h"
#include "MarrowindConfig.h"
#include "MarrowindMainFrm.h"
#include "MarrowindRunLog.h"
#include "QorLX/QorLXFlashMsg.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/ExceptDlgReport.h"
#include "QorTrx/ExceptDlgSystem.h"
#include "QorTrx/QorExceptDlg.h"
#include "QorTrx/QorStackUtils.h"
#include "QorTrx/QorTrxSysInit.h"
#include "QorTrx/QorTrxUtils.h"
#include "Units.h"
#include "db/DB.h"
#include "rtl/Format.h"
#include "win/CommandLine.h"
#include "win/Forms.h"
#include "win/Modules.h"
#include "win/WinApi.h"

namespace {

using rtl::WideString;
namespace RunLog = MarrowindRunLog;

// Unattended: no window, no message box, no dialog, ever.
bool g_quiet = false;
// An error was reported (to the run log, and when quiet to the error log).
bool g_failureReported = false;

// The run time's report of an error during unit start-up.
WideString StartupErrorText(const rtl::Exception& e) {
    return rtl::Format(u"Exception %s in module %s at %p.\r\n%s", {rtl::W(e.ClassName()), u"Marrowind.exe", e.ExceptAddr(), e.Message()});
}

// The error report as the exception dialog builds it, with the message first
// (what the dialog's Ctrl+C copies). Only the message when the report itself fails.
WideString ErrorReport(const WideString& message, const rtl::Exception& e) {
    try {
        rtl::TQorStringList report;
        ExceptDlg::AddReportHead(report, e, nullptr);
        ExceptDlg::FillReport(report, &e, {});
        return ExceptDlg::ReportText(ExceptDlg::DialogMessageText(message), report);
    } catch (...) {
        return ExceptDlg::DialogMessageText(message) + u"\r\n";
    }
}

// An error that ends the run: its report into the run log, and, when nobody
// sees a dialog, into the error log. A failure of either log changes nothing.
void ReportFailure(const WideString& message, const rtl::Exception& e) noexcept {
    try {
        if (g_failureReported) {
            RunLog::Add(u"A further error: " + e.Message());
            return;
        }
        g_failureReported = true;
        if (!g_quiet && !RunLog::Active()) return;
        WideString report = ErrorReport(message, e);
        if (g_quiet) {
            try {
                ExceptDlg::WriteErrorLog(report);
            } catch (...) {
            }
        }
        RunLog::Add(u"Failed: " + e.Message());
        RunLog::AddBlock(u"Error report:\r\n" + report);
    } catch (...) {
    }
}

// An error during unit start-up ends the program with the run time's report
// of an unhandled error, and exit code 217.
int ReportStartupError(const rtl::Exception& e) {
    WideString text = StartupErrorText(e);
    ReportFailure(text, e);
    if (!g_quiet) MessageBoxW(nullptr, win::WStr(text), L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return 217;
}

// Errors that a dataset cannot report itself go to the application.
void HandleComponentException(std::exception_ptr error) {
    if (!win::Application || !error) return;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        win::Application->HandleException(win::Application);
    }
}

// What the start-up and the translation units would say in a message box
// goes to the run log instead.
void LogMessage(const WideString& text) { RunLog::Add(text); }
void LogFatalMessage(const WideString& message) {
    RunLog::Add(u"The program must end: " + message + u"\r\nThe error has been written to the error log.");
}

// Before the units start: nothing they do may show a window or wait for a
// person, the system's own error boxes included.
void SilenceStartUp() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    QorTrxSysInit::ShowMessageProc = &LogMessage;
    QorTrxUtils::ShowLocaleWarning = &LogMessage;
    QorLXFlashMsg::HideFlashForms = true;
    QorStackUtils::SetFatalMessageProc(&LogFatalMessage);
}

// /? and a wrong command line: the usage in a message box, or only in the
// run log when quiet.
int ShowUsage(const MarrowindCommandLine::TOptions& options, const WideString& title) {
    using namespace MarrowindCommandLine;
    const bool wrong = !options.Error.empty();
    WideString text = wrong ? options.Error + u"\r\n\r\n" + SUsage : WideString(SUsage);
    RunLog::Add(text);
    if (!options.Quiet)
        MessageBoxW(nullptr, win::WStr(text), win::WStr(title), MB_OK | (wrong ? MB_ICONSTOP : MB_ICONINFORMATION));
    return wrong ? kExitBadCommandLine : 0;
}

WideString VersionText(int64_t version) {
    return version ? QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, version) : WideString(u"none");
}

// The head of the run log: when, which program, which system, how.
void LogStart() {
    if (!RunLog::Active()) return;
    try {
        const WideString program = win::ProgramFileName();
        WideString identity = QorTrxUtils::ReadModuleGuid(program);
        RunLog::Add(u"Started " + program + u", version " + VersionText(QorLXVerUtils::ReadFileVersion(program)) +
                    (identity.empty() ? WideString() : u", build " + identity));
        RunLog::Add(u"Command line: " + win::CommandLineText());
        const win::OSVersion& os = win::GetOSVersion();
        WideString name = ExceptDlg::WindowsVersionName(os.PlatformId, os.Major, os.Minor, os.CSDVersion);
        RunLog::Add(rtl::Format(u"Windows: %sversion %d.%d, build %d%s (%s family)",
                                {name.empty() ? WideString() : name + u", ", static_cast<int>(os.Major),
                                 static_cast<int>(os.Minor), static_cast<int>(os.Build),
                                 os.CSDVersion.empty() ? WideString() : u", " + os.CSDVersion,
                                 WideString(win::IsWin9x() ? u"9x" : u"NT")}));
        RunLog::Add(g_quiet ? u"Quiet: no window, no message" : u"With window and messages");
    } catch (const rtl::Exception& e) {
        RunLog::Add(u"The program's facts cannot be read: " + e.Message());
    }
}

// What the prerequisite table found of SQL-DMO, and what the run will do.
void LogSqlDmo() {
    if (!RunLog::Active()) return;
    try {
        const CheckWinInetAndAdo::TNeededComp& row = CheckWinInetAndAdo::NeededComps[CheckWinInetAndAdo::kSqlDmoRow];
        WideString server = QorLXUtils::GetProgIdServerPath(u"SQLDMO.Application.7.0");
        RunLog::Add(u"SQL-DMO found: " + (server.empty() ? WideString(u"not registered") : VersionText(row.InstalledVersion) + u", " + server));
        RunLog::Add(rtl::Format(u"SQL-DMO required: %d.%d or later; %s",
                                {row.MinMajorMinor >> 16, row.MinMajorMinor & 0xFFFF,
                                 WideString(CheckWinInetAndAdo::SqlDmoOutOfDate() ? u"it will be installed"
                                                                                   : u"nothing to install")}));
    } catch (const rtl::Exception& e) {
        RunLog::Add(u"SQL-DMO cannot be looked at: " + e.Message());
    }
}

void LogExitCode(int exitCode) { RunLog::Add(rtl::Format(u"Exit code: %d", {exitCode})); }

void LogEnd(int exitCode) {
    using MarrowindMainFrm::RunOutcome;
    switch (MarrowindMainFrm::Outcome()) {
        case RunOutcome::Current: RunLog::Add(u"Finished: SQL-DMO is current."); break;
        case RunOutcome::Installed: RunLog::Add(u"Finished: SQL-DMO is installed and registered."); break;
        case RunOutcome::NotRun:
            if (!g_failureReported) RunLog::Add(u"The window was closed before the run began.");
            break;
        default: break;
    }
    LogExitCode(exitCode);
}

// The run log's last word, for a log that could not be written: the error log.
void ReportLogFailure() noexcept {
    WideString failure = RunLog::WriteFailure();
    if (failure.empty()) return;
    try {
        ExceptDlg::WriteErrorLog(failure);
    } catch (...) {
    }
}

// An end before the units run (usage, a unit that failed to start): the exit
// code is the log's last line.
int EndBeforeTheRun(int exitCode) {
    LogExitCode(exitCode);
    ReportLogFailure();
    CoUninitialize();
    return exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win::InstallRuntimeHooks();
    CoInitialize(nullptr);
    win::TApplication application;
    db::SetApplicationExceptionHandler(&HandleComponentException);

    MarrowindCommandLine::TOptions options = MarrowindCommandLine::ParseArguments(win::CommandLineArguments());
    g_quiet = options.Quiet;
    if (!options.LogFile.empty()) RunLog::Open(options.LogFile);
    if (g_quiet) SilenceStartUp();
    LogStart();
    if (options.Help || !options.Error.empty()) {
        return EndBeforeTheRun(ShowUsage(options, application.Title));
    }

    try {
        Marrowind::InitializeUnits();
    } catch (const rtl::Exception& e) {
        return EndBeforeTheRun(ReportStartupError(e));
    }
    QorExceptDlg::SupportEmailAddress = rtl::W(MARROWIND_SUPPORT_EMAIL);
    LogSqlDmo();
    // The error dialog (set by its unit) stays the handler of a run with a
    // window; an unattended run reports and ends instead.
    if (g_quiet || RunLog::Active()) {
        auto dialog = application.OnException;
        application.OnException = [dialog](rtl::TObject* sender, const rtl::Exception& e) {
            ReportFailure(e.Message(), e);
            if (!g_quiet) {
                if (dialog) dialog(sender, e);
                else if (win::Application) win::Application->ShowException(e);
            } else if (win::Application) {
                win::Application->Terminate();
            }
        };
    }
    application.ShowMainForm = !g_quiet;

    // An error that escapes the message loop is 1; otherwise the installation
    // run's outcome decides (MarrowindMainFrm::ExitCode).
    int exitCode = 0;
    try {
        application.Initialize();
        application.CreateForm(MarrowindMainFrm::Form1);
        application.Run();
    } catch (...) {
        application.HandleException(&application);
        exitCode = 1;
    }
    // Forms go before the units that their code relies on shut down.
    while (application.ComponentCount()) delete application.Components(application.ComponentCount() - 1);
    MarrowindMainFrm::Form1 = nullptr;
    if (exitCode == 0) exitCode = MarrowindMainFrm::ExitCode();
    // Unattended, an error before the run is not a closed window.
    if (g_quiet && g_failureReported && exitCode == 3) exitCode = 1;
    LogEnd(exitCode);
    Marrowind::FinalizeUnits();
    ReportLogFailure();
    CoUninitialize();
    return exitCode;
}
