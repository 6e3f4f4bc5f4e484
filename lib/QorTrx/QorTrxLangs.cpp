// The language list, built from the system's installed locales.
#include <cstdlib>
#include <vector>

#include "QorTrx/QorTrxUtils.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"

namespace QorTrxUtils {

TQorTrxLangs* TrxLangs = nullptr;

namespace {

std::vector<TQorTrxLocale>* g_enumerated = nullptr;

char16_t HexDigit(unsigned v) { return static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + v - 10); }

void CollectLocaleId(LCID id) {
    if (auto abbrev = win::GetLocaleInfoAuto(id, LOCALE_SABBREVLANGNAME, 16); abbrev && !abbrev->empty())
        g_enumerated->push_back({id, *abbrev});
}

BOOL CALLBACK CollectLocale(LPWSTR text) {
    CollectLocaleId(static_cast<LCID>(wcstoul(text, nullptr, 16)));
    return TRUE;
}

BOOL CALLBACK CollectLocaleA(LPSTR text) {
    CollectLocaleId(static_cast<LCID>(strtoul(text, nullptr, 16)));
    return TRUE;
}

// The installed locales that have an abbreviation, in the system's order.
std::vector<TQorTrxLocale> Languages() {
    std::vector<TQorTrxLocale> result;
    g_enumerated = &result;
    if (win::IsWin9x())
        EnumSystemLocalesA(CollectLocaleA, LCID_INSTALLED);
    else
        EnumSystemLocalesW(CollectLocale, LCID_INSTALLED);
    g_enumerated = nullptr;
    return result;
}

rtl::TObject* AsObject(uint16_t langId) { return reinterpret_cast<rtl::TObject*>(static_cast<uintptr_t>(langId)); }
uint16_t FromObject(rtl::TObject* object) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object)); }

} // namespace

TQorTrxLangs::TQorTrxLangs() { BuildList(Languages()); }

TQorTrxLangs::TQorTrxLangs(const std::vector<TQorTrxLocale>& locales) { BuildList(locales); }

TQorTrxLangs::~TQorTrxLangs() = default;

void TQorTrxLangs::BuildList(const std::vector<TQorTrxLocale>& locales) {
    list_.SetSorted(true);
    list_.Duplicates = rtl::TDuplicates::dupError;
    std::vector<std::pair<WideString, uint16_t>> neutrals;
    for (const TQorTrxLocale& l : locales) {
        uint16_t primary = l.Id & 0x3FF;
        uint16_t sub = (l.Id >> 10) & 0x3F;
        uint16_t langId = static_cast<uint16_t>(primary + sub * 1024);
        WideString abbrev = l.Abbrev;
        int at;
        if (list_.Find(abbrev, at)) {
            // A second locale of the same language id (another sort order)
            // adds nothing; any other clash, even of a default sub-language,
            // gets the sub-language prefix rather than stopping the start-up.
            if (FromObject(list_.Objects(at)) == langId) continue;
            abbrev = WideString{HexDigit(sub >> 4), HexDigit(sub & 15), u'.'} + abbrev;
            if (list_.Find(abbrev, at)) continue;
        }
        list_.Add(abbrev, AsObject(langId));
        if (sub == 1) neutrals.emplace_back(l.Abbrev.substr(0, 2), primary);
    }

    for (const TQorTrxLocale& l : locales) {
        uint16_t primary = l.Id & 0x3FF;
        uint16_t sub = (l.Id >> 10) & 0x3F;
        if (sub == 1) continue;
        for (size_t i = 0; i < neutrals.size(); ++i) {
            if (neutrals[i].second != primary) continue;
            int at;
            // Two languages with the same two letters: the first keeps them.
            if (!list_.Find(neutrals[i].first, at)) list_.Add(neutrals[i].first, AsObject(primary));
            neutrals.erase(neutrals.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }

    list_.SetSorted(false);
    for (int i = 0; i < list_.Count(); ++i) {
        uint16_t langId = FromObject(list_.Objects(i));
        LCID locale = MAKELCID(langId, SORT_DEFAULT);
        LCTYPE type = (langId >> 10) != 0 ? LOCALE_SLANGUAGE : LOCALE_SENGLANGUAGE;
        WideString name = win::GetLocaleInfoAuto(locale, type, 255).value_or(WideString());
        list_.SetStrings(i, list_.Strings(i) + u"|" + name);
    }
    list_.SetSorted(true);
}

WideString TQorTrxLangs::Abbrev(int index) const {
    const WideString& s = list_.Strings(index);
    return s.substr(0, s.find(u'|'));
}

uint16_t TQorTrxLangs::LangId(int index) const { return FromObject(list_.Objects(index)); }

int TQorTrxLangs::IndexOfAbbrev(WideStringView abbrev) const {
    if (!abbrev.empty() && abbrev.front() == u'.') abbrev.remove_prefix(1);
    int at;
    list_.Find(WideString(abbrev) + u"|", at);
    if (at >= list_.Count()) return -1;
    return list_.CompareStrings(Abbrev(at), abbrev) == 0 ? at : -1;
}

int TQorTrxLangs::IndexOfLangId(uint32_t langId) const {
    uint16_t wanted = static_cast<uint16_t>(langId & 0xFFFF);
    for (int i = 0; i < list_.Count(); ++i)
        if (LangId(i) == wanted) return i;
    return -1;
}

WideString TQorTrxLangs::AbbrevOfLangId(uint32_t langId) const {
    int i = IndexOfLangId(langId);
    return i < 0 ? WideString(u"???") : Abbrev(i);
}

uint16_t TQorTrxLangs::LangIdOfAbbrev(WideStringView abbrev) const {
    int i = IndexOfAbbrev(abbrev);
    return i < 0 ? 0 : LangId(i);
}

void Initialize() { TrxLangs = new TQorTrxLangs(); }

void Finalize() {
    delete TrxLangs;
    TrxLangs = nullptr;
}

} // namespace QorTrxUtils
