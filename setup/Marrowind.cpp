// The program start: units, the application object, the main form, the loop.
#include <windows.h>
#include <objbase.h>

#include "MarrowindConfig.h"
#include "MarrowindMainFrm.h"
#include "QorTrx/QorExceptDlg.h"
#include "Units.h"
#include "db/DB.h"
#include "win/Forms.h"
#include "win/WinApi.h"

namespace {

// An error during unit start-up ends the program with the run time's report
// of an unhandled error, and exit code 217.
int ReportStartupError(const rtl::Exception& e) {
    rtl::WideString text = rtl::Format(u"Exception %s in module %s at %p.\r\n%s", {rtl::W(e.ClassName()), u"Marrowind.exe",
                                                                                  e.ExceptAddr(), e.Message()});
    MessageBoxW(nullptr, win::WStr(text), L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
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

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win::InstallRuntimeHooks();
    CoInitialize(nullptr);
    win::TApplication application;
    db::SetApplicationExceptionHandler(&HandleComponentException);
    try {
        Marrowind::InitializeUnits();
    } catch (const rtl::Exception& e) {
        return ReportStartupError(e);
    }
    QorExceptDlg::SupportEmailAddress = rtl::W(MARROWIND_SUPPORT_EMAIL);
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
    Marrowind::FinalizeUnits();
    CoUninitialize();
    return exitCode;
}
