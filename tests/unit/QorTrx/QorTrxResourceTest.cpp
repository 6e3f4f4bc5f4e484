// Resource utilities and resource modules against small fixture modules.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <new>
#include <tuple>

#include "ChildRun.h"
#include "QorTrx/QorTrxMinimumDll.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxUtils.h"
#include "QorLX/QorLXUtils.h"
#include "pe/Image.h"
#include "pe/StringTable.h"
#include "win/MemoryManager.h"
#include "win/Modules.h"
#include "win/WinApi.h"

using namespace QorTrxResourceUtils;
using rtl::WideString;
using test_support::HostCalls;


namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

WideString ExeDir() {
    HostCalls host;
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    WideString path = win::FromW(buffer, n);
    return path.substr(0, path.find_last_of(u'\\'));
}
// The fixtures beside the tests; a child run elsewhere is told the folder.
WideString FixtureDir() {
    HostCalls host;
    wchar_t buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"MARROWIND_TRX_FIXTURES", buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? win::FromW(buffer, n) : ExeDir() + u"\\fixtures";
}
WideString Fixture(const WideString& name) { return FixtureDir() + u"\\" + name; }
std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

std::vector<char> FileBytes(const WideString& path) {
    HostCalls host;
    HANDLE file = CreateFileW(win::WStr(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// A scratch copy of a fixture, removed at the end of the test.
class ScratchCopy {
public:
    ScratchCopy(const WideString& source, const WideString& name) : path_(ExeDir() + u"\\trx_scratch_" + name) {
        HostCalls host;
        EXPECT_TRUE(CopyFileW(win::WStr(source), win::WStr(path_), FALSE));
    }
    ~ScratchCopy() {
        HostCalls host;
        DeleteFileW(win::WStr(path_));
    }
    const WideString& Path() const { return path_; }

private:
    WideString path_;
};

template <typename E, typename F>
void ExpectRaises(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(U8(e.Message()), message);
    }
}

// The template image written to a file beside the tests, removed at the end.
class TemplateCopy {
public:
    explicit TemplateCopy(const WideString& name) : path_(ExeDir() + u"\\trx_template_" + name) {
        HostCalls host;
        HANDLE f = CreateFileW(win::WStr(path_), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        auto image = QorTrxMinimumDll::MinimumDllImage();
        EXPECT_TRUE(WriteFile(f, image.data(), static_cast<DWORD>(image.size()), &written, nullptr));
        CloseHandle(f);
    }
    ~TemplateCopy() {
        HostCalls host;
        DeleteFileW(win::WStr(path_));
    }
    const WideString& Path() const { return path_; }

private:
    WideString path_;
};

rtl::TQorStringList* Block(const rtl::TQorStringList& blocks, int i) { return static_cast<rtl::TQorStringList*>(blocks.Objects(i)); }

struct Loaded {
    explicit Loaded(const WideString& file) : Module(LoadDataFile(file)) {}
    win::ModuleHandle Module;
};

using ResKey = std::tuple<WideString, WideString, uint16_t, std::string>;
ResKey KeyOf(const TResData& r) {
    WideString type = r.TypeIsId() ? u"#" + rtl::AnsiToWide(std::to_string(reinterpret_cast<uintptr_t>(r.ResType))) : r.TypeText;
    WideString name = r.NameIsId() ? u"#" + rtl::AnsiToWide(std::to_string(reinterpret_cast<uintptr_t>(r.ResName))) : r.NameText;
    return {type, name, r.Language, std::string(static_cast<const char*>(r.Data), static_cast<size_t>(r.Size))};
}
std::vector<ResKey> AllResources(const WideString& file) {
    Loaded m(file);
    rtl::TQorStringList list;
    list.OwnsObjects = true;
    EnumModuleResources(m.Module.get(), list);
    std::vector<ResKey> keys;
    for (int i = 0; i < list.Count(); ++i) keys.push_back(KeyOf(*static_cast<TResData*>(list.Objects(i))));
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

TEST(StringTables, BlocksWithGapsReadEditAndWriteBackInPlace) {
    rtl::TQorStringList blocks;
    {
        Loaded m(Fixture(u"fix_trx_strings.dll"));
        ReadStringTables(m.Module.get(), blocks);
    }
    ASSERT_EQ(blocks.Count(), 2);
    rtl::TQorStringList* first = Block(blocks, 0);
    ASSERT_EQ(first->Count(), 3);
    EXPECT_EQ(StringIdOfItem(*first, 0), 32u);
    EXPECT_EQ(StringIdOfItem(*first, 1), 34u);
    EXPECT_EQ(StringIdOfItem(*first, 2), 37u);
    EXPECT_EQ(first->Strings(1), u"two");

    SetTableString(blocks, 34, u"zwei");
    SetTableString(blocks, 33, u"empty entry");     // empty in the module: no place for it
    SetTableString(blocks, 200, u"missing block");  // no such block
    EXPECT_EQ(first->Count(), 3);
    EXPECT_EQ(Block(blocks, 1)->Count(), 1);
    EXPECT_EQ(first->Strings(1), u"zwei");

    ScratchCopy copy(Fixture(u"fix_trx_plain.dll"), u"strings.dll");
    HANDLE update = BeginResourceUpdate(copy.Path(), false);
    ASSERT_NE(update, nullptr);
    WriteStringTables(update, blocks);
    ASSERT_TRUE(EndResourceUpdate(update, false));

    Loaded m(copy.Path());
    HRSRC info = FindResourceW(m.Module.get(), MAKEINTRESOURCEW(3), reinterpret_cast<LPCWSTR>(RT_STRING));
    ASSERT_NE(info, nullptr);
    auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(m.Module.get(), info)));
    pe::StringBlock written = pe::ReadStringBlock(pe::ByteView(data, SizeofResource(m.Module.get(), info)));
    pe::StringBlock expected{u"zero", u"", u"zwei", u"", u"", u"five"};
    EXPECT_EQ(written, expected);
}

TEST(StringTables, AnEmptyBlockHoldsNoStringsAndACutBlockIsNamed) {
    rtl::TQorStringList blocks;
    {
        Loaded m(Fixture(u"fix_trx_empty_block.dll"));
        ReadStringTables(m.Module.get(), blocks);
    }
    ASSERT_EQ(blocks.Count(), 2);
    EXPECT_EQ(Block(blocks, 0)->Count(), 1);
    EXPECT_EQ(Block(blocks, 0)->Strings(0), u"zero");
    EXPECT_EQ(Block(blocks, 1)->Count(), 0);

    Loaded cut(Fixture(u"fix_trx_cut_block.dll"));
    ExpectRaises<rtl::EFormatError>([&] { ReadStringTables(cut.Module.get(), blocks); },
                                    "string table block 7: entry 0 (5 characters at offset 0x2) runs past the end of the block (4 bytes)");
}

// A list that refuses an entry (sorted, duplicates an error) must not leak the
// entry it refused.
TEST(StringTables, AListThatRefusesAnEntryLeaksNothing) {
    Loaded m(Fixture(u"fix_trx_strings.dll"));
    auto refusing = [](rtl::TQorStringList& list) {
        list.OwnsObjects = true;
        list.Duplicates = rtl::TDuplicates::dupError;
        list.SetSorted(true);
    };
    auto blocksRefused = [&] {
        rtl::TQorStringList blocks;
        refusing(blocks);
        EXPECT_THROW(ReadStringTables(m.Module.get(), blocks), rtl::EStringListError);   // both blocks are named ""
    };
    auto resourcesRefused = [&] {
        rtl::TQorStringList list;
        refusing(list);
        EXPECT_THROW(EnumModuleResources(m.Module.get(), list), rtl::EStringListError);   // id names are all ""
    };
    for (const std::function<void()>& call : {std::function<void()>(blocksRefused), std::function<void()>(resourcesRefused)}) {
        call();   // the first run fills what the process keeps for good
        long before = win::LiveBlockCount();
        call();
        EXPECT_EQ(win::LiveBlockCount(), before);
    }
}

TEST(TextResources, ReadAbsentAndPresentAndSaveOnlyUpperCaseNames) {
    {
        Loaded m(Fixture(u"fix_trx_prepared.dll"));
        EXPECT_TRUE(HasRcText(m.Module.get(), u"QOR_TRX_GUID"));
        EXPECT_EQ(ReadRcText(m.Module.get(), u"QOR_TRX_GUID"), u"{11111111-2222-3333-4444-555555555555}");
        EXPECT_FALSE(HasRcText(m.Module.get(), u"QOR_TRX_XRC"));
        EXPECT_EQ(ReadRcText(m.Module.get(), u"QOR_TRX_XRC"), u"");
    }
    ScratchCopy copy(Fixture(u"fix_trx_plain.dll"), u"text.dll");
    HANDLE update = BeginResourceUpdate(copy.Path(), false);
    ASSERT_NE(update, nullptr);
    ExpectRaises<rtl::Exception>([&] { SaveRcText(update, u"Qor.Drc", u"x"); },
                                 "Internal Error: SaveRcText.ResName must be upper case.");
    SaveRcText(update, u"QOR.DRC", u"65535=Unit_SName\r\n");
    ASSERT_TRUE(EndResourceUpdate(update, false));
    Loaded m(copy.Path());
    EXPECT_EQ(ReadRcText(m.Module.get(), u"QOR.DRC"), u"65535=Unit_SName\r\n");
}

TEST(FormResources, OnlyNamedBinaryFormDescriptionsAreListed) {
    Loaded m(Fixture(u"fix_trx_strings.dll"));
    rtl::TQorStringList names;
    names.Add(u"stale");
    ListFormResources(m.Module.get(), names);
    ASSERT_EQ(names.Count(), 2);   // not the integer-named one, not the text
    EXPECT_EQ(names.Strings(0), u"TBINFORM");
    EXPECT_EQ(names.Strings(1), u"TFORM1");

    // Only the RCDATA resources are looked at: a module with none lists no
    // form, and one without any resources fails as the whole enumeration does.
    Loaded strings(Fixture(u"fix_trx_empty_block.dll"));
    names.Add(u"stale");
    ListFormResources(strings.Module.get(), names);
    EXPECT_EQ(names.Count(), 0);
    Loaded bare(Fixture(u"fix_trx_plain.dll"));
    auto raises = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const rtl::Exception&) {
            return true;
        }
        return false;
    };
    rtl::TQorStringList all;
    all.OwnsObjects = true;
    EXPECT_EQ(raises([&] { ListFormResources(bare.Module.get(), names); }), raises([&] { EnumModuleResources(bare.Module.get(), all); }));
}

TEST(Identity, PlaceholderFallbackAndAbsenceAndThePreparedTest) {
    struct Case {
        const char16_t* file;
        const char16_t* guid;
        bool prepared;
    } cases[] = {
        {u"fix_trx_placeholder.dll", u"", false},   // map but only the placeholder
        {u"fix_trx_fallback.dll", u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", false},   // identity, no map
        {u"fix_trx_prepared.dll", u"{11111111-2222-3333-4444-555555555555}", true},   // map as a resource
        {u"fix_trx_plain.dll", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.file));
        EXPECT_EQ(QorTrxUtils::ReadModuleGuid(Fixture(c.file)), c.guid);
        EXPECT_EQ(QorTrxUtils::IsModulePrepared(Fixture(c.file)), c.prepared);
    }
    // The identities of two files: none and the placeholder are the same (none).
    EXPECT_TRUE(QorTrxUtils::SameModuleGuid(Fixture(u"fix_trx_plain.dll"), Fixture(u"fix_trx_placeholder.dll")));
    EXPECT_FALSE(QorTrxUtils::SameModuleGuid(Fixture(u"fix_trx_prepared.dll"), Fixture(u"fix_trx_fallback.dll")));
    EXPECT_FALSE(QorTrxUtils::SameModuleGuid(Fixture(u"fix_trx_prepared.dll"), Fixture(u"fix_trx_plain.dll")));
    EXPECT_TRUE(QorTrxUtils::SameModuleGuid(Fixture(u"fix_trx_prepared.dll"), Fixture(u"fix_trx_prepared.dll")));
    EXPECT_THROW(QorTrxUtils::SameModuleGuid(Fixture(u"fix_trx_prepared.dll"), Fixture(u"no_such_module.dll")), rtl::EOSError);
    QorTrxUtils::CheckModulePrepared(Fixture(u"fix_trx_prepared.dll"));
    ExpectRaises<rtl::EQorInternalError>(
        [] { QorTrxUtils::CheckModulePrepared(Fixture(u"fix_trx_placeholder.dll")); },
        "Internal Error: QOR.DRC or QOR_TRX_GUID resource not created.  (" + U8(Fixture(u"fix_trx_placeholder.dll")) + ")");
    EXPECT_THROW(QorTrxUtils::ReadModuleGuid(Fixture(u"no_such_module.dll")), rtl::EOSError);
}

TEST(ModuleNames, NamedAfterTheLanguageAndKnownByTheExtension) {
    QorTrxUtils::Initialize();
    WideString exe = Fixture(u"fix_trx_plain.dll");   // no version information: language 0
    WideString base = exe.substr(0, exe.size() - 4);
    EXPECT_EQ(QorTrxUtils::ModuleFileForLanguage(exe, 0x0407), base + u".DEU");
    EXPECT_EQ(QorTrxUtils::ModuleFileForLanguage(exe, 0x03FF), base + u".???");
    EXPECT_EQ(QorTrxUtils::ModuleFileForLanguage(exe, 0x10000), exe);   // the executable's own language
    EXPECT_EQ(QorTrxUtils::ModuleLanguage(exe, base + u".DEU"), 0x0407);
    EXPECT_EQ(QorTrxUtils::ModuleLanguage(exe, base + u".xyz"), 0);
    EXPECT_EQ(QorTrxUtils::ModuleLanguage(exe, base + u".deu"), 0x0407);
    WideString upper = exe;
    CharUpperBuffW(win::WBuf(upper), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(QorTrxUtils::ModuleLanguage(exe, upper), 0);

    // A program whose own extension is a known abbreviation: its name in
    // capitals is still the program (its US English version language), not
    // a German module.
    ScratchCopy program(ExeDir() + u"\\..\\QorLX\\fixtures\\fix_trailing_nuls.dll", u"app.deu");
    WideString shouting = program.Path();
    CharUpperBuffW(win::WBuf(shouting), static_cast<DWORD>(shouting.size()));
    EXPECT_EQ(QorTrxUtils::ModuleLanguage(program.Path(), shouting), 0x0409);
    EXPECT_EQ(QorTrxUtils::ModuleLanguage(program.Path(), ExeDir() + u"\\other.DEU"), 0x0407);
    QorTrxUtils::Finalize();
}

TEST(PeSections, FoundInImagesOnlyAndReadWithinTheFile) {
    WideString dll = Fixture(u"fix_trx_strings.dll");
    EXPECT_TRUE(HasPeSection(dll, ".rsrc"));
    EXPECT_FALSE(HasPeSection(dll, "QOR.DRC"));
    EXPECT_EQ(ReadPeSectionText(dll, "QOR.DRC"), u"");
    EXPECT_FALSE(HasPeSection(Fixture(u"no_such_file.dll"), ".rsrc"));

    // Not an image, and an image whose last section runs past the end of the file.
    ScratchCopy text(Fixture(u"fix_trx_strings.dll"), u"notpe.dll");
    {
        HANDLE f = CreateFileW(win::WStr(text.Path()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, "MZ but nothing else", 19, &written, nullptr);
        CloseHandle(f);
    }
    EXPECT_FALSE(HasPeSection(text.Path(), ".text"));

    ScratchCopy cut(dll, u"cut.dll");
    HANDLE file = CreateFileW(win::WStr(cut.Path()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    pe::Image image = pe::ReadImage(pe::ByteView(bytes));
    const pe::Section& last = image.Sections.back();
    uint32_t requested = std::min(last.VirtualSize, last.SizeOfRawData);
    ASSERT_GT(requested, 10u);
    SetFilePointer(file, static_cast<LONG>(last.PointerToRawData + 10), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    EXPECT_TRUE(HasPeSection(cut.Path(), last.Name));
    ExpectRaises<rtl::EQorInternalError>([&] { ReadPeSectionText(cut.Path(), last.Name); },
                                         std::to_string(requested) + " bytes were requested.  10 bytes were returned.");

    // Headers far into a large file (the DOS stub's pointer past 64 KB) are
    // found as well as those at its start.
    ScratchCopy distant(dll, u"far.dll");
    uint32_t peOffset;
    std::memcpy(&peOffset, bytes.data() + 0x3C, 4);
    std::vector<uint8_t> moved(bytes.begin(), bytes.begin() + 64);
    moved.resize(100000, 0);
    const uint32_t newOffset = 90000;
    std::memcpy(moved.data() + 0x3C, &newOffset, 4);
    moved.resize(newOffset);
    moved.insert(moved.end(), bytes.begin() + peOffset, bytes.end());
    HANDLE farFile = CreateFileW(win::WStr(distant.Path()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(farFile, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(farFile, moved.data(), static_cast<DWORD>(moved.size()), &written, nullptr);
    CloseHandle(farFile);
    EXPECT_TRUE(HasPeSection(distant.Path(), ".rsrc"));
    EXPECT_FALSE(HasPeSection(distant.Path(), "QOR.DRC"));
}

TEST(EnumModuleResources, AnEmptyResourceIsListedWhateverErrorCameBefore) {
    // An error code left over from an earlier call must not make the empty
    // resource look like a failed one.
    Loaded m(Fixture(u"fix_trx_empty_resource.dll"));
    rtl::TQorStringList list;
    list.OwnsObjects = true;
    SetLastError(ERROR_ACCESS_DENIED);
    EnumModuleResources(m.Module.get(), list);
    std::vector<std::pair<WideString, int32_t>> found;
    for (int i = 0; i < list.Count(); ++i) {
        auto* r = static_cast<TResData*>(list.Objects(i));
        found.emplace_back(r->NameText, r->Size);
    }
    std::sort(found.begin(), found.end());
    const std::vector<std::pair<WideString, int32_t>> expected{{u"EMPTY", 0}, {u"FULL", 4}};
    EXPECT_EQ(found, expected);
}

TEST(CopyModuleResources, TheDestinationGetsExactlyTheSourcesResources) {
    ScratchCopy dest(Fixture(u"fix_trx_prepared.dll"), u"copydest.dll");
    CopyModuleResources(Fixture(u"fix_trx_strings.dll"), dest.Path());
    std::vector<ResKey> source = AllResources(Fixture(u"fix_trx_strings.dll"));
    EXPECT_EQ(AllResources(dest.Path()), source);   // the destination's own resources are gone
    EXPECT_GE(source.size(), 6u);
}

TEST(MinimumDll, TheTemplateIsA32BitDllThatLoadsAsADataFileAndTakesAModulesResources) {
    auto bytes = QorTrxMinimumDll::MinimumDllImage();
    pe::Image image = pe::ReadImage(pe::ByteView(bytes.data(), bytes.size()));
    EXPECT_FALSE(image.Is64);
    EXPECT_EQ(image.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_TRUE(image.Characteristics & IMAGE_FILE_DLL);
    for (const char* section : {".text", ".idata", ".rsrc", ".reloc"}) EXPECT_NE(image.FindSection(section), nullptr) << section;

    TemplateCopy copy(u"nt.dll");
    {
        Loaded m(copy.Path());
        EXPECT_TRUE(HasRcText(m.Module.get(), u"QOR_TEMPLATE"));
    }
    CopyModuleResources(Fixture(u"fix_trx_strings.dll"), copy.Path());
    EXPECT_EQ(AllResources(copy.Path()), AllResources(Fixture(u"fix_trx_strings.dll")));   // its own two are gone
    EXPECT_TRUE(IsIntactModule(copy.Path()));
}

// Runs in a copy of the tests that Wine reports as Windows 98.
using Win9xChild = test_support::Win98ChildTest;

bool ModuleLoaded(const wchar_t* name) {
    HostCalls host;
    return GetModuleHandleW(name) != nullptr;
}

TEST_F(Win9xChild, WithTheUpdateLibraryResourcesAreUpdatedThroughIt) {
    ASSERT_TRUE(LoadUpdateLibrary());
    EXPECT_TRUE(ModuleLoaded(L"qor_unicows.dll"));
    ScratchCopy dest(Fixture(u"fix_trx_prepared.dll"), u"win98dest.dll");
    CopyModuleResources(Fixture(u"fix_trx_strings.dll"), dest.Path());
    EXPECT_EQ(AllResources(dest.Path()), AllResources(Fixture(u"fix_trx_strings.dll")));

    HANDLE update = BeginResourceUpdate(dest.Path(), false);
    ASSERT_NE(update, nullptr);
    SaveRcText(update, u"QOR.DRC", u"1=A_B\r\n");
    ASSERT_TRUE(EndResourceUpdate(update, false));
    Loaded m(dest.Path());
    EXPECT_EQ(ReadRcText(m.Module.get(), u"QOR.DRC"), u"1=A_B\r\n");
    EXPECT_EQ(ReadRcText(m.Module.get(), u"NOTAFORM").size(), 2u);   // 4 narrow bytes: size div 2 characters
}

// The update library puts the new module in place by setting the old one
// aside: when the old one cannot be deleted after that (a seam of the 9x
// emulation fails the delete), the old module comes back and the update fails.
TEST_F(Win9xChild, AnOldModuleThatCannotBeDeletedAfterTheMoveIsPutBack) {
    ASSERT_TRUE(LoadUpdateLibrary());
    ScratchCopy dest(Fixture(u"fix_trx_strings.dll"), u"win98keep.dll");
    const std::vector<char> before = FileBytes(dest.Path());
    HANDLE update = BeginResourceUpdate(dest.Path(), false);
    ASSERT_NE(update, nullptr);
    SaveRcText(update, u"QOR.DRC", u"1=A_B\r\n");
    test_support::FailNextDeleteOfAMovedFile();
    SetLastError(0);
    EXPECT_FALSE(EndResourceUpdate(update, false));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(FileBytes(dest.Path()), before);
    test_support::HostCalls host;
    WIN32_FIND_DATAW found;
    for (const char16_t* pattern : {u"\\qru*.tmp", u"\\qro*.tmp"}) {
        HANDLE find = FindFirstFileW(win::WStr(ExeDir() + pattern), &found);
        EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file stayed: " << rtl::ToUtf8(win::FromW(found.cFileName));
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
    }
}

TEST_F(Win9xChild, TheTemplateTakesResourcesThroughTheUpdateLibrary) {
    TemplateCopy copy(u"win98.dll");
    CopyModuleResources(Fixture(u"fix_trx_strings.dll"), copy.Path());
    EXPECT_TRUE(ModuleLoaded(L"qor_unicows.dll"));
    EXPECT_EQ(AllResources(copy.Path()), AllResources(Fixture(u"fix_trx_strings.dll")));
    EXPECT_TRUE(IsIntactModule(copy.Path()));
}

TEST_F(Win9xChild, WithoutTheUpdateLibraryEditingIsNotAvailable) {
    EXPECT_FALSE(LoadUpdateLibrary());
    EXPECT_FALSE(ModuleLoaded(L"qor_unicows.dll"));   // a library lacking an entry point is freed again
    ScratchCopy dest(Fixture(u"fix_trx_prepared.dll"), u"win98none.dll");
    ExpectRaises<rtl::EQorGeneralError>([&] { BeginResourceUpdate(dest.Path(), false); },
                                        "Translation resource editing is not available on this version of Windows.");
    ExpectRaises<rtl::EQorGeneralError>([&] { CopyModuleResources(Fixture(u"fix_trx_strings.dll"), dest.Path()); },
                                        "Translation resource editing is not available on this version of Windows.");
}

std::vector<WideString> g_warnings;

TEST_F(Win9xChild, ALanguageTheSystemCodePageCannotShowIsWarnedAbout) {
    ASSERT_EQ(GetACP(), 1252u);
    QorTrxUtils::ShowLocaleWarning = [](const WideString& text) { g_warnings.push_back(text); };
    QorTrxUtils::CheckLocaleCharset(0x0407);   // German: code page 1252 as well
    EXPECT_TRUE(g_warnings.empty());
    QorTrxUtils::CheckLocaleCharset(0x00010419);   // Russian, code page 1251; the sort order does not matter
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(U8(g_warnings[0]),
              "The current System Locale does not support the display of Russian characters.\r\nThe user interface may appear garbled.");
}

// Runs one child test in a copy of this program, in a folder of its own, with
// the given file as the update library beside it (none when empty).
void RunAsWindows98(const char* test, const WideString& libraryFile) {
    test_support::Options options;
    options.Win98 = true;
    options.Env.emplace_back(u"MARROWIND_TRX_FIXTURES", FixtureDir());
    if (!libraryFile.empty()) options.FilesBeside.emplace_back(libraryFile, u"qor_unicows.dll");
    EXPECT_EQ(test_support::Run(u"Win9xChild." + rtl::AnsiToWide(test), options), 0u)
        << "the Windows 98 child failed; its output is above";
}

TEST(Win9xFamily, AResourceUpdateGoesThroughTheUpdateLibrary) {
    if (test_support::IsChild()) GTEST_SKIP();
    RunAsWindows98("WithTheUpdateLibraryResourcesAreUpdatedThroughIt", ExeDir() + u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll");
}

TEST(Win9xFamily, AFailedDeleteAfterTheMoveKeepsTheOldModule) {
    if (test_support::IsChild()) GTEST_SKIP();
    RunAsWindows98("AnOldModuleThatCannotBeDeletedAfterTheMoveIsPutBack", ExeDir() + u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll");
}

TEST(Win9xFamily, TheTemplateTakesResourcesThroughTheUpdateLibrary) {
    if (test_support::IsChild()) GTEST_SKIP();
    RunAsWindows98("TheTemplateTakesResourcesThroughTheUpdateLibrary", ExeDir() + u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll");
}

TEST(Win9xFamily, WithoutTheUpdateLibraryTheMessageSaysSo) {
    if (test_support::IsChild()) GTEST_SKIP();
    RunAsWindows98("WithoutTheUpdateLibraryEditingIsNotAvailable", u"");
}

TEST(Win9xFamily, AnUpdateLibraryLackingAnEntryPointCountsAsAbsent) {
    if (test_support::IsChild()) GTEST_SKIP();
    RunAsWindows98("WithoutTheUpdateLibraryEditingIsNotAvailable", Fixture(u"fix_trx_partial_unicows.dll"));
}

TEST(Win9xFamily, TheCodePageWarningIsShownOnlyThere) {
    if (test_support::IsChild()) GTEST_SKIP();
    g_warnings.clear();
    QorTrxUtils::TShowWarningProc saved = QorTrxUtils::ShowLocaleWarning;
    QorTrxUtils::ShowLocaleWarning = [](const WideString& text) { g_warnings.push_back(text); };
    QorTrxUtils::CheckLocaleCharset(0x0419);
    QorTrxUtils::ShowLocaleWarning = saved;
    EXPECT_TRUE(g_warnings.empty());   // the NT family displays every language
    RunAsWindows98("ALanguageTheSystemCodePageCannotShowIsWarnedAbout", u"");
}

TEST(UpdateLibrary, OnTheNtFamilyItIsNeverLoadedAndAbsentItCountsAsNotLoadable) {
    ASSERT_FALSE(win::IsWin9x());
    ScratchCopy copy(Fixture(u"fix_trx_plain.dll"), u"nt.dll");
    HANDLE update = BeginResourceUpdate(copy.Path(), false);
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(EndResourceUpdate(update, true));
    EXPECT_EQ(GetModuleHandleW(L"qor_unicows.dll"), nullptr);
    EXPECT_FALSE(LoadUpdateLibrary());   // no such library next to the tests
}

namespace {

// A folder beside the tests with a stand-in program, its candidate modules
// made on demand; the thread speaks German meanwhile.
class ResourceModuleRule : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ExeDir() + u"\\trx_rule";
        CreateDirectoryW(win::WStr(dir_), nullptr);
        exe_ = dir_ + u"\\app.exe";
        Place(u"app.exe");
        savedLocale_ = GetThreadLocale();
        ASSERT_TRUE(SetThreadLocale(MAKELCID(0x0407, SORT_DEFAULT)));
    }
    void TearDown() override {
        SetThreadLocale(savedLocale_);
        for (const WideString& f : placed_) DeleteFileW(win::WStr(f));
        RemoveDirectoryW(win::WStr(dir_ + u"\\app.FR"));
        RemoveDirectoryW(win::WStr(dir_));
    }
    WideString Place(const WideString& name) {
        WideString path = dir_ + u"\\" + name;
        EXPECT_TRUE(CopyFileW(win::WStr(Fixture(u"fix_trx_plain.dll")), win::WStr(path), FALSE));
        placed_.push_back(path);
        return path;
    }
    WideString dir_, exe_;
    std::vector<WideString> placed_;
    LCID savedLocale_ = 0;
};

TEST_F(ResourceModuleRule, OverrideThenThreeLettersThenTwoLetters) {
    EXPECT_EQ(win::FindResourceModule(exe_, u""), u"");
    WideString two = Place(u"app.DE");
    EXPECT_EQ(win::FindResourceModule(exe_, u""), two);   // no three-letter module: the two-letter one
    WideString three = Place(u"app.DEU");
    EXPECT_EQ(win::FindResourceModule(exe_, u""), three);
    EXPECT_EQ(win::FindResourceModule(exe_, u"XYZ"), three);   // an override without its file is passed over
    WideString chosen = Place(u"app.XYZ");
    EXPECT_EQ(win::FindResourceModule(exe_, u"XYZ"), chosen);
}

TEST_F(ResourceModuleRule, FoldersAndFilesThatDoNotLoadAreNoModules) {
    ASSERT_TRUE(CreateDirectoryW(win::WStr(dir_ + u"\\app.FR"), nullptr));
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x040C, SORT_DEFAULT)));   // FRA, then FR
    EXPECT_EQ(win::FindResourceModule(exe_, u""), u"");
    WideString broken = dir_ + u"\\app.FRA";
    HANDLE f = CreateFileW(win::WStr(broken), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "MZ", 2, &written, nullptr);
    CloseHandle(f);
    placed_.push_back(broken);
    EXPECT_FALSE(IsLoadableModule(broken));
    EXPECT_EQ(win::FindResourceModule(exe_, u""), u"");
}

TEST_F(ResourceModuleRule, TheRegistryOverrideIsTheValueNamedByTheProgramElseTheDefault) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Borland\\Locales", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    auto setString = [&](const WideString& name, const WideString& value) {
        RegSetValueExW(key, win::WStr(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * 2));
    };
    setString(exe_, u"XYZ");
    EXPECT_EQ(win::ResourceModuleOverride(exe_), u"XYZ");
    setString(exe_, u"");
    setString(u"", u"ABC");
    EXPECT_EQ(win::ResourceModuleOverride(exe_), u"ABC");
    DWORD number = 7;
    RegSetValueExW(key, win::WStr(exe_), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    EXPECT_THROW(win::ResourceModuleOverride(exe_), rtl::Exception);
    RegDeleteValueW(key, win::WStr(exe_));
    RegDeleteValueW(key, L"");
    RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Borland\\Locales");
}

} // namespace

TEST(ResourceInstance, TheModuleInUseIsFoundAgainAndSwitchingBackUnloadsIt) {
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x0409, SORT_DEFAULT)));   // ENU, then EN
    WideString own = QorLXUtils::GetLongPath(win::ProgramFileName());
    EXPECT_EQ(CurrentResourceInstance(), win::MainInstance());
    EXPECT_EQ(GetResourceModuleName(), own);

    WideString module = own.substr(0, own.find_last_of(u'.')) + u".EN";
    ScratchCopy placed(Fixture(u"fix_trx_prepared.dll"), u"unused.dll");
    ASSERT_TRUE(MoveFileExW(win::WStr(placed.Path()), win::WStr(module), MOVEFILE_REPLACE_EXISTING));
    HINSTANCE loaded = LoadDataFile(module);
    EXPECT_EQ(SetResourceInstance(loaded), loaded);
    EXPECT_EQ(CurrentResourceInstance(), loaded);
    EXPECT_EQ(GetResourceModuleName(), module);
    EXPECT_EQ(ReadRcText(CurrentResourceInstance(), u"QOR_TRX_GUID"), u"{11111111-2222-3333-4444-555555555555}");

    EXPECT_EQ(SetResourceInstance(win::MainInstance()), win::MainInstance());
    EXPECT_EQ(GetResourceModuleName(), own);
    EXPECT_TRUE(DeleteFileW(win::WStr(module)));   // unloaded: nothing holds the file

    // In use, but gone from where the rule looks.
    ScratchCopy other(Fixture(u"fix_trx_prepared.dll"), u"elsewhere.dll");
    SetResourceInstance(LoadDataFile(other.Path()));
    ExpectRaises<rtl::EQorInternalError>([] { GetResourceModuleName(); }, "Internal Error: Can not determine resource module.");
    SetResourceInstance(win::MainInstance());
}

// The program as built: the id map as a section and a stamped identity.
TEST(ProgramModule, TheProgramIsPreparedAndItsCopyCarriesTheMapAsAResource) {
    WideString program = ExeDir() + u"\\..\\..\\..\\setup\\Marrowind.exe";
    ASSERT_TRUE(HasPeSection(program, "QOR.DRC"));
    WideString map = ReadPeSectionText(program, "QOR.DRC");
    EXPECT_EQ(map.substr(0, 2), u"65");
    EXPECT_EQ(map.substr(map.size() - 2), u"\r\n");
    WideString guid = QorTrxUtils::ReadModuleGuid(program);
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), u'{');
    EXPECT_TRUE(QorTrxUtils::IsModulePrepared(program));

    ScratchCopy module(Fixture(u"fix_trx_plain.dll"), u"program.DEU");
    CopyModuleResources(program, module.Path());
    EXPECT_FALSE(HasPeSection(module.Path(), "QOR.DRC"));
    {
        Loaded m(module.Path());
        EXPECT_EQ(ReadRcText(m.Module.get(), u"QOR.DRC"), map);
    }
    EXPECT_TRUE(QorTrxUtils::IsModulePrepared(module.Path()));
    EXPECT_TRUE(QorTrxUtils::SameModuleGuid(module.Path(), program));   // a module made from this build
    {
        // The same module stamped with another identity no longer belongs to it.
        HANDLE update = BeginResourceUpdate(module.Path(), false);
        ASSERT_NE(update, nullptr);
        SaveRcText(update, u"QOR_TRX_GUID", u"{00000000-0000-0000-0000-000000000001}");
        ASSERT_TRUE(EndResourceUpdate(update, false));
    }
    EXPECT_FALSE(QorTrxUtils::SameModuleGuid(module.Path(), program));
}

namespace {

// The three update calls of one implementation: the system's or the library's.
struct UpdateCalls {
    HANDLE(WINAPI* Begin)(LPCWSTR, BOOL);
    BOOL(WINAPI* Update)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
    BOOL(WINAPI* End)(HANDLE, BOOL);
};

template <class F>
F Proc(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

UpdateCalls CallsOf(HMODULE module) {
    return {Proc<decltype(UpdateCalls::Begin)>(module, "BeginUpdateResourceW"),
            Proc<decltype(UpdateCalls::Update)>(module, "UpdateResourceW"),
            Proc<decltype(UpdateCalls::End)>(module, "EndUpdateResourceW")};
}

// Replaces all of Dest's resources by Source's, through Calls.
void CopyWith(const UpdateCalls& calls, const WideString& source, const WideString& dest) {
    Loaded m(source);
    rtl::TQorStringList list;
    list.OwnsObjects = true;
    EnumModuleResources(m.Module.get(), list);
    HANDLE update = calls.Begin(win::WStr(dest), TRUE);
    ASSERT_NE(update, nullptr);
    for (int i = 0; i < list.Count(); ++i) {
        auto* r = static_cast<TResData*>(list.Objects(i));
        ASSERT_TRUE(calls.Update(update, r->ResType, r->ResName, r->Language, const_cast<void*>(r->Data), static_cast<DWORD>(r->Size)));
    }
    ASSERT_TRUE(calls.End(update, FALSE));
}

} // namespace

// Our writer and the system's, given the same module to copy, must give
// modules that hold the same resources: compared with each other, one by one.
TEST(UpdateLibraryCalls, OurCopyAndTheSystemsCopyHoldTheSameResources) {
    win::ModuleHandle lib(LoadLibraryW(win::WStr(ExeDir() + u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll")));
    ASSERT_TRUE(lib);
    const UpdateCalls ours = CallsOf(lib.get()), system = CallsOf(GetModuleHandleW(L"kernel32.dll"));
    ASSERT_TRUE(ours.Begin && ours.Update && ours.End && system.Begin && system.Update && system.End);
    for (const WideString& source : {Fixture(u"fix_trx_strings.dll"), ExeDir() + u"\\..\\..\\..\\setup\\Marrowind.exe"}) {
        SCOPED_TRACE(U8(source));
        ScratchCopy byUs(Fixture(u"fix_trx_prepared.dll"), u"diff_ours.dll");
        ScratchCopy bySystem(Fixture(u"fix_trx_prepared.dll"), u"diff_system.dll");
        CopyWith(ours, source, byUs.Path());
        CopyWith(system, source, bySystem.Path());
        std::vector<ResKey> a = AllResources(byUs.Path()), b = AllResources(bySystem.Path());
        ASSERT_GT(a.size(), 3u);
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (i >= a.size() || i >= b.size()) {
                ADD_FAILURE() << "resource " << i << " only in " << (i >= a.size() ? "the system's copy" : "ours");
                continue;
            }
            SCOPED_TRACE(U8(std::get<0>(a[i])) + "/" + U8(std::get<1>(a[i])) + "/" + std::to_string(std::get<2>(a[i])));
            EXPECT_EQ(std::get<0>(a[i]), std::get<0>(b[i]));
            EXPECT_EQ(std::get<1>(a[i]), std::get<1>(b[i]));
            EXPECT_EQ(std::get<2>(a[i]), std::get<2>(b[i]));
            EXPECT_TRUE(std::get<3>(a[i]) == std::get<3>(b[i])) << "the bytes differ";
        }
    }
}

// A module that cannot be replaced (held open without leave to delete or
// rename it) stays as it was: the library writes beside it and only then
// puts the new file in its place, leaving nothing else behind.
TEST(UpdateLibraryCalls, AHeldModuleIsLeftWholeAndNoScratchFileRemains) {
    win::ModuleHandle lib(LoadLibraryW(win::WStr(ExeDir() + u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll")));
    ASSERT_TRUE(lib);
    const UpdateCalls ours = CallsOf(lib.get());
    ScratchCopy file(Fixture(u"fix_trx_strings.dll"), u"held.dll");
    std::vector<ResKey> before = AllResources(file.Path());
    auto scratchFiles = [] {
        int n = 0;
        for (const wchar_t* pattern : {L"\\qru*.tmp", L"\\qro*.tmp"}) {
            WIN32_FIND_DATAW data;
            HANDLE find = FindFirstFileW(win::WStr(ExeDir() + win::FromW(pattern)), &data);
            if (find == INVALID_HANDLE_VALUE) continue;
            do ++n;
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        return n;
    };
    HANDLE update = ours.Begin(win::WStr(file.Path()), FALSE);
    ASSERT_NE(update, nullptr);
    char bytes[] = "payload";
    ASSERT_TRUE(ours.Update(update, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"ADDED", 0, bytes, 7));
    {
        HANDLE holder = CreateFileW(win::WStr(file.Path()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(ours.End(update, FALSE));
        EXPECT_NE(GetLastError(), 0xdeadbeefu);
        CloseHandle(holder);
    }
    EXPECT_EQ(AllResources(file.Path()), before);
    EXPECT_EQ(scratchFiles(), 0);

    update = ours.Begin(win::WStr(file.Path()), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(ours.Update(update, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"ADDED", 0, bytes, 7));
    ASSERT_TRUE(ours.End(update, FALSE));
    Loaded m(file.Path());
    EXPECT_TRUE(HasRcText(m.Module.get(), u"ADDED"));
    EXPECT_EQ(scratchFiles(), 0);
}

// The update library called directly: hostile files are refused with an
// error, never a crash; a good file round-trips.
TEST(UpdateLibraryCalls, DamagedImagesAreRefusedAndGoodOnesUpdated) {
    win::ModuleHandle lib(LoadLibraryW(win::WStr(ExeDir() + u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll")));
    ASSERT_TRUE(lib);
    auto begin = reinterpret_cast<HANDLE(WINAPI*)(LPCWSTR, BOOL)>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "BeginUpdateResourceW")));
    auto update = reinterpret_cast<BOOL(WINAPI*)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD)>(
        reinterpret_cast<void*>(GetProcAddress(lib.get(), "UpdateResourceW")));
    auto end = reinterpret_cast<BOOL(WINAPI*)(HANDLE, BOOL)>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "EndUpdateResourceW")));
    ASSERT_TRUE(begin && update && end);

    ScratchCopy file(Fixture(u"fix_trx_strings.dll"), u"direct.dll");
    std::vector<uint8_t> good;
    {
        HANDLE f = CreateFileW(win::WStr(file.Path()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        good.resize(GetFileSize(f, nullptr));
        DWORD got = 0;
        ReadFile(f, good.data(), static_cast<DWORD>(good.size()), &got, nullptr);
        CloseHandle(f);
    }
    auto writeFile = [&](const std::vector<uint8_t>& bytes) {
        HANDLE f = CreateFileW(win::WStr(file.Path()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
    };
    pe::Image image = pe::ReadImage(pe::ByteView(good));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"not an image", {'M', 'Z', 1, 2, 3}},
        {"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + image.PeHeaderOffset + 10)},
        {"cut inside the resource section",
         std::vector<uint8_t>(good.begin(), good.begin() + image.FindSection(".rsrc")->PointerToRawData + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.bytes);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(begin(win::WStr(file.Path()), FALSE), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    }
    SetLastError(0xdeadbeef);
    EXPECT_EQ(begin(L"Z:\\no\\such\\file.dll", FALSE), nullptr);
    EXPECT_NE(GetLastError(), 0xdeadbeefu);

    writeFile(good);
    uint16_t language = 0xFFFF;
    for (const ResKey& k : AllResources(file.Path()))
        if (std::get<1>(k) == u"NOTAFORM") language = std::get<2>(k);
    ASSERT_NE(language, 0xFFFF);
    HANDLE u = begin(win::WStr(file.Path()), FALSE);
    ASSERT_NE(u, nullptr);
    char bytes[] = "payload";
    EXPECT_TRUE(update(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"#12", 0, bytes, 7));   // "#12" is the id 12
    EXPECT_TRUE(update(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"NOTAFORM", language, nullptr, 0));   // removes it
    ASSERT_TRUE(end(u, FALSE));
    Loaded m(file.Path());
    HRSRC info = FindResourceW(m.Module.get(), MAKEINTRESOURCEW(12), reinterpret_cast<LPCWSTR>(RT_RCDATA));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(SizeofResource(m.Module.get(), info), 7u);
    EXPECT_FALSE(HasRcText(m.Module.get(), u"NOTAFORM"));
    EXPECT_TRUE(HasRcText(m.Module.get(), u"TFORM1"));
}
