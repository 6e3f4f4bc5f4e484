// formsdemo: shows the program's main form with its timer stopped (so nothing
// is installed), or a flash message, until it is closed or killed; prints the
// window's screen rectangle ("left top width height") once it shows, for the
// pictures of scripts/screenshot.
//
//   formsdemo main | flash
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "MarrowindMainFrm.h"
#include "QorLX/QorLXFlashMsg.h"
#include "QorLX/QorLXForms.h"
#include "QorLX/QorLXUtils.h"
#include "QorTrx/QorTrxForms.h"
#include "win/Forms.h"

namespace {

void PrintRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    char line[64];
    int n = std::snprintf(line, sizeof line, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
}

void Loop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool flash = argc > 1 && std::wcscmp(argv[1], L"flash") == 0;
    win::InstallRuntimeHooks();
    QorLXUtils::Initialize();
    QorLXForms::Initialize();
    QorTrxForms::Initialize();
    QorLXFlashMsg::Initialize();
    MarrowindMainFrm::Initialize();
    {
        win::TApplication application;
        application.Initialize();
        if (flash) {
            QorLXFlashMsg::TQorFlashForm* form = QorLXFlashMsg::ShowFlashMessage(u"Reading Translation Info for TForm1");
            PrintRect(form->Handle());
            Loop();
            delete form;
        } else {
            MarrowindMainFrm::TForm1* form = nullptr;
            application.CreateForm(form);
            form->Timer1->SetEnabled(false);
            form->Show();
            PrintRect(form->Handle());
            Loop();
        }
    }
    MarrowindMainFrm::Finalize();
    QorLXFlashMsg::Finalize();
    QorTrxForms::Finalize();
    QorLXForms::Finalize();
    QorLXUtils::Finalize();
    LocalFree(argv);
    return 0;
}
