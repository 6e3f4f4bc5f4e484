// The translation start-up, with this test program (stamped like the real
// one) standing for the program and its resource modules placed beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXFlashMsg.h"
#include "QorLX/QorLXUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxMinimumDll.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "QorTrx/QorTrxSysInit.h"
#include "QorTrx/QorTrxTable.h"
#include "QorTrx/QorTrxUtils.h"
#include "ResStrings.h"
#include "pe/Image.h"
#include "pe/StringTable.h"
#include "rtl/FormatCheck.h"
#include "win/Files.h"
#include "win/FormDefaults.h"
#include "win/Modules.h"
#include "win/SysCalls.h"
#include "win/WinApi.h"
#include "ChildRun.h"

using namespace QorTrxResourceUtils;
using rtl::WideString;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

std::vector<WideString> g_messages;
void Record(const WideString& text) { g_messages.push_back(text); }
// Every caption the newest flash message had, in order.
std::vector<WideString> g_flashes;

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

std::vector<uint8_t> FileBytes(const WideString& path) {
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(win::WStr(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    return bytes;
}

template <typename F>
void ExpectRaisesMessage(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "nothing raised; expected: " << message;
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(U8(e.Message()), message);
    }
}

void WriteBytes(const WideString& path, const uint8_t* data, size_t size) {
    HANDLE f = CreateFileW(win::WStr(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(f);
}

// The program's modules for German beside it; the thread speaks German, so
// the run time's rule finds them again.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = win::ProgramFileName();
        base_ = program_.substr(0, program_.find_last_of(u'.'));
        savedLocale_ = GetThreadLocale();
        ASSERT_TRUE(SetThreadLocale(MAKELCID(0x0407, SORT_DEFAULT)));
        QorLXUtils::Initialize();
        QorLXFlashMsg::Initialize();
        QorLXFlashMsg::HideFlashForms = true;
        QorLXFlashMsg::OnFlashCaptionChange = [](const WideString& caption) { g_flashes.push_back(caption); };
        g_flashes.clear();
        QorTrxDfmUtils::Initialize();
        QorLXDataSet::Initialize();
        QorTrxUtils::Initialize();
        g_messages.clear();
        QorTrxSysInit::ShowMessageProc = &Record;
    }
    void TearDown() override {
        SetResourceInstance(win::MainInstance());
        {
            test_support::HostCalls host;   // the test's own clean-up, also in a Windows 98 child
            for (const char16_t* ext : {u".DEU", u".DE", u".RUS"}) DeleteFileW(win::WStr(base_ + ext));
        }
        QorTrxUtils::Finalize();
        QorLXDataSet::Finalize();
        QorTrxDfmUtils::Finalize();
        QorTrxDfmUtils::ShowBusyMessage = nullptr;
        QorLXFlashMsg::OnFlashCaptionChange = nullptr;
        QorLXFlashMsg::Finalize();
        QorLXUtils::Finalize();
        SetThreadLocale(savedLocale_);
    }

    // A module of this program: the template with the program's resources.
    WideString MakeModule(const char16_t* ext = u".DEU") {
        WideString module = base_ + ext;
        auto image = QorTrxMinimumDll::MinimumDllImage();
        WriteBytes(module, image.data(), image.size());
        CopyModuleResources(program_, module);
        return module;
    }
    // What the run time does when it finds the module at start-up.
    void UseModule(const WideString& module) { SetResourceInstance(LoadDataFile(module)); }

    WideString program_, base_;
    LCID savedLocale_ = 0;
};

} // namespace

TEST_F(StartUp, WithoutAModuleTheProgramRunsOnItsOwnResourcesAndShowsNothing) {
    ASSERT_EQ(CurrentResourceInstance(), win::MainInstance());
    QorTrxSysInit::InitTranslation();
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(CurrentResourceInstance(), win::MainInstance());
}

TEST_F(StartUp, AModuleOfThisBuildStaysInUseAndItsStringsKeepTheirWideCharacters) {
    WideString module = MakeModule();
    // A resource string in a script the system code page cannot show.
    const WideString german = u"\u00DCbersetzt \u0416\u0436 \u2713";
    const unsigned id = 65535;
    {
        rtl::TQorStringList blocks;
        {
            win::ModuleHandle m(LoadDataFile(module));
            ReadStringTables(m.get(), blocks);
        }
        SetTableString(blocks, id, german);
        HANDLE update = BeginResourceUpdate(module, false);
        ASSERT_NE(update, nullptr);
        WriteStringTables(update, blocks);
        ASSERT_TRUE(EndResourceUpdate(update, false));
    }
    ASSERT_TRUE(QorTrxUtils::SameModuleGuid(module, program_));
    UseModule(module);
    QorTrxSysInit::InitTranslation();
    EXPECT_TRUE(g_messages.empty());
    EXPECT_NE(CurrentResourceInstance(), win::MainInstance());
    EXPECT_EQ(win::LoadResString(id), german);
}

TEST_F(StartUp, AnUnpreparedOrDamagedModuleIsPassedOverWithAMessageAndLeftAsItWas) {
    struct Case {
        const char* what;
        void (*spoil)(const WideString& module);
    } cases[] = {
        {"the identity is the placeholder",
         [](const WideString& m) {
             HANDLE u = BeginResourceUpdate(m, false);
             SaveRcText(u, u"QOR_TRX_GUID", u"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
             EndResourceUpdate(u, false);
         }},
        {"no id map",
         [](const WideString& m) {
             // The resource's name in the directory becomes "QOR.ERC", which
             // keeps the directory's order.
             std::vector<uint8_t> bytes = FileBytes(m);
             const char name[] = "QOR.DRC";
             std::vector<uint8_t> wide;
             for (char c : std::string(name)) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
             auto at = std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end());
             ASSERT_NE(at, bytes.end());
             at[8] = 'E';
             WriteBytes(m, bytes.data(), bytes.size());
         }},
        {"a form description that does not read",
         [](const WideString& m) {
             // A form's signature, then filer flags that no form has.
             const uint8_t broken[] = {'T', 'P', 'F', '0', 0xFF, 0x00, 0x00};
             HANDLE u = BeginResourceUpdate(m, false);
             WriteResource(u, reinterpret_cast<LPCWSTR>(RT_RCDATA), L"TFORM1", 0, broken, sizeof broken);
             EndResourceUpdate(u, false);
         }},
        {"cut off inside its resources",
         [](const WideString& m) {
             std::vector<uint8_t> bytes = FileBytes(m);
             pe::Image image = pe::ReadImage(pe::ByteView(bytes));
             WriteBytes(m, bytes.data(), image.FindSection(".rsrc")->PointerToRawData + 64);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_messages.clear();
        WideString module = MakeModule();
        c.spoil(module);
        std::vector<uint8_t> before = FileBytes(module);
        HMODULE loaded = LoadLibraryExW(win::WStr(module), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(loaded, nullptr) << "the run time would not have chosen it";
        SetResourceInstance(loaded);
        QorTrxSysInit::InitTranslation();
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(U8(g_messages[0]),
                  "The translation resource was not properly prepared.  The application will run without a translation.");
        EXPECT_EQ(CurrentResourceInstance(), win::MainInstance());
        EXPECT_EQ(FileBytes(module), before);
        EXPECT_TRUE(DeleteFileW(win::WStr(module)));   // unloaded again
    }
}

TEST_F(StartUp, TheDefaultFontIsTheSystemsDialogFont) {
    WideString substitute = win::DialogFontSubstitute();
    ASSERT_FALSE(substitute.empty()) << "Wine lists the dialog-font substitutes";
    WideString saved = win::DefaultFontName();
    QorTrxSysInit::Initialize();
    EXPECT_EQ(win::DefaultFontName(), substitute);
    win::SetDefaultFontName(saved);
}

namespace {

const char16_t kIeString[] = u"QorLXUtils_SIE5orNewer";
const char16_t kGerman[] = u"Internet Explorer 5.0 oder neuer";
const char16_t kOtherIdentity[] = u"{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}";

// A module made for an earlier build: one text translated, another identity.
class Rebuild : public StartUp {
protected:
    WideString MakeOutdatedModule(uint32_t lang = 0x0407, const char16_t* ext = u".DEU") {
        WideString module = CreateTranslationModule(program_, lang);
        EXPECT_EQ(module, base_ + ext);
        {
            QorTrxTable::TQorTransTable table;
            table.LoadFromModule(program_, module);
            EXPECT_TRUE(table.LocateTranID(kIeString));
            table.Edit();
            table.SetTranValue(kGerman);
            table.SetTranslated(true);
            table.Post();
            table.SaveToModule();
        }
        HANDLE update = BeginResourceUpdate(module, false);
        SaveRcText(update, u"QOR_TRX_GUID", kOtherIdentity);
        EXPECT_TRUE(EndResourceUpdate(update, false));
        return module;
    }
    bool KeptTranslation(const WideString& module) {
        QorTrxTable::TQorTransTable table;
        table.LoadFromModule(program_, module);
        return table.LocateTranID(kIeString) && table.Translated() && table.TranValue() == kGerman;
    }
    void TearDown() override {
        QorTrxResourceUtils::FailOperationAt = -1;
        {
            test_support::HostCalls host;
            RemoveDirectoryW(win::WStr(base_ + u".DEU.new"));
            DeleteFileW(win::WStr(base_ + u".DEU.new"));
        }
        StartUp::TearDown();
    }
};

} // namespace

// A new module holds every format string in canonical form, untranslated;
// the program's own texts are not all canonical, so some were changed.
TEST_F(Rebuild, ANewModuleHoldsItsFormatStringsInCanonicalForm) {
    WideString module = CreateTranslationModule(program_, 0x0407);
    QorTrxTable::TQorTransTable made, own;
    made.LoadFromModule(program_, module);
    own.LoadFromModule(program_, program_);
    int strings = 0, changed = 0;
    for (own.First(); !own.Eof(); own.Next()) {
        if (!own.IsResourceString()) continue;
        ++strings;
        ASSERT_TRUE(made.LocateTranID(own.TranID())) << U8(own.TranID());
        EXPECT_EQ(made.TranValue(), rtl::CanonicalizeFormat(own.TranValue())) << U8(own.TranID());
        EXPECT_FALSE(made.Translated());
        changed += made.TranValue() != own.TranValue() ? 1 : 0;
    }
    EXPECT_GT(strings, 0);
    EXPECT_GT(changed, 0);
}

TEST_F(Rebuild, ANewBuildsModuleIsRebuiltWithItsTranslationsAndUsedAtOnce) {
    WideString module = MakeOutdatedModule();
    UseModule(module);
    QorTrxSysInit::Initialize();
    EXPECT_TRUE(g_messages.empty());
    // The flash message while the module was rebuilt, gone at its end.
    std::vector<WideString> flashes{u"Updating Translation Resource (" + module + u")"};
    EXPECT_TRUE(std::search(g_flashes.begin(), g_flashes.end(), flashes.begin(), flashes.end()) != g_flashes.end());
    EXPECT_TRUE(QorLXFlashMsg::FlashForms().empty());
    ASSERT_NE(CurrentResourceInstance(), win::MainInstance());
    EXPECT_EQ(win::LoadResString(QorLXUtils::Res::SIE5orNewer), kGerman);
    EXPECT_EQ(QorTrxUtils::ReadModuleGuid(module), QorTrxUtils::ReadModuleGuid(program_));
    EXPECT_FALSE(win::FileExists(RebuildFileName(module)));
    SetResourceInstance(win::MainInstance());
    EXPECT_TRUE(KeptTranslation(module));
    ExpectRaisesMessage([&] { CreateTranslationModule(program_, 0x0407); },
                        "Internal Error: This translation already exists (" + U8(module) + ").");
}

TEST_F(Rebuild, EveryStepThatFailsLeavesTheOldModuleAsItWasAndTheNextTrySucceeds) {
    WideString module = MakeOutdatedModule();
    const std::vector<uint8_t> before = FileBytes(module);
    int failures = 0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step));
        QorTrxResourceUtils::FailOperationAt = step;
        try {
            UpdateTranslationModule(program_, module);
        } catch (const rtl::Exception&) {
            ++failures;
            EXPECT_EQ(FileBytes(module), before);
            EXPECT_FALSE(win::FileExists(RebuildFileName(module)));
            continue;
        }
        break;
    }
    QorTrxResourceUtils::FailOperationAt = -1;
    EXPECT_GT(failures, 4) << "template, copy, its commit, the save and the replace can each fail";
    EXPECT_TRUE(KeptTranslation(module));
    EXPECT_EQ(QorTrxUtils::ReadModuleGuid(module), QorTrxUtils::ReadModuleGuid(program_));
}

TEST_F(Rebuild, AFailedRebuildShowsItsMessageAndTheProgramRunsOnItsOwnResources) {
    WideString module = MakeOutdatedModule();
    const std::vector<uint8_t> before = FileBytes(module);
    ASSERT_TRUE(CreateDirectoryW(win::WStr(RebuildFileName(module)), nullptr));   // where the new module must go
    UseModule(module);
    QorTrxSysInit::InitTranslation();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(U8(g_messages[0]), "Cannot create file " + U8(RebuildFileName(module)));
    EXPECT_EQ(CurrentResourceInstance(), win::MainInstance());
    EXPECT_EQ(FileBytes(module), before);
}

namespace {

// In a copy of this program that Wine reports as Windows 98, with the update
// library beside it.
class Win98Rebuild : public Rebuild {
protected:
    void SetUp() override {
        if (!test_support::IsWin98Child()) GTEST_SKIP() << "runs in the child that Wine reports as Windows 98";
        ASSERT_TRUE(test_support::EmulatingWin9x());
        win::ResetPlatformCache();
        ASSERT_TRUE(win::IsWin9x());
        Rebuild::SetUp();
        QorTrxUtils::ShowLocaleWarning = &Record;
    }
};

} // namespace

// A Russian module on a system whose code page is the Western one: the
// warning, then the rebuild through the update library, and the module in use.
TEST_F(Win98Rebuild, AnOutdatedModuleIsRebuiltThroughTheUpdateLibraryAfterTheCodePageWarning) {
    ASSERT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x0419, SORT_DEFAULT)));
    WideString module = MakeOutdatedModule(0x0419, u".RUS");
    UseModule(module);
    QorTrxSysInit::InitTranslation();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(U8(g_messages[0]),
              "The current System Locale does not support the display of Russian characters.\r\nThe user interface may appear garbled.");
    ASSERT_NE(CurrentResourceInstance(), win::MainInstance());
    EXPECT_EQ(win::LoadResString(QorLXUtils::Res::SIE5orNewer), kGerman);
    EXPECT_EQ(QorTrxUtils::ReadModuleGuid(module), QorTrxUtils::ReadModuleGuid(program_));
    test_support::HostCalls host;
    EXPECT_NE(GetModuleHandleW(L"qor_unicows.dll"), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(win::WStr(base_.substr(0, base_.find_last_of(u'\\')) + u"\\*.tmp"), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "the old module was left aside";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST(Win9xFamily, AnOutdatedModuleIsRebuiltThroughTheUpdateLibrary) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    options.FilesBeside.emplace_back(win::ProgramFileName().substr(0, win::ProgramFileName().find_last_of(u'\\')) +
                                         u"\\..\\..\\..\\lib\\QorTrx\\qor_unicows.dll",
                                     u"qor_unicows.dll");
    EXPECT_EQ(test_support::Run(u"Win98Rebuild.*", options), 0u) << "the Windows 98 child failed; its output is above";
}
