// Module list and resource strings.
#include "Modules.h"

#include "Files.h"
#include "Registry.h"
#include "SysCalls.h"

namespace win {

namespace {
HINSTANCE g_resourceInstance = nullptr;
bool g_resourceInstanceChosen = false;

// ExeName with the extension (what follows the last "." of the file name
// part) replaced by "." + Ext; a name without one gets it appended.
WideString WithExtension(const WideString& exeName, const WideString& ext) {
    size_t dot = exeName.find_last_of(u'.');
    size_t sep = exeName.find_last_of(u"\\/:");
    WideString base = dot == WideString::npos || (sep != WideString::npos && dot < sep) ? exeName : exeName.substr(0, dot);
    return base + u"." + ext;
}

// The resource module that the first request chose and its file name, for as
// long as it stays the resource instance.
HINSTANCE g_chosenInstance = nullptr;
WideString g_chosenFile;

// The file loaded as a data file when it exists, is not a folder and loads;
// null otherwise.
HMODULE LoadIfDataFile(const WideString& fileName) {
    return FileExists(fileName) ? LoadLibraryExAuto(fileName, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
}

// FindResourceModule's search; the module found is kept loaded in Loaded
// when asked for, so that choosing it does not load it a second time.
WideString SearchResourceModule(const WideString& exeName, const WideString& overrideExt, HMODULE* loaded) {
    WideString abbrev = GetLocaleInfoAuto(GetThreadLocale(), LOCALE_SABBREVLANGNAME, 16).value_or(WideString());
    WideString candidates[] = {overrideExt, abbrev, abbrev.substr(0, 2)};
    for (const WideString& ext : candidates) {
        if (ext.empty()) continue;
        WideString file = WithExtension(exeName, ext);
        HMODULE module = LoadIfDataFile(file);
        if (!module) continue;
        if (loaded) *loaded = module;
        else FreeLibrary(module);
        return file;
    }
    return {};
}

void ChooseResourceInstance() {
    g_resourceInstanceChosen = true;
    WideString exe = ProgramFileName();
    if (std::optional<WideString> longName = GetLongPathNameAuto(exe)) exe = *longName;
    WideString overrideExt;
    try {
        overrideExt = ResourceModuleOverride(exe);
    } catch (const rtl::Exception&) {
        // A damaged override must not keep the program from its own resources.
    }
    HMODULE module = nullptr;
    WideString file = SearchResourceModule(exe, overrideExt, &module);
    if (!module) return;
    g_resourceInstance = g_chosenInstance = module;
    g_chosenFile = file;
}
}

HINSTANCE MainInstance() { return GetModuleHandleA(nullptr); }

HINSTANCE CurrentResourceInstance() {
    if (!g_resourceInstanceChosen) ChooseResourceInstance();
    return g_resourceInstance ? g_resourceInstance : MainInstance();
}

HINSTANCE SetResourceInstance(HINSTANCE instance) {
    HINSTANCE previous = CurrentResourceInstance();
    g_resourceInstance = instance == MainInstance() ? nullptr : instance;
    if (g_resourceInstance != g_chosenInstance) {
        // Once replaced the chosen module may be unloaded, and its handle
        // given to another file.
        g_chosenInstance = nullptr;
        g_chosenFile.clear();
    }
    return previous;
}

WideString ChosenResourceModuleFile() { return g_chosenFile; }

WideString LoadResString(unsigned id) {
    // Find the block ourselves: LoadString cannot tell an empty string from
    // a missing one, and its buffer form cuts at embedded NULs.
    HINSTANCE instance = CurrentResourceInstance();
    HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), reinterpret_cast<LPCWSTR>(RT_STRING));
    if (!info) return {};
    HGLOBAL global = LoadResource(instance, info);
    auto p = static_cast<const uint16_t*>(global ? LockResource(global) : nullptr);
    DWORD size = SizeofResource(instance, info) / 2;
    if (!p) return {};
    DWORD at = 0;
    for (unsigned i = 0; i < (id & 15); ++i) {
        if (at >= size) return {};
        at += 1 + p[at];
    }
    if (at >= size || at + 1 + p[at] > size) return {};
    return WideString(reinterpret_cast<const char16_t*>(p + at + 1), p[at]);
}

WideString ResourceModuleOverride(const WideString& exeName) {
    static const struct {
        HKEY Root;
        const char16_t* Key;
    } keys[] = {
        {HKEY_CURRENT_USER, u"Software\\Borland\\Locales"},
        {HKEY_LOCAL_MACHINE, u"Software\\Borland\\Locales"},
        {HKEY_CURRENT_USER, u"Software\\Borland\\Delphi\\Locales"},
    };
    for (const auto& k : keys) {
        TQorRegistry reg(KEY_READ);
        reg.RootKey = k.Root;
        if (!reg.OpenKeyReadOnly(k.Key)) continue;
        WideString value = reg.ReadString(exeName);
        return value.empty() ? reg.ReadString(u"") : value;
    }
    return {};
}

bool IsLoadableDataFile(const WideString& fileName) {
    HMODULE module = LoadIfDataFile(fileName);
    if (!module) return false;
    FreeLibrary(module);
    return true;
}

WideString FindResourceModule(const WideString& exeName, const WideString& overrideExt) {
    return SearchResourceModule(exeName, overrideExt, nullptr);
}

WideString ProgramFileName() {
    // A name that fills the buffer may have been cut: try again with more room.
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        std::optional<WideString> name = GetModuleFileNameAuto(nullptr, capacity);
        if (!name) return {};
        if (name->size() + 1 < capacity || capacity >= 32768) return *name;
    }
}

} // namespace win
