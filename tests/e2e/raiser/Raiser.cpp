// raiser: a small program of ours that raises an error on demand from an
// event handler, so that the exception dialog can be seen and driven from
// outside. It starts the program's units as the real program does.
//
//   raiser COMMAND [--log FILE]
//   raiser --system-report     prints the system report lines (UTF-8) and ends
//
// COMMAND names one row of kCommands. With --log every event of the error
// log is appended to FILE (UTF-8) instead of the system's event log:
//   "== EVENT <source> <type>" LF, the text, LF "== END" LF.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "QorTrx/ExceptDlg.h"
#include "QorTrx/QorExceptDlg.h"
#include "Units.h"
#include "rtl/FormDesc.h"
#include "rtl/StrUtils.h"
#include "win/FormLoader.h"
#include "win/Forms.h"

namespace {

using rtl::WideString;

// The COM error of an automation server, as the report names it.
class EOleException : public rtl::EOleSysError {
public:
    using rtl::EOleSysError::EOleSysError;
    const char* ClassName() const noexcept override { return "EOleException"; }
};

const struct Command* g_command = nullptr;
int g_secondaryRaises = 0;   // errors raised while the dialog is open

WideString LongMessage() {
    WideString text;
    for (int i = 1; i <= 200; ++i) text += u"Line " + rtl::W(std::to_string(i)) + u" of a very long message\r\n";
    return text + u"The end";
}

void FailingSystemReport(rtl::TQorStringList&) { throw rtl::EListError(u"List index out of bounds (7)"); }

std::wstring g_temporaryFolder;   // set while it is blocked

void BlockTemporaryFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    g_temporaryFolder = temp;
    // A file where the folder's subfolders would go.
    const std::wstring blocker = g_temporaryFolder + L"raiser-blocked-" + std::to_wstring(GetCurrentProcessId());
    CloseHandle(CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    SetEnvironmentVariableW(L"TMP", (blocker + L"\\").c_str());
    SetEnvironmentVariableW(L"TEMP", (blocker + L"\\").c_str());
}

void FreeTemporaryFolderOnceBuilt() {
    if (g_temporaryFolder.empty() || !QorExceptDlg::CurrentQorDialog || !QorExceptDlg::CurrentQorDialog->DetailsBuilt)
        return;
    SetEnvironmentVariableW(L"TMP", g_temporaryFolder.c_str());
    SetEnvironmentVariableW(L"TEMP", g_temporaryFolder.c_str());
    DeleteFileW((g_temporaryFolder + L"raiser-blocked-" + std::to_wstring(GetCurrentProcessId())).c_str());
    g_temporaryFolder.clear();
}

struct Command {
    const char* name;
    void (*raise)();
};

const Command kCommands[] = {
    {"general", [] { throw rtl::EQorGeneralError(u"The disk is full. Free some space and try again"); }},
    {"ole", [] { throw EOleException(u"Unspecified error", static_cast<int32_t>(0x80004005)); }},
    {"long", [] { throw rtl::Exception(LongMessage()); }},
    {"lf", [] { throw rtl::Exception(u"First line\nSecond line\nThird line"); }},
    {"plain", [] { throw rtl::EFCreateError(u"Cannot create file C:\\nowhere\\x.dll"); }},
    {"nested", [] {
         g_secondaryRaises = 1;
         throw rtl::Exception(u"The first error");
     }},
    {"nested2", [] {
         g_secondaryRaises = 2;
         throw rtl::Exception(u"The first error");
     }},
    // The temporary folder is blocked until the details have been built:
    // no minidump can be written.
    {"nodump", [] {
         BlockTemporaryFolder();
         throw rtl::Exception(u"An error whose minidump cannot be written");
     }},
    {"buildfail", [] {
         QorExceptDlg::SystemReportProc = &FailingSystemReport;
         throw rtl::Exception(u"An error whose details cannot be built");
     }},
};

class TRaiserForm : public win::TForm {
public:
    explicit TRaiserForm(win::TComponent* owner) : win::TForm(owner) {
        PublishMethod("RaiseTimerTimer", [this](rtl::TObject*) { RaiseTimerTimer(); });
        PublishMethod("SecondTimerTimer", [this](rtl::TObject*) { SecondTimerTimer(); });
        win::ApplyFormDescription(*this, rtl::ParseFormText(
            "object RaiserForm: TRaiserForm\n"
            "  Caption = 'Raiser'\n  ClientWidth = 300\n  ClientHeight = 60\n  Position = poDesigned\n"
            "  Left = 20\n  Top = 20\n  Color = clBtnFace\n"
            "  object RaiseTimer: TTimer\n    Interval = 100\n    OnTimer = RaiseTimerTimer\n  end\n"
            "  object SecondTimer: TTimer\n    Enabled = False\n    Interval = 300\n    OnTimer = SecondTimerTimer\n  end\n"
            "end\n"));
        raiseTimer_ = dynamic_cast<win::TTimer*>(FindComponent(u"RaiseTimer"));
        secondTimer_ = dynamic_cast<win::TTimer*>(FindComponent(u"SecondTimer"));
    }

private:
    void RaiseTimerTimer() {
        raiseTimer_->SetEnabled(false);
        secondTimer_->SetEnabled(true);
        g_command->raise();
    }
    // Runs inside the dialog's modal loop: the errors that arise while it is open.
    void SecondTimerTimer() {
        FreeTemporaryFolderOnceBuilt();
        if (g_secondaryRaises <= 0 || !ExceptDlg::DialogShowing) return;
        --g_secondaryRaises;
        throw rtl::EInvalidOperation(u"A second error while the dialog is open");
    }
    win::TTimer* raiseTimer_ = nullptr;
    win::TTimer* secondTimer_ = nullptr;
};

FILE* g_log = nullptr;

void RecordEvent(const WideString& source, uint16_t type, const WideString& text) {
    std::string record = "== EVENT " + rtl::ToUtf8(source) + " " + std::to_string(type) + "\n" +
                         rtl::ToUtf8(text) + "\n== END\n";
    fwrite(record.data(), 1, record.size(), g_log);
    fflush(g_log);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win::InstallRuntimeHooks();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 2 && std::wstring(argv[1]) == L"--system-report") {
        win::TApplication application;
        Marrowind::InitializeUnits();
        rtl::TQorStringList lines;
        if (QorExceptDlg::SystemReportProc) QorExceptDlg::SystemReportProc(lines);
        std::string out = rtl::ToUtf8(lines.Text());
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
        Marrowind::FinalizeUnits();
        return 0;
    }
    for (const auto& c : kCommands)
        if (argc > 1 && rtl::W(c.name) == win::FromW(argv[1])) g_command = &c;
    if (!g_command) return 2;
    if (argc > 3 && std::wstring(argv[2]) == L"--log") {
        g_log = _wfopen(argv[3], L"ab");
        if (!g_log) return 3;
        ExceptDlg::SetEventWriter(&RecordEvent);
    }
    LocalFree(argv);

    win::TApplication application;
    Marrowind::InitializeUnits();
    TRaiserForm* form = nullptr;
    application.CreateForm(form);
    application.Run();
    while (application.ComponentCount()) delete application.Components(application.ComponentCount() - 1);
    Marrowind::FinalizeUnits();
    if (g_log) fclose(g_log);
    return 0;
}
