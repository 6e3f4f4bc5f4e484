// Resource reading and writing on modules, through the system's resource
// calls; the PE sections are read through the bounds-checked image reader.
#include "QorTrx/QorTrxResourceUtils.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "QorLX/QorLXUtils.h"
#include "ResStrings.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/StringTable.h"
#include "rtl/Format.h"
#include "win/Modules.h"
#include "win/WinApi.h"

namespace QorTrxResourceUtils {

namespace {

using BeginUpdateFn = HANDLE(WINAPI*)(LPCWSTR, BOOL);
using UpdateFn = BOOL(WINAPI*)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
using EndUpdateFn = BOOL(WINAPI*)(HANDLE, BOOL);

// The update library: loaded once on the 9x family, freed at Finalize.
HMODULE g_updateLib = nullptr;
BeginUpdateFn g_begin = nullptr;
UpdateFn g_update = nullptr;
EndUpdateFn g_end = nullptr;

void RequireUpdateLibrary() {
    if (!LoadUpdateLibrary())
        throw rtl::EQorGeneralError(win::LoadResString(QorTrxResourceUtils::Res::SNoTranslationUpdates));
}

void Check(bool ok) {
    if (!ok) win::RaiseLastOSError();
}

LPCWSTR RcData() { return reinterpret_cast<LPCWSTR>(RT_RCDATA); }
LPCWSTR RtString() { return reinterpret_cast<LPCWSTR>(RT_STRING); }

rtl::TObject* IdObject(uint32_t id) { return reinterpret_cast<rtl::TObject*>(static_cast<uintptr_t>(id)); }

// The bytes of a found resource; raises the last system error on a zero result.
std::pair<const void*, DWORD> LockedResource(HMODULE module, HRSRC info) {
    Check(info != nullptr);
    HGLOBAL global = LoadResource(module, info);
    Check(global != nullptr);
    const void* data = LockResource(global);
    Check(data != nullptr);
    DWORD size = SizeofResource(module, info);
    if (size == 0 && GetLastError() != ERROR_SUCCESS) win::RaiseLastOSError();
    return {data, size};
}

// Exceptions do not cross the system's enumeration frames: a callback keeps
// the first one and stops the enumeration; the caller raises it again.
struct EnumState {
    HMODULE Module;
    rtl::TQorStringList* List;
    std::exception_ptr Error;
};

template <typename F>
BOOL Guarded(LONG_PTR param, F&& body) {
    auto* state = reinterpret_cast<EnumState*>(param);
    try {
        body(state);
        return TRUE;
    } catch (...) {
        state->Error = std::current_exception();
        return FALSE;
    }
}

// One resource: owned copies of named types and names, then its bytes; the
// narrow calls on the 9x family find it by its narrow names.
void AddResource(EnumState* state, HMODULE module, WideString type, WideString name, LPCWSTR typeId, LPCWSTR nameId,
                 WORD language, LPCSTR narrowType, LPCSTR narrowName) {
    auto res = std::make_unique<TResData>();
    res->TypeText = std::move(type);
    res->NameText = std::move(name);
    res->ResType = typeId ? typeId : win::WStr(res->TypeText);
    res->ResName = nameId ? nameId : win::WStr(res->NameText);
    res->Language = language;
    HRSRC info = narrowType ? FindResourceExA(module, narrowType, narrowName, language)
                            : FindResourceExW(module, res->ResType, res->ResName, language);
    auto [data, size] = LockedResource(module, info);
    res->Data = data;
    res->Size = static_cast<int32_t>(size);
    // The list owns what it holds: let go only once it has taken the entry.
    state->List->Add(res->NameText, res.get());
    res.release();
}

template <typename Char>
WideString TextOf(const Char* value) {
    if (IS_INTRESOURCE(value)) return {};
    if constexpr (sizeof(Char) == 1)
        return rtl::AnsiToWide(value);
    else
        return win::FromW(value);
}
template <typename Char>
LPCWSTR IdOf(const Char* value) {
    return IS_INTRESOURCE(value) ? reinterpret_cast<LPCWSTR>(value) : nullptr;
}

BOOL CALLBACK EnumLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        AddResource(state, module, TextOf(type), TextOf(name), IdOf(type), IdOf(name), language, nullptr, nullptr);
    });
}

BOOL CALLBACK EnumName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        if (!EnumResourceLanguagesW(module, type, name, EnumLanguage, param) && !state->Error) win::RaiseLastOSError();
        if (state->Error) std::rethrow_exception(state->Error);
    });
}

BOOL CALLBACK EnumType(HMODULE module, LPWSTR type, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        if (!EnumResourceNamesW(module, type, EnumName, param) && !state->Error) win::RaiseLastOSError();
        if (state->Error) std::rethrow_exception(state->Error);
    });
}

BOOL CALLBACK EnumLanguageA(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        AddResource(state, module, TextOf(type), TextOf(name), IdOf(type), IdOf(name), language, type, name);
    });
}

BOOL CALLBACK EnumNameA(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        if (!EnumResourceLanguagesA(module, type, name, EnumLanguageA, param) && !state->Error) win::RaiseLastOSError();
        if (state->Error) std::rethrow_exception(state->Error);
    });
}

BOOL CALLBACK EnumTypeA(HMODULE module, LPSTR type, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        if (!EnumResourceNamesA(module, type, EnumNameA, param) && !state->Error) win::RaiseLastOSError();
        if (state->Error) std::rethrow_exception(state->Error);
    });
}

pe::Bytes ReadWholeFile(const WideString& fileName) {
    HANDLE file = CreateFileW(win::WStr(fileName), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) win::RaiseLastOSError();
    std::unique_ptr<void, decltype(&CloseHandle)> guard(file, &CloseHandle);
    LARGE_INTEGER size;
    Check(GetFileSizeEx(file, &size));
    if (size.QuadPart > 0x7FFFFFFF) throw rtl::EQorInternalError(u"File too large: " + fileName);
    pe::Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty()) Check(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    bytes.resize(got);
    return bytes;
}

// The section's header, when the file is a PE image that has it.
std::optional<pe::Section> FindPeSection(const pe::Bytes& file, const std::string& sectionName) {
    pe::Image image = pe::ReadImage(pe::ByteView(file));
    if (const pe::Section* s = image.FindSection(sectionName)) return *s;
    return std::nullopt;
}

} // namespace

bool LoadUpdateLibrary() {
    if (g_updateLib) return true;
    HMODULE lib = LoadLibraryW(L"qor_unicows.dll");
    if (!lib) return false;
    g_begin = reinterpret_cast<BeginUpdateFn>(reinterpret_cast<void*>(GetProcAddress(lib, "BeginUpdateResourceW")));
    g_update = reinterpret_cast<UpdateFn>(reinterpret_cast<void*>(GetProcAddress(lib, "UpdateResourceW")));
    g_end = reinterpret_cast<EndUpdateFn>(reinterpret_cast<void*>(GetProcAddress(lib, "EndUpdateResourceW")));
    if (!g_begin || !g_update || !g_end) {
        FreeLibrary(lib);
        g_begin = nullptr;
        g_update = nullptr;
        g_end = nullptr;
        return false;
    }
    g_updateLib = lib;
    return true;
}

HANDLE BeginResourceUpdate(const WideString& fileName, bool deleteExisting) {
    if (!win::IsWin9x()) return BeginUpdateResourceW(win::WStr(fileName), deleteExisting);
    RequireUpdateLibrary();
    return g_begin(win::WStr(fileName), deleteExisting);
}

TResourceWriteFilter ResourceWriteFilter = nullptr;

bool WriteResource(HANDLE update, LPCWSTR resType, LPCWSTR resName, uint16_t language, const void* data, DWORD size) {
    if (ResourceWriteFilter && !ResourceWriteFilter(resType, resName)) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    void* bytes = const_cast<void*>(data);
    if (!win::IsWin9x()) return UpdateResourceW(update, resType, resName, language, bytes, size);
    RequireUpdateLibrary();
    return g_update(update, resType, resName, language, bytes, size);
}

bool EndResourceUpdate(HANDLE update, bool discard) {
    if (!win::IsWin9x()) return EndUpdateResourceW(update, discard);
    RequireUpdateLibrary();
    return g_end(update, discard);
}

void SaveRcText(HANDLE update, const WideString& resName, WideStringView text) {
    WideString upper = resName;
    if (!upper.empty()) CharUpperBuffW(win::WBuf(upper), static_cast<DWORD>(upper.size()));
    if (upper != resName) throw rtl::Exception(u"Internal Error: SaveRcText.ResName must be upper case.");
    Check(WriteResource(update, RcData(), win::WStr(resName), 0, text.data(), static_cast<DWORD>(text.size() * 2)));
}

uint32_t StringIdOfItem(const rtl::TQorStringList& block, int index) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.Objects(index)));
}

void WriteStringTables(HANDLE update, const rtl::TQorStringList& blocks) {
    for (int b = 0; b < blocks.Count(); ++b) {
        auto* block = static_cast<const rtl::TQorStringList*>(blocks.Objects(b));
        if (!block || block->Count() == 0) continue;
        uint32_t number = pe::StringBlockOf(StringIdOfItem(*block, 0));
        pe::StringBlock entries;
        for (int i = 0; i < block->Count(); ++i) {
            uint32_t id = StringIdOfItem(*block, i);
            if (pe::StringBlockOf(id) == number) entries[id % 16] = block->Strings(i);
        }
        pe::Bytes bytes = pe::WriteStringBlock(entries);
        Check(WriteResource(update, RtString(), MAKEINTRESOURCEW(number), 0, bytes.data(), static_cast<DWORD>(bytes.size())));
    }
}

void CopyModuleResources(const WideString& sourceFile, const WideString& destFile) {
    bool hasMap = HasPeSection(sourceFile, "QOR.DRC");
    WideString map = hasMap ? ReadPeSectionText(sourceFile, "QOR.DRC") : WideString();
    win::ModuleHandle source(LoadDataFile(sourceFile));
    rtl::TQorStringList list;
    list.OwnsObjects = true;
    EnumModuleResources(source.get(), list);
    HANDLE update = BeginResourceUpdate(destFile, true);
    Check(update != nullptr);
    try {
        for (int i = 0; i < list.Count(); ++i) {
            auto* r = static_cast<TResData*>(list.Objects(i));
            Check(WriteResource(update, r->ResType, r->ResName, r->Language, r->Data, static_cast<DWORD>(r->Size)));
        }
        if (hasMap) SaveRcText(update, u"QOR.DRC", map);
    } catch (...) {
        EndResourceUpdate(update, true);
        throw;
    }
    Check(EndResourceUpdate(update, false));
}

void EnumModuleResources(HMODULE module, rtl::TQorStringList& list) {
    EnumState state{module, &list, nullptr};
    BOOL ok = win::IsWin9x() ? EnumResourceTypesA(module, EnumTypeA, reinterpret_cast<LONG_PTR>(&state))
                             : EnumResourceTypesW(module, EnumType, reinterpret_cast<LONG_PTR>(&state));
    if (state.Error) std::rethrow_exception(state.Error);
    if (!ok) win::RaiseLastOSError();
}

void ParseStringBlock(const TResData& resource, rtl::TQorStringList& list) {
    if (!resource.NameIsId()) return;
    uint32_t number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(resource.ResName));
    pe::StringBlock block =
        pe::ReadStringBlock(pe::ByteView(static_cast<const uint8_t*>(resource.Data), static_cast<size_t>(resource.Size)), number);
    for (uint32_t i = 0; i < 16; ++i)
        if (!block[i].empty()) list.Add(block[i], IdObject(pe::StringIdOf(number, i)));
}

void ReadStringTables(HMODULE module, rtl::TQorStringList& blocks) {
    blocks.Clear();
    blocks.OwnsObjects = true;
    rtl::TQorStringList resources;
    resources.OwnsObjects = true;
    EnumModuleResources(module, resources);
    for (int i = 0; i < resources.Count(); ++i) {
        auto* r = static_cast<TResData*>(resources.Objects(i));
        if (!r->TypeIsId() || r->ResType != RtString()) continue;
        auto block = std::make_unique<rtl::TQorStringList>();
        ParseStringBlock(*r, *block);
        blocks.Add(WideString(), block.get());   // blocks owns its objects
        block.release();
    }
}

void SetTableString(rtl::TQorStringList& blocks, uint32_t id, WideStringView text) {
    for (int b = 0; b < blocks.Count(); ++b) {
        auto* block = static_cast<rtl::TQorStringList*>(blocks.Objects(b));
        if (!block || block->Count() == 0 || pe::StringBlockOf(StringIdOfItem(*block, 0)) != pe::StringBlockOf(id)) continue;
        for (int i = 0; i < block->Count(); ++i)
            if (StringIdOfItem(*block, i) == id) {
                block->SetStrings(i, WideString(text));
                return;
            }
        return;
    }
}

bool HasRcText(HMODULE module, const WideString& resName) {
    return FindResourceW(module, win::WStr(resName), RcData()) != nullptr;
}

WideString ReadRcText(HMODULE module, const WideString& resName) {
    if (!HasRcText(module, resName)) return {};
    auto [data, size] = LockedResource(module, FindResourceW(module, win::WStr(resName), RcData()));
    return pe::ReadTextResource(pe::ByteView(static_cast<const uint8_t*>(data), size));
}

void ListFormResources(HMODULE module, rtl::TQorStringList& names) {
    names.Clear();
    rtl::TQorStringList resources;
    resources.OwnsObjects = true;
    EnumModuleResources(module, resources);
    for (int i = 0; i < resources.Count(); ++i) {
        auto* r = static_cast<TResData*>(resources.Objects(i));
        // Forms are always named; an integer-named RCDATA is something else.
        if (!r->TypeIsId() || r->ResType != RcData() || r->NameIsId()) continue;
        auto* p = static_cast<const uint8_t*>(r->Data);
        bool binary = (r->Size >= 1 && p[0] == 0xFF) || (r->Size >= 4 && p[0] == 'T' && p[1] == 'P' && p[2] == 'F' && p[3] == '0');
        if (binary) names.Add(rtl::AnsiToWide(rtl::WideToAnsi(r->NameText)));
    }
}

bool HasPeSection(const WideString& fileName, const std::string& sectionName) {
    try {
        return FindPeSection(ReadWholeFile(fileName), sectionName).has_value();
    } catch (const rtl::Exception&) {
        return false;
    }
}

WideString ReadPeSectionText(const WideString& fileName, const std::string& sectionName) {
    if (!HasPeSection(fileName, sectionName)) return {};
    pe::Bytes file = ReadWholeFile(fileName);
    std::optional<pe::Section> s = FindPeSection(file, sectionName);
    if (!s) return {};
    uint64_t requested = std::min(s->VirtualSize, s->SizeOfRawData);
    uint64_t available = s->PointerToRawData < file.size() ? file.size() - s->PointerToRawData : 0;
    if (available < requested)
        throw rtl::EQorInternalError(rtl::Format(u"%d bytes were requested.  %d bytes were returned.",
                                                 {static_cast<int64_t>(requested), static_cast<int64_t>(available)}));
    return pe::ReadSectionText(pe::ByteView(file), *s);
}

bool IsIntactModule(const WideString& fileName) {
    try {
        pe::Bytes file = ReadWholeFile(fileName);
        pe::Image image = pe::ReadImage(pe::ByteView(file));
        pe::ReadResources(pe::ByteView(file), image);
        return true;
    } catch (const rtl::Exception&) {
        return false;
    }
}

HMODULE LoadDataFile(const WideString& fileName) {
    HMODULE module = LoadLibraryExW(win::WStr(fileName), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) win::RaiseLastOSError();
    return module;
}

bool IsLoadableModule(const WideString& fileName) { return win::IsLoadableDataFile(fileName); }

WideString GetResourceModuleName() {
    WideString exe = QorLXUtils::GetLongPath(QorLXUtils::GetProgramFileName());
    WideString overrideExt = win::ResourceModuleOverride(exe);
    WideString own = QorLXUtils::GetLongPath(win::ProgramFileName());
    if (CurrentResourceInstance() == win::MainInstance()) return own;
    WideString file = win::FindResourceModule(own, overrideExt);
    if (file.empty()) throw rtl::EQorInternalError(u"Internal Error: Can not determine resource module.");
    return file;
}

HINSTANCE CurrentResourceInstance() { return win::CurrentResourceInstance(); }

HINSTANCE SetResourceInstance(HINSTANCE handle) {
    HINSTANCE current = win::CurrentResourceInstance();
    if (current != win::MainInstance() && current != handle) FreeLibrary(current);
    win::SetResourceInstance(handle);
    return handle;
}

void Initialize() {}

void Finalize() {
    if (g_updateLib) FreeLibrary(g_updateLib);
    g_updateLib = nullptr;
    g_begin = nullptr;
    g_update = nullptr;
    g_end = nullptr;
}

} // namespace QorTrxResourceUtils
