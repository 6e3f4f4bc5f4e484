// Forms built from their descriptions, the timer, the application's
// exception handling, and resource strings through the resource instance.
#include <gtest/gtest.h>

#include <windows.h>

#include "ChildRun.h"
#include "GuiObjects.h"
#include "rtl/FormDesc.h"
#include "win/FormLoader.h"
#include "win/Forms.h"
#include "win/Modules.h"
#include "ResStrings.h"

using rtl::WideString;

namespace {

class TTestForm : public win::TForm {
public:
    explicit TTestForm(win::TComponent* owner) : win::TForm(owner) {
        PublishMethod("Tick", [this](rtl::TObject*) { OnTick(); });
    }
    std::function<void()> OnTick = [] {};
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        app = std::make_unique<win::TApplication>();
    }
    void TearDown() override { app.reset(); }

    TTestForm* Load(const std::string& text) {
        auto* form = new TTestForm(app.get());
        win::ApplyFormDescription(*form, rtl::ParseFormText(text));
        return form;
    }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(FormsTest, DescriptionSetsPropertiesAndCreatesComponents) {
    TTestForm* form = Load(
        "object Form1: TForm1\n"
        "  Left = 348\n  Top = 298\n  BorderIcons = [biSystemMenu]\n  BorderStyle = bsToolWindow\n"
        "  Caption = 'SQL-DMO Install'\n  ClientHeight = 1\n  ClientWidth = 291\n  Color = clBtnFace\n"
        "  Font.Charset = DEFAULT_CHARSET\n  Font.Height = -11\n  Font.Name = 'MS Shell Dlg 2'\n  Font.Style = []\n"
        "  Position = poScreenCenter\n  TaskBarButton = True\n  PixelsPerInch = 96\n  TextHeight = 13\n"
        "  object Timer1: TTimer\n    Interval = 250\n    OnTimer = Tick\n  end\n"
        "end\n");
    EXPECT_EQ(form->Name, u"Form1");
    EXPECT_EQ(form->Caption(), u"SQL-DMO Install");
    EXPECT_EQ(form->BorderStyle, win::TFormBorderStyle::bsToolWindow);
    EXPECT_EQ(form->BorderIcons, win::biSystemMenu);
    EXPECT_EQ(form->Font().Name, u"MS Shell Dlg 2");
    EXPECT_EQ(form->Color(), static_cast<int32_t>(0xFF000000 | COLOR_BTNFACE));
    auto* timer = dynamic_cast<win::TTimer*>(form->FindComponent(u"Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 250u);
    EXPECT_TRUE(timer->Enabled());

    // The window: a tool window with a close box only, 291 x 1 client pixels, centred.
    HWND h = form->Handle();
    LONG style = GetWindowLongW(h, GWL_STYLE), ex = GetWindowLongW(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & WS_EX_APPWINDOW);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    RECT client, window;
    GetClientRect(h, &client);
    GetWindowRect(h, &window);
    EXPECT_EQ(client.right - client.left, 291);
    EXPECT_EQ(client.bottom - client.top, 1);
    EXPECT_NEAR((window.left + window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    wchar_t caption[64];
    GetWindowTextW(h, caption, 64);
    EXPECT_STREQ(caption, L"SQL-DMO Install");
}

TEST_F(FormsTest, BadDescriptionsNameComponentAndProperty) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"object F: TForm1\n  Colour = clRed\nend\n", u"Error reading F.Colour: Property Colour does not exist"},
        {"object F: TForm1\n  BorderStyle = bsRound\nend\n", u"Error reading F.BorderStyle: Invalid property value"},
        {"object F: TForm1\n  Caption = 12\nend\n", u"Error reading F.Caption: Invalid property value"},
        {"object F: TForm1\n  object T: TTimer\n    OnTimer = Missing\n  end\nend\n", u"Error reading T.OnTimer: Invalid property value"},
        {"object F: TForm1\n  object B: TGadget\n  end\nend\n", u"Class TGadget not found"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Load(text);
            ADD_FAILURE() << text;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), message) << text;
        }
    }
}

TEST_F(FormsTest, TimerTicksThroughTheMessageLoop) {
    TTestForm* form = nullptr;
    app->CreateForm(form);
    win::ApplyFormDescription(*form, rtl::ParseFormText("object F: TForm1\n  object T: TTimer\n    Interval = 20\n    OnTimer = Tick\n  end\nend\n"));
    auto* timer = dynamic_cast<win::TTimer*>(form->FindComponent(u"T"));
    int ticks = 0;
    form->OnTick = [&] {
        if (++ticks == 2) {
            timer->SetEnabled(false);
            app->Terminate();
        }
    };
    app->Run();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(FormsTest, ErrorInAHandlerReachesTheExceptionEventAndAbortIsSilent) {
    TTestForm* form = nullptr;
    app->CreateForm(form);
    win::ApplyFormDescription(*form, rtl::ParseFormText("object F: TForm1\n  object T: TTimer\n    Interval = 10\n    OnTimer = Tick\n  end\nend\n"));
    auto* timer = dynamic_cast<win::TTimer*>(form->FindComponent(u"T"));
    std::vector<WideString> seen;
    app->OnException = [&](rtl::TObject* sender, const rtl::Exception& e) {
        EXPECT_EQ(sender, timer);
        seen.push_back(e.Message());
    };
    int ticks = 0;
    form->OnTick = [&] {
        ++ticks;
        if (ticks == 1) throw rtl::EAbort(u"silent");
        if (ticks == 2) throw rtl::EFCreateError(u"Cannot create file x");
        timer->SetEnabled(false);
        app->Terminate();
    };
    app->Run();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], u"Cannot create file x");
}

TEST(MessageWithFullStop, OnlyAfterCharactersAboveTheStop) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Stream write error", u"Stream write error."},
        {u"Done.", u"Done."},
        {u"Really!", u"Really!"},            // '!' comes before '.'
        {u"(code 5)", u"(code 5)"},          // so does ')'
        {u"path\\", u"path\\."},
        {u"", u""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(win::MessageWithFullStop(in), out);
}

TEST(ResourceStrings, ComeFromTheCurrentResourceInstance) {
    // Every executable carries the program's string table; the first unit's
    // first string has the top id.
    static_assert(QorLXUtils::Res::SIE5orNewer == 65535);
    EXPECT_EQ(win::LoadResString(QorLXUtils::Res::SIE5orNewer), u"Internet Explorer 5.0 or newer");
    EXPECT_EQ(win::LoadResString(1000), u"");

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring module(path);
    module = module.substr(0, module.find_last_of(L'\\')) + L"\\win_fixture_strings.dll";
    HMODULE data = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    win::SetResourceInstance(data);
    EXPECT_EQ(win::LoadResString(65535), u"Aus dem Modul");
    EXPECT_EQ(win::LoadResString(65534), u"Zweite Zeile\r\nmit Umbruch");
    win::SetResourceInstance(nullptr);
    EXPECT_EQ(win::CurrentResourceInstance(), win::MainInstance());
    EXPECT_EQ(win::LoadResString(65535), u"Internet Explorer 5.0 or newer");
    FreeLibrary(data);
}

} // namespace

// --- The 9x family --------------------------------------------------------------
// Forms and their timer in a child that Wine reports as Windows 98, under the
// 9x emulation: every wide call on their way fails there.

namespace {

class FormsOn9x : public test_support::Win98ChildTest {
protected:
    void SetUp() override {
        test_support::Win98ChildTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        win::InstallRuntimeHooks();
        app = std::make_unique<win::TApplication>();
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(FormsOn9x, AFormIsANarrowWindowWithItsCaptionAndItsTimerTicks) {
    TTestForm* form = nullptr;
    app->CreateForm(form);
    win::ApplyFormDescription(*form, rtl::ParseFormText("object F: TForm1\n  Caption = 'SQL-DMO Install'\n  ClientWidth = 291\n"
                                                        "  object T: TTimer\n    Interval = 20\n    OnTimer = Tick\n  end\nend\n"));
    HWND h = form->Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindowUnicode(h));   // a class registered through the narrow call
    char caption[64] = {};
    GetWindowTextA(h, caption, 64);
    EXPECT_STREQ(caption, "SQL-DMO Install");
    form->SetCaption(u"SQL-DMO - installing...");
    GetWindowTextA(h, caption, 64);
    EXPECT_STREQ(caption, "SQL-DMO - installing...");
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right - client.left, 291);

    auto* timer = dynamic_cast<win::TTimer*>(form->FindComponent(u"T"));
    ASSERT_NE(timer, nullptr);
    int ticks = 0;
    std::vector<HWND> buttons;
    form->OnTick = [&] {
        // The timer's own window (a hidden top-level one here) gets no button.
        if (++ticks == 1) buttons = test_support::TaskBarButtonWindows();
        if (ticks == 2) {
            timer->SetEnabled(false);
            app->Terminate();
        }
    };
    app->Run();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(buttons, std::vector<HWND>{h});
}

} // namespace

TEST(Win9xFamily, FormsRunUnderWineAsWindows98) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"FormsOn9x.*", options), 0u) << "the Windows 98 child failed; its output is above";
}
