// Resource reading and writing on modules, through the system's resource
// calls; the PE sections are read through the bounds-checked image reader.
#include "QorTrx/QorTrxResourceUtils.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "QorLX/QorLXUtils.h"
#include "QorTrx/QorTrxResourceFiles.h"
#include "QorTrx/QorTrxUtils.h"
#include "ResStrings.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/StringTable.h"
#include "rtl/Format.h"
#include "rtl/FormDesc.h"
#include "rtl/StrUtils.h"
#include "win/Modules.h"
#include "win/SysCalls.h"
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
    // A zero size is an error only when the system says so: clear what an
    // earlier call may have left behind.
    SetLastError(ERROR_SUCCESS);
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

// The system's resource enumeration in its narrow (9x family) and wide form.
template <typename Char>
struct ResourceCalls;

template <>
struct ResourceCalls<char> {
    using TypeProc = ENUMRESTYPEPROCA;
    using NameProc = ENUMRESNAMEPROCA;
    using LanguageProc = ENUMRESLANGPROCA;
    static BOOL Types(HMODULE m, TypeProc p, LONG_PTR l) { return EnumResourceTypesA(m, p, l); }
    static BOOL Names(HMODULE m, LPCSTR t, NameProc p, LONG_PTR l) { return EnumResourceNamesA(m, t, p, l); }
    static BOOL Languages(HMODULE m, LPCSTR t, LPCSTR n, LanguageProc p, LONG_PTR l) {
        return EnumResourceLanguagesA(m, t, n, p, l);
    }
    static HRSRC Find(HMODULE m, LPCSTR t, LPCSTR n, WORD language) { return FindResourceExA(m, t, n, language); }
    static WideString Text(LPCSTR value) { return rtl::AnsiToWide(value); }
};

template <>
struct ResourceCalls<wchar_t> {
    using TypeProc = ENUMRESTYPEPROCW;
    using NameProc = ENUMRESNAMEPROCW;
    using LanguageProc = ENUMRESLANGPROCW;
    static BOOL Types(HMODULE m, TypeProc p, LONG_PTR l) { return EnumResourceTypesW(m, p, l); }
    static BOOL Names(HMODULE m, LPCWSTR t, NameProc p, LONG_PTR l) { return EnumResourceNamesW(m, t, p, l); }
    static BOOL Languages(HMODULE m, LPCWSTR t, LPCWSTR n, LanguageProc p, LONG_PTR l) {
        return EnumResourceLanguagesW(m, t, n, p, l);
    }
    static HRSRC Find(HMODULE m, LPCWSTR t, LPCWSTR n, WORD language) { return FindResourceExW(m, t, n, language); }
    static WideString Text(LPCWSTR value) { return win::FromW(value); }
};

template <typename Char>
WideString TextOf(const Char* value) {
    return IS_INTRESOURCE(value) ? WideString() : ResourceCalls<Char>::Text(value);
}

// One resource: owned copies of named types and names, then its bytes, found
// again by the names the enumeration gave (narrow ones on the 9x family).
template <typename Char>
void AddResource(EnumState* state, HMODULE module, const Char* type, const Char* name, WORD language) {
    auto res = std::make_unique<TResData>();
    res->TypeText = TextOf(type);
    res->NameText = TextOf(name);
    res->ResType = IS_INTRESOURCE(type) ? reinterpret_cast<LPCWSTR>(type) : win::WStr(res->TypeText);
    res->ResName = IS_INTRESOURCE(name) ? reinterpret_cast<LPCWSTR>(name) : win::WStr(res->NameText);
    res->Language = language;
    auto [data, size] = LockedResource(module, ResourceCalls<Char>::Find(module, type, name, language));
    res->Data = data;
    res->Size = static_cast<int32_t>(size);
    // The list owns what it holds: let go only once it has taken the entry.
    state->List->Add(res->NameText, res.get());
    res.release();
}

template <typename Char>
BOOL CALLBACK EnumLanguage(HMODULE module, const Char* type, const Char* name, WORD language, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) { AddResource(state, module, type, name, language); });
}

template <typename Char>
BOOL CALLBACK EnumName(HMODULE module, const Char* type, Char* name, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        if (!ResourceCalls<Char>::Languages(module, type, name, &EnumLanguage<Char>, param) && !state->Error)
            win::RaiseLastOSError();
        if (state->Error) std::rethrow_exception(state->Error);
    });
}

template <typename Char>
BOOL CALLBACK EnumType(HMODULE module, Char* type, LONG_PTR param) {
    return Guarded(param, [&](EnumState* state) {
        if (!ResourceCalls<Char>::Names(module, type, &EnumName<Char>, param) && !state->Error) win::RaiseLastOSError();
        if (state->Error) std::rethrow_exception(state->Error);
    });
}

template <typename Char>
void EnumAll(HMODULE module, EnumState& state) {
    BOOL ok = ResourceCalls<Char>::Types(module, &EnumType<Char>, reinterpret_cast<LONG_PTR>(&state));
    if (state.Error) std::rethrow_exception(state.Error);
    if (!ok) win::RaiseLastOSError();
}

// The resources of one integer type, in the order EnumAll lists them; none
// when the module has resources but none of that type (a module without
// any raises, as EnumAll does).
template <typename Char>
void EnumOfType(HMODULE module, WORD type, EnumState& state) {
    const Char* typeId = reinterpret_cast<const Char*>(static_cast<ULONG_PTR>(type));
    SetLastError(NO_ERROR);
    BOOL ok = ResourceCalls<Char>::Names(module, typeId, &EnumName<Char>, reinterpret_cast<LONG_PTR>(&state));
    if (state.Error) std::rethrow_exception(state.Error);
    if (!ok && GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) win::RaiseLastOSError();
}

// Every resource of Module into List, or those of the integer type OnlyType
// alone when it is not zero; narrow on the 9x family.
void EnumResources(HMODULE module, rtl::TQorStringList& list, WORD onlyType) {
    EnumState state{module, &list, nullptr};
    if (win::IsWin9x()) {
        if (onlyType) EnumOfType<char>(module, onlyType, state);
        else EnumAll<char>(module, state);
    } else {
        if (onlyType) EnumOfType<wchar_t>(module, onlyType, state);
        else EnumAll<wchar_t>(module, state);
    }
}

// The file's bytes: the first Limit of them, or all of them when Limit is
// zero. Raises the system error when the file cannot be read.
pe::Bytes ReadFileBytes(const WideString& fileName, DWORD limit = 0) {
    HANDLE file = win::CreateFileAuto(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) win::RaiseLastOSError();
    std::unique_ptr<void, decltype(&CloseHandle)> guard(file, &CloseHandle);
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) win::RaiseLastOSError();
    const bool large = high != 0 || low > 0x7FFFFFFF;
    if (large && limit == 0) throw rtl::EQorInternalError(u"File too large: " + fileName);
    pe::Bytes bytes(limit != 0 && (large || limit < low) ? limit : low);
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

int FailOperationAt = -1;

bool OperationFails() {
    if (FailOperationAt < 0 || FailOperationAt-- > 0) return false;
    SetLastError(ERROR_WRITE_FAULT);
    return true;
}

bool LoadUpdateLibrary() {
    if (g_updateLib) return true;
    HMODULE lib = win::LoadLibraryAuto(u"qor_unicows.dll");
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

// The system's update calls on the NT family, looked up at run time: the 9x
// family lacks them, and an image that imports them would not load there.
template <class F>
F SystemUpdateCall(const char* name) {
    F call = win::SystemProc<F>("kernel32.dll", name);
    if (!call) win::RaiseOSError(ERROR_CALL_NOT_IMPLEMENTED);
    return call;
}

HANDLE BeginResourceUpdate(const WideString& fileName, bool deleteExisting) {
    if (!win::IsWin9x()) return SystemUpdateCall<BeginUpdateFn>("BeginUpdateResourceW")(win::WStr(fileName), deleteExisting);
    RequireUpdateLibrary();
    return g_begin(win::WStr(fileName), deleteExisting);
}

TResourceWriteFilter ResourceWriteFilter = nullptr;

bool WriteResource(HANDLE update, LPCWSTR resType, LPCWSTR resName, uint16_t language, const void* data, DWORD size) {
    if (ResourceWriteFilter && !ResourceWriteFilter(resType, resName)) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    if (OperationFails()) return false;
    void* bytes = const_cast<void*>(data);
    if (!win::IsWin9x()) return SystemUpdateCall<UpdateFn>("UpdateResourceW")(update, resType, resName, language, bytes, size);
    RequireUpdateLibrary();
    return g_update(update, resType, resName, language, bytes, size);
}

bool EndResourceUpdate(HANDLE update, bool discard) {
    if (!discard && OperationFails()) {
        EndResourceUpdate(update, true);
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    if (!win::IsWin9x()) return SystemUpdateCall<EndUpdateFn>("EndUpdateResourceW")(update, discard);
    RequireUpdateLibrary();
    return g_end(update, discard);
}

void SaveRcText(HANDLE update, const WideString& resName, WideStringView text) {
    WideString upper = resName;
    win::CharUpperAuto(upper);
    if (upper != resName) throw rtl::Exception(u"Internal Error: SaveRcText.ResName must be upper case.");
    Check(WriteResource(update, RcData(), win::WStr(resName), 0, text.data(), static_cast<DWORD>(text.size() * 2)));
}

uint32_t StringIdOfItem(const rtl::TQorStringList& block, int index) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.Objects(index)));
}

uint16_t BlockLanguage(const rtl::TQorStringList& block) {
    auto* read = dynamic_cast<const TStringTableBlock*>(&block);
    return read ? read->Language : 0;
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
        Check(WriteResource(update, RtString(), MAKEINTRESOURCEW(number), BlockLanguage(*block), bytes.data(),
                            static_cast<DWORD>(bytes.size())));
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
    if (!EndResourceUpdate(update, false)) RaiseUpdateFailed(destFile);
}

void EnumModuleResources(HMODULE module, rtl::TQorStringList& list) { EnumResources(module, list, 0); }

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
        auto block = std::make_unique<TStringTableBlock>();
        block->Language = r->Language;
        ParseStringBlock(*r, *block);
        blocks.Add(WideString(), block.get());   // blocks owns its objects
        block.release();
    }
}

void SetTableString(rtl::TQorStringList& blocks, uint32_t id, WideStringView text) {
    // The string goes to the first block of its number. The blocks are read
    // in the order of the module's resource directory, which lists string
    // tables by ascending number, so that block is looked for first where
    // that order puts it: after the block one number lower.
    auto numberAt = [&](int b) -> int64_t {
        auto* block = static_cast<rtl::TQorStringList*>(blocks.Objects(b));
        return block && block->Count() > 0 ? int64_t{pe::StringBlockOf(StringIdOfItem(*block, 0))} : -1;
    };
    const int64_t number = pe::StringBlockOf(id);
    rtl::TQorStringList* block = nullptr;
    if (blocks.Count() > 0 && numberAt(0) >= 0) {
        const int64_t guess = number - numberAt(0);
        if (guess >= 0 && guess < blocks.Count() && numberAt(static_cast<int>(guess)) == number &&
            (guess == 0 || numberAt(static_cast<int>(guess) - 1) == number - 1))
            block = static_cast<rtl::TQorStringList*>(blocks.Objects(static_cast<int>(guess)));
    }
    for (int b = 0; !block && b < blocks.Count(); ++b)
        if (numberAt(b) == number) block = static_cast<rtl::TQorStringList*>(blocks.Objects(b));
    if (!block) return;
    // A full block holds its sixteen strings in order.
    const int slot = static_cast<int>(id % 16);
    if (slot < block->Count() && StringIdOfItem(*block, slot) == id) {
        block->SetStrings(slot, WideString(text));
        return;
    }
    for (int i = 0; i < block->Count(); ++i)
        if (StringIdOfItem(*block, i) == id) {
            block->SetStrings(i, WideString(text));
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
    // Forms are RCDATA: the module's other resources (its string tables
    // above all) are not enumerated.
    EnumResources(module, resources, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(RT_RCDATA)));
    for (int i = 0; i < resources.Count(); ++i) {
        auto* r = static_cast<TResData*>(resources.Objects(i));
        // Forms are always named; an integer-named RCDATA is something else.
        if (!r->TypeIsId() || r->ResType != RcData() || r->NameIsId()) continue;
        auto* p = static_cast<const uint8_t*>(r->Data);
        bool binary = (r->Size >= 1 && p[0] == 0xFF) || (r->Size >= 4 && p[0] == 'T' && p[1] == 'P' && p[2] == 'F' && p[3] == '0');
        if (binary) names.Add(rtl::AnsiToWide(rtl::WideToAnsi(r->NameText)), IdObject(r->Language));
    }
}

bool HasPeSection(const WideString& fileName, const std::string& sectionName) {
    // The headers and the section table are at the start of the file; a
    // module of many megabytes is read whole only when they reach further.
    constexpr DWORD kHeadersRead = 64 * 1024;
    try {
        pe::Bytes start = ReadFileBytes(fileName, kHeadersRead);
        if (start.size() < kHeadersRead) return FindPeSection(start, sectionName).has_value();
        try {
            return FindPeSection(start, sectionName).has_value();
        } catch (const rtl::Exception&) {
            return FindPeSection(ReadFileBytes(fileName), sectionName).has_value();
        }
    } catch (const rtl::Exception&) {
        return false;
    }
}

WideString ReadPeSectionText(const WideString& fileName, const std::string& sectionName) {
    if (!HasPeSection(fileName, sectionName)) return {};
    pe::Bytes file = ReadFileBytes(fileName);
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
        pe::Bytes file = ReadFileBytes(fileName);
        pe::Image image = pe::ReadImage(pe::ByteView(file));
        pe::ReadResources(pe::ByteView(file), image);
        return true;
    } catch (const rtl::Exception&) {
        return false;
    }
}

WideString ModuleDefect(const WideString& exeName, const WideString& moduleName) {
    if (!IsIntactModule(moduleName))
        return u"it is damaged: its headers, sections or resources do not lie within the file, or it is no module at all";
    try {
        if (!QorTrxUtils::IsModulePrepared(moduleName))
            return u"it lacks the id map (QOR.DRC) or the build identity (QOR_TRX_GUID)";
        // The forms the program will load from it: its own, and any it holds
        // under the name of one of the program's.
        win::ModuleHandle module(LoadDataFile(moduleName));
        rtl::TQorStringList names;
        ListFormResources(module.get(), names);
        if (!rtl::WideSameText(exeName, moduleName)) {
            win::ModuleHandle program(LoadDataFile(exeName));
            rtl::TQorStringList programs;
            ListFormResources(program.get(), programs);
            for (int i = 0; i < programs.Count(); ++i) names.Add(programs.Strings(i));
        }
        for (int i = 0; i < names.Count(); ++i) {
            const WideString& name = names.Strings(i);
            HRSRC info = FindResourceW(module.get(), win::WStr(name), RcData());
            if (!info) continue;
            try {
                auto [data, size] = LockedResource(module.get(), info);
                rtl::ReadFormBinary(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
            } catch (const rtl::Exception& e) {
                return u"its form " + name + u" does not read (" + e.Message() + u")";
            }
        }
    } catch (const rtl::Exception& e) {
        return u"it does not load (" + e.Message() + u")";
    }
    return {};
}

void RaiseUpdateFailed(const WideString& fileName) {
    DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) win::RaiseOSError(error);
    throw rtl::EQorGeneralError(rtl::Format(
        u"The resources of %s could not be written: the system gave no reason (the disk may be full).", {fileName}));
}

HMODULE LoadDataFile(const WideString& fileName) {
    HMODULE module = win::LoadLibraryExAuto(fileName, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) win::RaiseLastOSError();
    return module;
}

bool IsLoadableModule(const WideString& fileName) { return win::IsLoadableDataFile(fileName); }

WideString GetResourceModuleName() {
    WideString program = QorLXUtils::GetProgramFileName();
    WideString exe = QorLXUtils::GetLongPath(program);
    WideString overrideExt = win::ResourceModuleOverride(exe);
    // Both names are the program's file name; the long form is worked out
    // once (each element costs a directory search).
    WideString own = win::ProgramFileName();
    own = own == program ? exe : QorLXUtils::GetLongPath(own);
    if (CurrentResourceInstance() == win::MainInstance()) return own;
    // The module that the run time chose at start-up came from this same
    // rule; it is not searched for (and loaded) again.
    WideString chosen = win::ChosenResourceModuleFile();
    if (!chosen.empty()) return chosen;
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
