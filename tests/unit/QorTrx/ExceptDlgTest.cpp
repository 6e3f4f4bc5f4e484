// The exception dialog in-process: its form at 96 dpi, details toggling,
// the message area's growth, the details font, the Details click with a
// failing report, and the texts it makes. Driving it from outside is
// tests/e2e/ExceptDlgTest.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <string>

#include "QorTrx/ExceptDlg.h"
#include "QorTrx/QorExceptDlg.h"
#include "win/Screen.h"

using rtl::WideString;

namespace {

class ExceptDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        app = std::make_unique<win::TApplication>();
        dialog = new QorExceptDlg::TQorExceptionDialog(app.get());
    }
    void TearDown() override {
        QorExceptDlg::SystemReportProc = nullptr;
        app.reset();
    }
    static std::array<int, 4> Bounds(win::TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }
    std::unique_ptr<win::TApplication> app;
    QorExceptDlg::TQorExceptionDialog* dialog = nullptr;
};

TEST_F(ExceptDlgTest, FormHasTheDesignedLayoutWithTheDetailsHidden) {
    auto& d = *dialog;
    EXPECT_EQ(QorExceptDlg::CurrentQorDialog, dialog);
    EXPECT_EQ(d.Name, u"QorExceptionDialog");
    // left, top, width, height
    EXPECT_EQ(Bounds(d.OkBtn), (std::array<int, 4>{324, 61, 100, 25}));
    EXPECT_EQ(Bounds(d.DetailsBtn), (std::array<int, 4>{8, 61, 100, 25}));
    EXPECT_EQ(Bounds(d.ClipboardBtn), (std::array<int, 4>{113, 61, 100, 25}));
    EXPECT_EQ(Bounds(d.EmailBtn), (std::array<int, 4>{218, 61, 100, 25}));
    EXPECT_EQ(Bounds(d.TextLabel), (std::array<int, 4>{58, 20, 371, 27}));
    EXPECT_EQ(Bounds(d.Bevel1), (std::array<int, 4>{3, 94, 428, 0}));
    EXPECT_EQ(d.DetailsMemo->Left(), 7);
    EXPECT_EQ(d.DetailsMemo->Top(), 96);
    EXPECT_EQ(d.ClientWidth(), 432);
    EXPECT_EQ(d.ClientHeight(), 94);   // shrunk to the area above the bevel
    EXPECT_EQ(d.FullClientHeight, 257);
    EXPECT_EQ(d.NonDetailsHeight, d.Height());
    EXPECT_EQ(d.Constraints.MinHeight, d.NonDetailsHeight);
    EXPECT_EQ(d.Constraints.MaxHeight, d.NonDetailsHeight);
    EXPECT_EQ(d.DetailsBtn->Caption(), u"&Details >>");
    EXPECT_EQ(win::GetShortHint(d.DetailsBtn->Hint), u"Show or hide additional information");
    EXPECT_EQ(win::GetLongHint(d.DetailsBtn->Hint), u"");
    EXPECT_FALSE(d.ClipboardBtn->Visible());
    EXPECT_FALSE(d.EmailBtn->Visible());
    EXPECT_FALSE(d.DetailsMemo->Enabled());
    EXPECT_TRUE(d.KeyPreview);
    EXPECT_EQ(d.ActiveControl, d.OkBtn);
    EXPECT_TRUE(d.OkBtn->Default);
    EXPECT_EQ(d.OkBtn->ModalResult, win::mrOk);
    EXPECT_EQ(d.DetailsMemo->Font().Name, u"Lucida Console");
    EXPECT_EQ(d.DetailsMemo->Font().Charset, ANSI_CHARSET);
    EXPECT_EQ(d.Font().Name, u"MS Shell Dlg 2");
    EXPECT_EQ(d.TextLabel->Color(), d.Color());
    LONG memoStyle = GetWindowLongW(d.DetailsMemo->Handle(), GWL_STYLE);
    EXPECT_EQ(memoStyle & (WS_HSCROLL | WS_VSCROLL | ES_READONLY), WS_HSCROLL | WS_VSCROLL | ES_READONLY);
    EXPECT_FALSE(GetWindowLongW(d.TextLabel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

// Inside the development environment's own process (a program file named
// Delphi32.exe, in any case) the details wait for the user; anywhere else
// they are built as the dialog shows. The named run is a copy of this test.
constexpr wchar_t kDevelopmentHostFlag[] = L"MARROWIND_DEVELOPMENT_HOST_CHILD";

TEST_F(ExceptDlgTest, DetailsWaitForTheUserOnlyInTheDevelopmentHost) {
    wchar_t flag[4];
    if (GetEnvironmentVariableW(kDevelopmentHostFlag, flag, 4)) {
        EXPECT_FALSE(dialog->AutoDetails);
        return;
    }
    EXPECT_TRUE(dialog->AutoDetails);

    wchar_t self[MAX_PATH], temp[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"marrowind-host-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring copy = folder + L"\\dELPHI32.eXe";
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    SetEnvironmentVariableW(kDevelopmentHostFlag, L"1");
    std::wstring commandLine = L"\"" + copy + L"\" --gtest_filter=ExceptDlgTest.DetailsWaitForTheUserOnlyInTheDevelopmentHost";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(kDevelopmentHostFlag, nullptr);
    DWORD code = 1;
    if (started) {
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(code, 0u) << "the copy named Delphi32.exe built the details by itself";
}

TEST_F(ExceptDlgTest, DetailsToggleBetweenTheTwoHeights) {
    auto& d = *dialog;
    const int collapsed = d.Height();
    d.SetDetailsVisible(true);
    EXPECT_EQ(d.ClientHeight(), 257);
    EXPECT_EQ(d.DetailsMemo->Height(), 257 - 96 - 3);
    EXPECT_EQ(d.DetailsBtn->Caption(), u"<< &Details");
    EXPECT_EQ(d.Constraints.MinHeight, collapsed + 100);
    EXPECT_EQ(d.Constraints.MaxHeight, win::Screen().Height());
    EXPECT_TRUE(d.DetailsMemo->Enabled());
    d.SetDetailsVisible(false);
    EXPECT_EQ(d.Height(), collapsed);
    EXPECT_EQ(d.DetailsBtn->Caption(), u"&Details >>");
    d.SetDetailsVisible(true);
    EXPECT_EQ(d.ClientHeight(), 257);
    EXPECT_EQ(d.DetailsBtn->Caption(), u"<< &Details");
}

TEST_F(ExceptDlgTest, DetailsClickBuildsOnceAndShowsTheExtraButtons) {
    auto& d = *dialog;
    int calls = 0;
    static int* counter;
    counter = &calls;
    QorExceptDlg::SystemReportProc = [](rtl::TQorStringList& lines) {
        ++*counter;
        lines.Add(u"system report line");
    };
    d.DetailsBtnClick(&d);
    EXPECT_TRUE(d.DetailsBuilt);
    EXPECT_TRUE(d.DetailsVisible());
    EXPECT_TRUE(d.ClipboardBtn->Visible());
    EXPECT_TRUE(d.EmailBtn->Visible());
    ASSERT_GT(d.DetailsMemo->Lines().Count(), 1);
    EXPECT_EQ(d.DetailsMemo->Lines().Strings(d.DetailsMemo->Lines().Count() - 1), u"system report line");
    int lines = d.DetailsMemo->Lines().Count();
    d.DetailsBtnClick(&d);
    EXPECT_FALSE(d.DetailsVisible());
    EXPECT_FALSE(d.ClipboardBtn->Visible());
    EXPECT_EQ(d.DetailsMemo->Lines().Count(), lines);
    EXPECT_EQ(calls, 1);
}

TEST_F(ExceptDlgTest, FailingDetailsBuildLeavesTheFiveLineBlockAndNoToggle) {
    auto& d = *dialog;
    QorExceptDlg::SystemReportProc = [](rtl::TQorStringList&) { throw rtl::EListError(u"List index out of bounds (3)"); };
    d.DetailsBtnClick(&d);
    EXPECT_TRUE(d.DetailsBuilt);
    EXPECT_FALSE(d.DetailsVisible());
    EXPECT_EQ(d.DetailsBtn->Caption(), u"&Details >>");
    EXPECT_TRUE(d.OkBtn->Enabled());
    auto& lines = d.DetailsMemo->Lines();
    ASSERT_GE(lines.Count(), 5);
    const int n = lines.Count();
    EXPECT_EQ(lines.Strings(n - 5), u"===============================");
    EXPECT_EQ(lines.Strings(n - 4), u"==   QOR DEBUG PARSE ERROR   ==");
    EXPECT_EQ(lines.Strings(n - 3), u"===============================");
    EXPECT_EQ(lines.Strings(n - 2), u"EListError");
    EXPECT_EQ(lines.Strings(n - 1), u"List index out of bounds (3)");
    // Silent aborts pass on.
    QorExceptDlg::SystemReportProc = [](rtl::TQorStringList&) { throw rtl::EAbort(u""); };
    d.DetailsBuilt = false;
    EXPECT_THROW(d.DetailsBtnClick(&d), rtl::EAbort);
}

// The build right after showing fails (its error goes on to the
// application's handling): the details count as built, so the Details
// button shows them and the report is there once.
TEST_F(ExceptDlgTest, AFailedBuildCountsAsBuiltAndIsNotRepeated) {
    auto& d = *dialog;
    QorExceptDlg::SystemReportProc = [](rtl::TQorStringList&) { throw rtl::EListError(u"List index out of bounds (7)"); };
    EXPECT_THROW(d.Perform(ExceptDlg::BuildDetailsMessage), rtl::EListError);
    EXPECT_TRUE(d.DetailsBuilt);
    const int lines = d.DetailsMemo->Lines().Count();
    d.DetailsBtnClick(&d);
    d.DetailsBtnClick(&d);
    d.DetailsBtnClick(&d);
    EXPECT_TRUE(d.DetailsVisible());
    EXPECT_EQ(d.DetailsMemo->Lines().Count(), lines);
    const WideString text = d.DetailsMemo->Text();
    EXPECT_EQ(text.find(u"List of loaded modules:"), text.rfind(u"List of loaded modules:"));
    EXPECT_NE(text.find(u"List of loaded modules:"), WideString::npos);
}

TEST_F(ExceptDlgTest, LongMessageGrowsTheMessageAreaWithinTheScreen) {
    auto& d = *dialog;
    d.TextLabel->SetText(u"A short message.");
    const int before = d.Height();
    d.FitMessageArea();
    EXPECT_EQ(d.Height(), before) << "a message that fits changes nothing";

    WideString text;
    for (int i = 0; i < 300; ++i) text += u"A line of a message that does not fit into the area\r\n";
    d.TextLabel->SetText(text);
    const int okTop = d.OkBtn->Top(), memoTop = d.DetailsMemo->Top(), full = d.FullClientHeight, label = d.TextLabel->Height();
    d.FitMessageArea();
    const int grown = d.TextLabel->Height() - label;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(d.OkBtn->Top(), okTop + grown);
    EXPECT_EQ(d.DetailsBtn->Top(), 61 + grown);
    EXPECT_EQ(d.EmailBtn->Top(), 61 + grown);
    EXPECT_EQ(d.DetailsMemo->Top(), memoTop + grown);
    EXPECT_EQ(d.Bevel1->Top(), 94 + grown);
    EXPECT_EQ(d.Height(), before + grown);
    EXPECT_EQ(d.FullClientHeight, full + grown);
    EXPECT_EQ(d.NonDetailsHeight, before + grown);
    EXPECT_LE(d.Height(), win::Screen().Height());
    // With the details shown it still fits the screen.
    d.SetDetailsVisible(true);
    EXPECT_LE(d.Height(), win::Screen().Height());
}

TEST_F(ExceptDlgTest, DetailsFontFallsBackToCourierNewThenToTheDialogs) {
    const struct {
        std::vector<const char16_t*> installed;
        const char16_t* expected;
        bool parentFont;
    } cases[] = {
        {{u"Courier New", u"Lucida Console", u"Tahoma"}, u"Lucida Console", false},
        {{u"Courier New", u"Tahoma"}, u"Courier New", false},
        {{u"Tahoma"}, u"MS Shell Dlg 2", true},   // neither: the dialog's own font
    };
    for (const auto& c : cases) {
        auto* d = new QorExceptDlg::TQorExceptionDialog(app.get());
        rtl::TQorStringList fonts;
        fonts.SetSorted(true);
        for (auto* f : c.installed) fonts.Add(f);
        d->ChooseDetailsFont(fonts);
        EXPECT_EQ(d->DetailsMemo->Font().Name, c.expected);
        EXPECT_EQ(d->DetailsMemo->ParentFont(), c.parentFont);
        delete d;
    }
}

TEST(ExceptDlgTexts, MessageGetsOneFullStopAndCrLfLineBreaks) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Stream write error", u"Stream write error."},
        {u"Done.", u"Done."},
        {u"Really!", u"Really!."},   // unlike the plain message box, only "." counts
        {u"a\nb", u"a\r\nb."},
        {u"a\rb", u"a\r\nb."},
        {u"a\r\n\r\nb.", u"a\r\n\r\nb."},
        {u"", u"."},
    };
    for (auto [in, out] : cases) EXPECT_EQ(ExceptDlg::DialogMessageText(in), out) << rtl::ToUtf8(in);
}

TEST(ExceptDlgTexts, EmailBodyIsTheQuestionnaireWithTheMessage) {
    WideString body = QorExceptDlg::EmailBody(u"Disk full");
    rtl::TQorStringList lines;
    lines.SetText(body);
    ASSERT_EQ(lines.Count(), 22);
    EXPECT_NE(body.substr(body.size() - 2), u"\r\n");
    EXPECT_EQ(lines[0], u"Error message:");
    EXPECT_EQ(lines[1], u"  Disk full");
    EXPECT_EQ(lines[3], u">> 1. What steps did you perform prior to encountering this error?");
    EXPECT_EQ(lines[7], u">> 2. What were you trying to accomplish?");
    EXPECT_EQ(lines[11], u">> 3. How often do you receive this error message?");
    EXPECT_EQ(lines[15], u">> 4. Besides email, what is the best way to contact you?");
    EXPECT_EQ(lines[19], u">> ^^^^^ Thank you for reporting this error! ^^^^^^");
    EXPECT_EQ(lines[21], u"(The attached file, \"Error Details.txt\", contains technical details about this error.)");
    for (int i : {2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20}) EXPECT_EQ(lines[i], u"") << i;
    // A message of several lines: only the first after the two blanks.
    lines.SetText(QorExceptDlg::EmailBody(u"first\r\nsecond"));
    EXPECT_EQ(lines.Count(), 23);
    EXPECT_EQ(lines[1], u"  first");
    EXPECT_EQ(lines[2], u"second");
}

} // namespace
