// The translation start-up: the resource module of the user's language is
// used when it belongs to this build, rebuilt when it belongs to another, and
// passed over (with a message) when it is not a usable module at all.
#include "QorTrx/QorTrxSysInit.h"

#include <windows.h>

#include <memory>

#include "QorLX/QorLXFlashMsg.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxUtils.h"
#include "win/FormDefaults.h"
#include "win/Modules.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

namespace QorTrxSysInit {

namespace {

void ShowMessageBox(const WideString& text) { MessageBoxW(nullptr, win::WStr(text), L"", MB_OK | MB_TASKMODAL); }

// A module that is damaged (its headers or resources reach past the file, or
// it is no image at all) or whose forms do not read counts as not prepared,
// like one without an id map or identity: the program runs with its own
// resources instead of stopping.
bool IsUsableModule(const WideString& exeName, const WideString& moduleName) {
    try {
        return QorTrxResourceUtils::ModuleDefect(exeName, moduleName).empty();
    } catch (const rtl::Exception&) {
        return false;
    }
}

// The flash message while forms are read and while a module is rebuilt.
std::unique_ptr<rtl::TObject> ShowFlash(const WideString& text) {
    return std::unique_ptr<rtl::TObject>(QorLXFlashMsg::ShowFlashMessage(text));
}

} // namespace

TShowMessageProc ShowMessageProc = &ShowMessageBox;

const char16_t SNotPrepared[] = u"The translation resource was not properly prepared.  The application will run without a translation.";

void InitTranslation() {
    using namespace QorTrxResourceUtils;
    HINSTANCE program = win::MainInstance();
    if (CurrentResourceInstance() == program) return;

    WideString moduleName = GetResourceModuleName();
    WideString exeName = win::ProgramFileName();
    if (!IsUsableModule(exeName, moduleName)) {
        ShowMessageProc(SNotPrepared);
        SetResourceInstance(program);
        return;
    }
    QorTrxUtils::CheckLocaleCharset(QorTrxUtils::ModuleLanguage(exeName, moduleName));
    if (QorTrxUtils::SameModuleGuid(exeName, moduleName)) return;

    // The module is unloaded so that its file can be replaced.
    SetResourceInstance(program);
    try {
        UpdateTranslationModule(exeName, moduleName);
    } catch (const rtl::Exception& e) {
        ShowMessageProc(e.Message());
        return;
    }
    if (HMODULE rebuilt = win::LoadLibraryExAuto(moduleName, LOAD_LIBRARY_AS_DATAFILE)) SetResourceInstance(rebuilt);
}

void Initialize() {
    // Resource strings already load as wide text from the resource instance;
    // what remains is the font new forms start from.
    WideString dialogFont = win::DialogFontSubstitute();
    if (!dialogFont.empty()) win::SetDefaultFontName(dialogFont);
    QorTrxDfmUtils::ShowBusyMessage = &ShowFlash;
    InitTranslation();
}

void Finalize() {}

} // namespace QorTrxSysInit
