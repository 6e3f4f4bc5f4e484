// Unit QorTrxUtils: the list of languages the installed locales offer, the
// dictionary between language ids and the abbreviations that name resource
// modules.
#pragma once
#include <cstdint>
#include <vector>

#include "rtl/Classes.h"

namespace QorTrxUtils {

using rtl::WideString;
using rtl::WideStringView;

// Entries "Abbrev|Name" with the 16-bit language id as object, sorted
// case-insensitively. Abbrev is a locale's three-letter abbreviation, the
// sub-language in two hex digits + "." + the abbreviation when that was
// taken, or two letters for a language as a whole (sub-language 0).
// One installed locale: its id (sort order included) and its three-letter
// abbreviation.
struct TQorTrxLocale {
    uint32_t Id;
    WideString Abbrev;
};

class TQorTrxLangs : public rtl::TObject {
public:
    // From the system's installed locales.
    TQorTrxLangs();
    // From the locales given, in that order (names still come from the system).
    explicit TQorTrxLangs(const std::vector<TQorTrxLocale>& locales);
    ~TQorTrxLangs() override;

    int Count() const { return list_.Count(); }
    WideString Abbrev(int index) const;
    uint16_t LangId(int index) const;
    // The entry with that abbreviation (one leading "." ignored), or -1.
    int IndexOfAbbrev(WideStringView abbrev) const;
    // The first entry with the low 16 bits of langId, or -1.
    int IndexOfLangId(uint32_t langId) const;
    // "???" when no entry has the id.
    WideString AbbrevOfLangId(uint32_t langId) const;
    // 0 when no entry has the abbreviation.
    uint16_t LangIdOfAbbrev(WideStringView abbrev) const;

    // The whole entry text, for listings.
    const WideString& Entry(int index) const { return list_.Strings(index); }

private:
    void BuildList(const std::vector<TQorTrxLocale>& locales);
    rtl::TQorStringList list_;
};

// --- Resource modules --------------------------------------------------------
// ExeName itself for the executable's own language, else ExeName with the
// extension "." + AbbrevOfLangId(Lang) ("???" for an unknown language).
WideString ModuleFileForLanguage(const WideString& exeName, uint32_t lang);
// The executable's language for ExeName itself, else the language of the
// module name's extension (0 when unknown).
uint16_t ModuleLanguage(const WideString& exeName, const WideString& moduleName);
// The build identity "QOR_TRX_GUID" (the placeholder counts as none), else
// "QOR.GUID"; empty when neither is there.
WideString ReadModuleGuid(const WideString& fileName);
// True when the two files carry the same identity (ReadModuleGuid of each,
// compared with case; two files without one count as the same).
bool SameModuleGuid(const WideString& fileName1, const WideString& fileName2);
// Has the id map "QOR.DRC" (section or RCDATA) and an identity.
bool IsModulePrepared(const WideString& fileName);
// Raises EQorInternalError when the module is not prepared.
void CheckModulePrepared(const WideString& fileName);
// On the 9x family, warns when the system code page cannot show the language.
void CheckLocaleCharset(uint32_t lang);
// Shows the warning: a message box with one OK button, centred on the screen,
// by default; tests put a recorder here.
using TShowWarningProc = void (*)(const WideString& text);
extern TShowWarningProc ShowLocaleWarning;

// The run's language list; exists between Initialize and Finalize.
extern TQorTrxLangs* TrxLangs;

void Initialize();
void Finalize();

} // namespace QorTrxUtils
