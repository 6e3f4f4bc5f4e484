// The form description model on real modules: the program's own forms, a
// resource module made from it, the render check's dump files, writing back.
#include <gtest/gtest.h>
#include <windows.h>

#include "ChildRun.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "QorTrx/QorTrxResourceUtils.h"
#include "TrxTestFiles.h"
#include "win/Files.h"
#include "win/Modules.h"
#include "win/SysCalls.h"

using namespace QorTrxDfmUtils;
using namespace trxtest;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

class DfmForms : public ::testing::Test {
protected:
    void SetUp() override { Initialize(); }
    void TearDown() override {
        Finalize();
        ShowBusyMessage = nullptr;
        DfmDumpFolder = u"c:\\";
    }
};

std::vector<std::pair<WideString, std::vector<char>>> FormResources(const WideString& file) {
    win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(file));
    rtl::TQorStringList names;
    QorTrxResourceUtils::ListFormResources(module.get(), names);
    std::vector<std::pair<WideString, std::vector<char>>> out;
    for (int i = 0; i < names.Count(); ++i) {
        win::TQorResourceStream s(module.get(), names.Strings(i), reinterpret_cast<const wchar_t*>(RT_RCDATA));
        out.emplace_back(names.Strings(i), std::vector<char>(s.Memory(), s.Memory() + s.Size()));
    }
    return out;
}

// Reads every form, writes them all back unchanged, and compares.
void ExpectUnchangedRoundTrip(const WideString& file) {
    ScratchCopy copy(file, u"roundtrip.dll");
    auto before = FormResources(copy.Path());
    ASSERT_FALSE(before.empty());
    TDfmFormList forms;
    TDfmPropertyList all;
    {
        win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(copy.Path()));
        ReadDfmForms(module.get(), copy.Path(), forms, all);
    }
    ASSERT_EQ(forms.size(), before.size());
    EXPECT_FALSE(all.empty());
    HANDLE update = QorTrxResourceUtils::BeginResourceUpdate(copy.Path(), false);
    ASSERT_NE(update, nullptr);
    WriteDfmForms(update, forms);
    ASSERT_TRUE(QorTrxResourceUtils::EndResourceUpdate(update, false));
    EXPECT_EQ(FormResources(copy.Path()), before);
}

TEST_F(DfmForms, TheProgramsFormsLoadAndWriteBackByteIdentical) {
    ExpectUnchangedRoundTrip(Program());
    ScratchCopy module(Fixture(u"fix_trx_plain.dll"), u"program.DEU");
    QorTrxResourceUtils::CopyModuleResources(Program(), module.Path());
    ExpectUnchangedRoundTrip(module.Path());
    ExpectUnchangedRoundTrip(Fixture(u"fix_trx_app.exe"));
}

TEST_F(DfmForms, ReadingShowsItsMessageAndReplacesTheLists) {
    static std::vector<std::string> shown;
    static int removed = 0;
    struct Message : rtl::TObject {
        ~Message() override { ++removed; }
    };
    ShowBusyMessage = [](const WideString& text) -> std::unique_ptr<rtl::TObject> {
        shown.push_back(U8(text));
        return std::make_unique<Message>();
    };
    TDfmFormList forms;
    TDfmPropertyList all;
    forms.push_back(std::make_unique<TDfmForm>());
    all.push_back(nullptr);
    win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(Fixture(u"fix_trx_app.exe")));
    ReadDfmForms(module.get(), u"app.exe", forms, all);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0]->ObjectName, "Form1");
    EXPECT_EQ(forms[1]->ObjectName, "Form2");
    EXPECT_EQ(all.front()->Path(), "Form1.Caption");
    EXPECT_EQ(all.back()->Path(), "Form2.Interval");
    EXPECT_EQ(shown, std::vector<std::string>{"Reading Translation Info for app.exe"});
    EXPECT_EQ(removed, 1);

    // Removed also when reading fails: fix_trx_strings has a form that is no form.
    win::ModuleHandle broken(QorTrxResourceUtils::LoadDataFile(Fixture(u"fix_trx_strings.dll")));
    EXPECT_THROW(ReadDfmForms(broken.get(), u"broken.dll", forms, all), rtl::Exception);
    EXPECT_EQ(removed, 2);
}

// A text the platform would not write (blanks after "="): it parses, but
// renders differently.
const char kUnrendered[] = "object Form1: TForm1\r\n  Caption =  'x'\r\nend\r\n";

TEST_F(DfmForms, ARenderMismatchWritesTheDumpsAndRaises) {
    WideString folder = ExeDir() + u"\\trx_dumps";
    CreateDirectoryW(win::WStr(folder), nullptr);
    DfmDumpFolder = folder;
    WideString original = folder + u"\\Qor_Original_Dfm.txt", rendered = folder + u"\\Qor_Rendered_Dfm.txt";
    {
        std::ofstream stale(rtl::ToUtf8(original));   // an old dump is replaced, not appended to
    }
    TDfmForm form;
    ExpectRaises<rtl::EQorInternalError>([&] { form.LoadFromText(kUnrendered, nullptr); },
                                         "Internal Error: DFM did not render correctly.  See the files: \r\n  " + U8(original) +
                                             "\r\n  " + U8(rendered));
    auto text = [](const WideString& f) {
        auto b = FileBytes(f);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(original), kUnrendered);
    EXPECT_EQ(text(rendered), "object Form1: TForm1\r\n  Caption = 'x'\r\nend\r\n");
    DeleteFileW(win::WStr(original));
    DeleteFileW(win::WStr(rendered));
    RemoveDirectoryW(win::WStr(folder));
}

TEST_F(DfmForms, AnUnwritableDumpFolderStillRaisesTheRenderError) {
    DfmDumpFolder = u"c:\\no\\such\\folder";
    wchar_t temp[MAX_PATH + 1];
    WideString tempDir = win::FromW(temp, GetTempPathW(MAX_PATH + 1, temp));
    TDfmForm form;
    ExpectRaises<rtl::EQorInternalError>([&] { form.LoadFromText(kUnrendered, nullptr); },
                                         "Internal Error: DFM did not render correctly.  See the files: \r\n  " + U8(tempDir) +
                                             "Qor_Original_Dfm.txt\r\n  " + U8(tempDir) + "Qor_Rendered_Dfm.txt");
    EXPECT_TRUE(win::FileExists(tempDir + u"Qor_Rendered_Dfm.txt"));
    DeleteFileW(win::WStr(tempDir + u"Qor_Original_Dfm.txt"));
    DeleteFileW(win::WStr(tempDir + u"Qor_Rendered_Dfm.txt"));
}

// On the Windows 9x family the dump files are replaced and removed through
// the narrow calls: a folder that takes the first dump but not the second
// (a folder where the second file's name is taken) keeps no stale first one.
class DfmFormsWin9x : public test_support::Win98ChildTest {
protected:
    void SetUp() override {
        test_support::Win98ChildTest::SetUp();
        Initialize();
    }
    void TearDown() override {
        Finalize();
        DfmDumpFolder = u"c:\\";
    }
};

TEST_F(DfmFormsWin9x, AFolderThatTakesOnlyTheFirstDumpKeepsNeither) {
    WideString folder = ExeDir() + u"\\trx_dumps_9x";
    WideString original = folder + u"\\Qor_Original_Dfm.txt", blocked = folder + u"\\Qor_Rendered_Dfm.txt";
    {
        test_support::HostCalls host;   // the test's own set-up
        CreateDirectoryW(win::WStr(folder), nullptr);
        CreateDirectoryW(win::WStr(blocked), nullptr);
    }
    DfmDumpFolder = folder;
    TDfmForm form;
    EXPECT_THROW(form.LoadFromText(kUnrendered, nullptr), rtl::EQorInternalError);
    EXPECT_FALSE(win::FileExists(original));
    for (const std::string& name : test_support::RefusedCalls()) EXPECT_NE(name, "DeleteFileW");
    test_support::HostCalls host;
    WideString temp = win::GetTempPathAuto(MAX_PATH + 1).value_or(WideString());
    DeleteFileW(win::WStr(temp + u"Qor_Original_Dfm.txt"));
    DeleteFileW(win::WStr(temp + u"Qor_Rendered_Dfm.txt"));
    RemoveDirectoryW(win::WStr(blocked));
    RemoveDirectoryW(win::WStr(folder));
}

TEST(DfmFormsFamilies, TheDumpsGoThroughTheNarrowCallsOnWindows98) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"DfmFormsWin9x.*", options), 0u) << "the Windows 98 child failed; its output is above";
}

TEST_F(DfmForms, TheDefaultDumpFolderIsTheRootOfDriveC) {
    TDfmForm form;
    ExpectRaises<rtl::EQorInternalError>([&] { form.LoadFromText(kUnrendered, nullptr); },
                                         "Internal Error: DFM did not render correctly.  See the files: \r\n"
                                         "  c:\\Qor_Original_Dfm.txt\r\n  c:\\Qor_Rendered_Dfm.txt");
    EXPECT_TRUE(DeleteFileW(L"c:\\Qor_Original_Dfm.txt"));
    EXPECT_TRUE(DeleteFileW(L"c:\\Qor_Rendered_Dfm.txt"));
}

TEST_F(DfmForms, AFailedWriteRaisesTheSystemError) {
    ScratchCopy copy(Fixture(u"fix_trx_app.exe"), u"failwrite.exe");
    TDfmFormList forms;
    TDfmPropertyList all;
    {
        win::ModuleHandle module(QorTrxResourceUtils::LoadDataFile(copy.Path()));
        ReadDfmForms(module.get(), copy.Path(), forms, all);
    }
    QorTrxResourceUtils::ResourceWriteFilter = [](LPCWSTR, LPCWSTR name) {
        return IS_INTRESOURCE(name) || lstrcmpW(name, L"TFORM2") != 0;
    };
    HANDLE update = QorTrxResourceUtils::BeginResourceUpdate(copy.Path(), false);
    ASSERT_NE(update, nullptr);
    EXPECT_THROW(WriteDfmForms(update, forms), rtl::EOSError);
    QorTrxResourceUtils::ResourceWriteFilter = nullptr;
    QorTrxResourceUtils::EndResourceUpdate(update, true);
}

} // namespace
