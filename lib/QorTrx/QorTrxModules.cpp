// Resource modules: their names and languages, their identity and the
// "prepared" test that a module can be checked against its executable.
#include <windows.h>

#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxUtils.h"
#include "rtl/Format.h"
#include "win/Modules.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

namespace QorTrxUtils {

namespace {

void ShowWarningBox(const WideString& text) {
    // No owner window: the system centres such a box on the screen.
    MessageBoxW(nullptr, win::WStr(text), nullptr, MB_OK | MB_TASKMODAL);   // the 9x family has MessageBoxW
}

const char16_t kGuidPlaceholder[] = u"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";

// The extension is what follows the last "." of the file name part.
size_t ExtensionStart(const WideString& fileName) {
    size_t dot = fileName.find_last_of(u'.');
    size_t sep = fileName.find_last_of(u"\\/:");
    if (dot == WideString::npos || (sep != WideString::npos && dot < sep)) return WideString::npos;
    return dot;
}

bool SameFileName(const WideString& a, const WideString& b) {
    if (win::IsWin9x()) {
        std::string na = rtl::WideToAnsi(a), nb = rtl::WideToAnsi(b);
        return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, na.data(), static_cast<int>(na.size()), nb.data(),
                              static_cast<int>(nb.size())) == CSTR_EQUAL;
    }
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, win::WStr(a), static_cast<int>(a.size()), win::WStr(b),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

} // namespace

TShowWarningProc ShowLocaleWarning = &ShowWarningBox;

WideString ModuleFileForLanguage(const WideString& exeName, uint32_t lang) {
    if ((QorLXVerUtils::ReadTranslation(exeName) & 0xFFFF) == (lang & 0xFFFF)) return exeName;
    size_t dot = ExtensionStart(exeName);
    WideString base = dot == WideString::npos ? exeName : exeName.substr(0, dot);
    return base + u"." + TrxLangs->AbbrevOfLangId(lang);
}

uint16_t ModuleLanguage(const WideString& exeName, const WideString& moduleName) {
    if (SameFileName(exeName, moduleName)) return static_cast<uint16_t>(QorLXVerUtils::ReadTranslation(exeName) & 0xFFFF);
    size_t dot = ExtensionStart(moduleName);
    return dot == WideString::npos ? 0 : TrxLangs->LangIdOfAbbrev(WideStringView(moduleName).substr(dot));
}

namespace {

// The identity that a loaded module carries: its stamped GUID, or the
// fallback resource when the stamp is the placeholder or missing.
WideString ModuleGuid(HMODULE module) {
    WideString guid = QorTrxResourceUtils::ReadRcText(module, u"QOR_TRX_GUID");
    if (guid == kGuidPlaceholder) guid.clear();
    if (guid.empty()) guid = QorTrxResourceUtils::ReadRcText(module, u"QOR.GUID");
    return guid;
}

// A module that the process already holds for the file: the running program
// itself, or the resource module chosen at start-up while it is in use. Its
// resources are those of the file, which is not loaded a second time.
HMODULE HeldModule(const WideString& fileName) {
    if (fileName == win::ProgramFileName()) return win::MainInstance();
    WideString chosen = win::ChosenResourceModuleFile();
    if (!chosen.empty() && fileName == chosen) return win::CurrentResourceInstance();
    return nullptr;
}

} // namespace

WideString ReadModuleGuid(const WideString& fileName) {
    if (HMODULE held = HeldModule(fileName)) return ModuleGuid(held);
    win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(fileName));
    return ModuleGuid(module.get());
}

bool SameModuleGuid(const WideString& fileName1, const WideString& fileName2) {
    return ReadModuleGuid(fileName1) == ReadModuleGuid(fileName2);
}

bool IsModulePrepared(const WideString& fileName) {
    auto prepared = [&](HMODULE module) {
        bool hasMap = QorTrxResourceUtils::HasPeSection(fileName, "QOR.DRC") || QorTrxResourceUtils::HasRcText(module, u"QOR.DRC");
        return hasMap && !ModuleGuid(module).empty();
    };
    if (HMODULE held = HeldModule(fileName)) return prepared(held);
    win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(fileName));
    return prepared(module.get());
}

void CheckModulePrepared(const WideString& fileName) {
    if (!IsModulePrepared(fileName))
        throw rtl::EQorInternalError(
            rtl::Format(u"Internal Error: %s or %s resource not created.  (%s)", {u"QOR.DRC", u"QOR_TRX_GUID", fileName}));
}

void CheckLocaleCharset(uint32_t lang) {
    if (!win::IsWin9x()) return;
    LCID locale = MAKELCID(lang & 0xFFFF, SORT_DEFAULT);
    UINT codePage = GetACP();
    if (auto text = win::GetLocaleInfoAuto(locale, LOCALE_IDEFAULTANSICODEPAGE, 16)) {
        try {
            codePage = static_cast<UINT>(std::stoul(rtl::ToUtf8(*text)));
        } catch (const std::exception&) {
        }
    }
    if (codePage == 0 || codePage == GetACP()) return;
    WideString name = win::GetLocaleInfoAuto(locale, LOCALE_SENGLANGUAGE, 255).value_or(WideString());
    WideString message = rtl::Format(
        u"The current System Locale does not support the display of %s characters.\r\nThe user interface may appear garbled.", {name});
    ShowLocaleWarning(message);
}

} // namespace QorTrxUtils
