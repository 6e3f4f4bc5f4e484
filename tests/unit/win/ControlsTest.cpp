// The control layer on Wine's real windows: controls from descriptions,
// anchors and constraints, the shared dispatch, modal showing, keys, memo
// lines, the clipboard, the screen and the canvas; on the 9x family under
// its emulation.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "ChildRun.h"
#include "rtl/FormDesc.h"
#include "win/Clipboard.h"
#include "win/FormLoader.h"
#include "win/Forms.h"
#include "win/Screen.h"
#include "win/StdCtrls.h"

using rtl::WideString;

namespace {

class TTestForm : public win::TForm {
public:
    explicit TTestForm(win::TComponent* owner) : win::TForm(owner) {
        PublishMethod("Clicked", [this](rtl::TObject* s) { clicks.push_back(s); });
        PublishKeyMethod("KeyDown", [this](rtl::TObject*, WORD& key, win::TShiftState shift) {
            keys.push_back(key);
            if (key == 'S') key = 0;   // swallowed
        });
    }
    std::vector<rtl::TObject*> clicks;
    std::vector<WORD> keys;
    template <class T>
    T* Get(const char16_t* name) {
        return dynamic_cast<T*>(FindComponent(name));
    }
};

const char kDialog[] =
    "object F: TForm1\n"
    "  BorderStyle = bsDialog\n  BorderIcons = [biSystemMenu]\n  ClientHeight = 200\n  ClientWidth = 300\n"
    "  Color = clBtnFace\n  Font.Name = 'Tahoma'\n  Font.Height = -11\n  KeyPreview = True\n  ShowHint = True\n"
    "  ActiveControl = Ok\n  OnKeyDown = KeyDown\n"
    "  object Ok: TButton\n    Left = 210\n    Top = 10\n    Width = 80\n    Height = 25\n    Anchors = [akTop, akRight]\n"
    "    Caption = 'OK'\n    Default = True\n    ModalResult = 1\n    TabOrder = 0\n  end\n"
    "  object Help: TQorButton\n    Left = 10\n    Top = 10\n    Width = 80\n    Height = 25\n    Caption = '&Help'\n"
    "    Hint = 'Shows help|Opens the manual'\n    TabOrder = 1\n    OnClick = Clicked\n  end\n"
    "  object Line: TBevel\n    Left = 3\n    Top = 40\n    Width = 294\n    Height = 0\n    Anchors = [akLeft, akTop, akRight]\n"
    "    Shape = bsTopLine\n  end\n"
    "  object Memo: TMemo\n    Left = 10\n    Top = 50\n    Width = 280\n    Height = 140\n"
    "    Anchors = [akLeft, akTop, akRight, akBottom]\n    Font.Name = 'Courier New'\n    Font.Charset = ANSI_CHARSET\n"
    "    ParentColor = True\n    ReadOnly = True\n    ScrollBars = ssBoth\n    WordWrap = False\n    WantReturns = False\n"
    "    Lines.Strings = (\n      'first'\n      'second')\n    TabOrder = 2\n  end\n"
    "end\n";

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        app = std::make_unique<win::TApplication>();
    }
    void TearDown() override { app.reset(); }

    TTestForm* Load(const std::string& text = kDialog) {
        auto* form = new TTestForm(app.get());
        win::ApplyFormDescription(*form, rtl::ParseFormText(text));
        return form;
    }
    static std::wstring ClassOf(HWND h) {
        wchar_t buffer[64] = {};
        GetClassNameW(h, buffer, 64);
        return buffer;
    }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(ControlsTest, DescriptionMakesSystemControlsWithTheirStyles) {
    TTestForm* form = Load();
    auto* ok = form->Get<win::TButton>(u"Ok");
    auto* help = form->Get<win::TQorButton>(u"Help");
    auto* memo = form->Get<win::TMemo>(u"Memo");
    ASSERT_TRUE(ok && help && memo && form->Get<win::TBevel>(u"Line"));
    EXPECT_EQ(form->ActiveControl, ok);
    EXPECT_EQ(ok->ModalResult, win::mrOk);
    EXPECT_EQ(win::GetShortHint(help->Hint), u"Shows help");
    EXPECT_EQ(win::GetLongHint(help->Hint), u"Opens the manual");
    EXPECT_TRUE(help->ShowHint());   // from the form

    HWND okWindow = ok->Handle();   // makes the form's window and all children
    EXPECT_EQ(GetParent(okWindow), form->Handle());
    EXPECT_EQ(ClassOf(okWindow), L"Button");
    EXPECT_EQ(GetWindowLongW(okWindow, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(help->Handle(), GWL_STYLE) & 0xF, BS_PUSHBUTTON);
    EXPECT_EQ(ClassOf(memo->Handle()), L"Edit");
    LONG style = GetWindowLongW(memo->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_AUTOHSCROLL);   // no word wrap
    EXPECT_FALSE(style & ES_WANTRETURN);
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    // The children are found from their windows, numbered by their place.
    EXPECT_EQ(win::TWinControl::FromHandle(okWindow), ok);
    EXPECT_EQ(GetDlgItem(form->Handle(), 100), okWindow);
    EXPECT_EQ(GetDlgItem(form->Handle(), 103), memo->Handle());

    // Parent colour, own font, the form's font on the buttons.
    EXPECT_EQ(memo->Color(), form->Color());
    EXPECT_EQ(memo->Font().Name, u"Courier New");
    EXPECT_EQ(memo->Font().Charset, ANSI_CHARSET);
    EXPECT_EQ(help->Font().Name, u"Tahoma");
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo->Handle(), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"Courier New");
    EXPECT_EQ(memo->Text(), u"first\r\nsecond");
    wchar_t text[32];
    GetWindowTextW(memo->Handle(), text, 32);
    EXPECT_STREQ(text, L"first\r\nsecond");
}

TEST_F(ControlsTest, AnchorsFollowTheParentAndComeBackAfterShrinking) {
    TTestForm* form = Load();
    auto* ok = form->Get<win::TButton>(u"Ok");
    auto* memo = form->Get<win::TMemo>(u"Memo");
    auto* line = form->Get<win::TBevel>(u"Line");
    form->HandleNeeded();
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    EXPECT_EQ(form->ClientWidth(), 400);
    EXPECT_EQ(ok->Left(), 310);       // right edge keeps its distance
    EXPECT_EQ(ok->Top(), 10);
    EXPECT_EQ(line->Width(), 394);    // both edges: grows
    EXPECT_EQ(memo->Width(), 380);
    EXPECT_EQ(memo->Height(), 240);
    RECT r;
    GetWindowRect(memo->Handle(), &r);
    EXPECT_EQ(r.bottom - r.top, 240);

    form->SetClientHeight(40);        // the memo would be -100 high
    EXPECT_EQ(memo->Height(), 0);
    form->SetClientHeight(200);
    EXPECT_EQ(memo->Height(), 140);   // the designed size again
}

TEST_F(ControlsTest, HeightConstraintsClampSizingAndTracking) {
    TTestForm* form = Load();
    form->HandleNeeded();
    form->Constraints.MinHeight = 150;
    form->Constraints.MaxHeight = 260;
    form->SetHeight(100);
    EXPECT_EQ(form->Height(), 150);
    form->SetHeight(400);
    EXPECT_EQ(form->Height(), 260);
    MINMAXINFO info{};
    info.ptMaxTrackSize = POINT{5000, 5000};
    SendMessageW(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.y, 150);
    EXPECT_EQ(info.ptMaxTrackSize.y, 260);
}

// Records what reaches the dispatch of a control.
class TRecordingButton : public win::TButton {
public:
    using win::TButton::TButton;
    std::vector<UINT> seen;
    void WndProc(win::TMessage& m) override {
        seen.push_back(m.Msg);
        win::TButton::WndProc(m);
    }
};

TEST_F(ControlsTest, NotificationsAndWindowMessagesShareTheDispatch) {
    TTestForm* form = Load();
    auto* b = new TRecordingButton(form);
    b->SetParent(form);
    b->SetBounds(10, 100, 80, 25);
    HWND h = b->Handle();
    SendMessageW(h, WM_NULL, 0, 0);
    SendMessageW(h, BM_CLICK, 0, 0);
    b->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(h));
    auto has = [&](UINT m) { return std::find(b->seen.begin(), b->seen.end(), m) != b->seen.end(); };
    EXPECT_TRUE(has(0xB00B));           // CM_VISIBLECHANGED
    EXPECT_TRUE(has(WM_NULL));
    EXPECT_TRUE(has(win::CN_COMMAND));  // the click, reflected by the form
    b->SetEnabled(false);
    EXPECT_TRUE(has(win::CM_ENABLEDCHANGED));
    EXPECT_FALSE(IsWindowEnabled(h));

    // Re-creating keeps the state.
    b->SetText(u"Again");
    b->RecreateWnd();
    EXPECT_NE(b->Handle(), nullptr);
    EXPECT_EQ(b->Text(), u"Again");
    EXPECT_FALSE(IsWindowEnabled(b->Handle()));
    EXPECT_EQ(b->Left(), 10);
}

TEST_F(ControlsTest, ShowModalDisablesOtherWindowsUntilAButtonSetsTheResult) {
    TTestForm* main = nullptr;
    app->CreateForm(main);
    main->Show();
    TTestForm* dialog = Load();
    auto* ok = dialog->Get<win::TButton>(u"Ok");
    bool mainDisabledWhileModal = false;
    dialog->OnShow = [&](rtl::TObject*) {
        mainDisabledWhileModal = !IsWindowEnabled(main->Handle());
        PostMessageW(ok->Handle(), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(dialog->ShowModal(), win::mrOk);
    EXPECT_TRUE(mainDisabledWhileModal);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_FALSE(IsWindowVisible(dialog->Handle()));
    EXPECT_EQ(GetActiveWindow(), main->Handle());

    // Closing it through the system menu answers Cancel.
    dialog->OnShow = [&](rtl::TObject*) { PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0); };
    EXPECT_EQ(dialog->ShowModal(), win::mrCancel);
    dialog->Show();
    EXPECT_THROW(dialog->ShowModal(), rtl::EInvalidOperation);
}

TEST_F(ControlsTest, ShowModalRestoresTheWindowsWhenAHandlerRaised) {
    TTestForm* main = nullptr;
    app->CreateForm(main);
    main->Show();
    TTestForm* dialog = Load();
    std::vector<WideString> errors;
    app->OnException = [&](rtl::TObject*, const rtl::Exception& e) { errors.push_back(e.Message()); };
    dialog->OnShow = [&](rtl::TObject*) {
        PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0);
        throw rtl::Exception(u"show failed");
    };
    EXPECT_EQ(dialog->ShowModal(), win::mrCancel);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"show failed");
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(GetActiveWindow(), main->Handle());
}

TEST_F(ControlsTest, KeyPreviewSeesKeysFirstAndDialogKeysClickButtons) {
    TTestForm* dialog = Load();
    auto* memo = dialog->Get<win::TMemo>(u"Memo");
    auto* help = dialog->Get<win::TQorButton>(u"Help");
    dialog->OnShow = [&](rtl::TObject*) {
        memo->SetFocus();
        PostMessageW(memo->Handle(), WM_KEYDOWN, 'S', 0);         // swallowed by the form
        PostMessageW(memo->Handle(), WM_KEYDOWN, VK_TAB, 0);      // to the next tab stop
        PostMessageW(memo->Handle(), WM_KEYDOWN, VK_SPACE, 0);
        PostMessageW(help->Handle(), WM_KEYDOWN, VK_RETURN, 0);   // the focused button
        PostMessageW(memo->Handle(), WM_KEYDOWN, VK_RETURN, 0);   // the default button
    };
    EXPECT_EQ(dialog->ShowModal(), win::mrOk);
    EXPECT_EQ(dialog->keys, (std::vector<WORD>{'S', VK_TAB, VK_SPACE, VK_RETURN, VK_RETURN}));
    ASSERT_EQ(dialog->clicks.size(), 1u);
    EXPECT_EQ(dialog->clicks[0], help);
}

TEST_F(ControlsTest, MemoLinesShowAtTheEndOfAnUpdate) {
    TTestForm* form = Load();
    auto* memo = form->Get<win::TMemo>(u"Memo");
    HWND h = memo->Handle();
    auto windowText = [h] {
        wchar_t buffer[256] = {};
        GetWindowTextW(h, buffer, 256);
        return std::wstring(buffer);
    };
    memo->Lines().BeginUpdate();
    memo->Lines().List().Insert(1, u"inserted");
    memo->Lines().Add(u"last");
    EXPECT_EQ(windowText(), L"first\r\nsecond");
    memo->Lines().EndUpdate();
    EXPECT_EQ(windowText(), L"first\r\ninserted\r\nsecond\r\nlast");
    EXPECT_EQ(memo->Lines().Count(), 4);

    // What is typed into the window is what the lines hold.
    memo->SetReadOnly(false);
    SendMessageW(h, EM_SETSEL, 0, -1);
    SendMessageW(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed\r\ntext"));
    EXPECT_EQ(memo->Lines().Count(), 2);
    EXPECT_EQ(memo->Lines().Strings(1), u"text");
    // Re-creating for other scroll bars keeps them.
    memo->SetScrollBars(win::TScrollStyle::ssVertical);
    EXPECT_NE(memo->Handle(), h);
    EXPECT_EQ(memo->Text(), u"typed\r\ntext");
    EXPECT_FALSE(GetWindowLongW(memo->Handle(), GWL_STYLE) & WS_HSCROLL);
}

TEST(Clipboard, UnicodeAndAnsiTextRoundTrip) {
    win::InstallRuntimeHooks();
    win::Clipboard().SetAsText(u"Gr\u00FC\u00DFe \u20AC\r\nline");
    EXPECT_EQ(win::Clipboard().AsText(), u"Gr\u00FC\u00DFe \u20AC\r\nline");
    {
        win::ClipboardScope open;
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    }
    win::Clipboard().SetAsAnsiText("plain ANSI");
    {
        win::ClipboardScope open;
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
        HANDLE h = GetClipboardData(CF_TEXT);
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "plain ANSI");
        GlobalUnlock(h);
    }
    EXPECT_EQ(win::Clipboard().AsText(), u"plain ANSI");
}

TEST_F(ControlsTest, ScreenKnowsFontsAndTheFocusedControl) {
    const rtl::TQorStringList& fonts = win::Screen().Fonts();
    ASSERT_GT(fonts.Count(), 0);
    WideString lower = fonts[0];
    for (auto& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    EXPECT_GE(fonts.IndexOf(lower), 0);   // without regard to case
    EXPECT_EQ(fonts.IndexOf(u"NO SUCH FONT FAMILY"), -1);
    TTestForm* form = Load();
    form->Show();
    auto* memo = form->Get<win::TMemo>(u"Memo");
    memo->SetFocus();
    EXPECT_EQ(win::Screen().ActiveControl(), memo);
    EXPECT_EQ(win::Screen().ActiveForm(), form);
}

TEST_F(ControlsTest, CanvasMeasuresWrappedText) {
    TTestForm* form = Load();
    form->HandleNeeded();
    win::TCanvas& canvas = form->Canvas();
    canvas.Font = form->Font();
    int line = canvas.TextHeight(u"Wg");
    ASSERT_GT(line, 0);
    RECT one{0, 0, 1000, 1000}, two{0, 0, 1000, 1000}, narrow{0, 0, 40, 1000};
    canvas.DrawText(u"one line", one, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    canvas.DrawText(u"one\r\ntwo", two, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    canvas.DrawText(u"several words that wrap", narrow, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_EQ(one.bottom, line);
    EXPECT_EQ(two.bottom, 2 * line);
    EXPECT_GT(narrow.bottom, 2 * line);
}

// --- The 9x family --------------------------------------------------------------
// In a child that Wine reports as Windows 98, under the 9x emulation: the
// controls are narrow windows, and no wide call that the family lacks is made.

class ControlsOn9x : public test_support::Win98ChildTest {
protected:
    void SetUp() override {
        test_support::Win98ChildTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        win::InstallRuntimeHooks();
        app = std::make_unique<win::TApplication>();
    }
    void TearDown() override { app.reset(); }
    static std::string TextOf(HWND h) {
        char buffer[256] = {};
        GetWindowTextA(h, buffer, sizeof buffer);
        return buffer;
    }
    static std::string Refused() {
        std::string names;
        for (const std::string& name : test_support::RefusedCalls()) names += " " + name;
        return names;
    }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(ControlsOn9x, ADialogOfNarrowControlsShowsItsTextsTakesKeysAndRunsModally) {
    auto* dialog = new TTestForm(app.get());
    win::ApplyFormDescription(*dialog, rtl::ParseFormText(kDialog));
    auto* ok = dialog->Get<win::TButton>(u"Ok");
    auto* memo = dialog->Get<win::TMemo>(u"Memo");
    ASSERT_TRUE(ok && memo);
    for (HWND h : {dialog->Handle(), ok->Handle(), memo->Handle()}) EXPECT_FALSE(IsWindowUnicode(h));
    char cls[32] = {};
    GetClassNameA(ok->Handle(), cls, sizeof cls);
    EXPECT_STREQ(cls, "Button");
    EXPECT_EQ(GetWindowLongA(ok->Handle(), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
    EXPECT_EQ(TextOf(ok->Handle()), "OK");
    EXPECT_EQ(TextOf(memo->Handle()), "first\r\nsecond");

    memo->Lines().Add(u"third");
    EXPECT_EQ(TextOf(memo->Handle()), "first\r\nsecond\r\nthird");
    memo->SetReadOnly(false);
    SendMessageA(memo->Handle(), EM_SETSEL, 0, -1);
    SendMessageA(memo->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("typed\r\ntext"));
    EXPECT_EQ(memo->Text(), u"typed\r\ntext");
    EXPECT_EQ(memo->Lines().Count(), 2);
    memo->SetScrollBars(win::TScrollStyle::ssVertical);   // re-created, narrow again
    EXPECT_FALSE(IsWindowUnicode(memo->Handle()));
    EXPECT_EQ(memo->Text(), u"typed\r\ntext");

    dialog->OnShow = [&](rtl::TObject*) {
        memo->SetFocus();
        PostMessageA(memo->Handle(), WM_KEYDOWN, 'S', 0);
        PostMessageA(memo->Handle(), WM_KEYDOWN, VK_RETURN, 0);   // the default button
    };
    EXPECT_EQ(dialog->ShowModal(), win::mrOk);
    EXPECT_EQ(dialog->keys, (std::vector<WORD>{'S', VK_RETURN}));
    EXPECT_FALSE(IsWindowVisible(dialog->Handle()));

    win::TCanvas& canvas = dialog->Canvas();
    canvas.Font = dialog->Font();
    int line = canvas.TextHeight(u"Wg");
    ASSERT_GT(line, 0);
    RECT two{0, 0, 1000, 1000};
    canvas.DrawText(u"one\r\ntwo", two, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_EQ(two.bottom, 2 * line);
    EXPECT_EQ(Refused(), "");
}

// The family has no Unicode clipboard format: text goes there as CF_TEXT.
TEST_F(ControlsOn9x, ClipboardTextIsAnsiText) {
    win::Clipboard().SetAsText(u"copied\r\ntext");
    {
        win::ClipboardScope open;
        EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));   // placed; the others the system made from it
        HANDLE h = GetClipboardData(CF_TEXT);
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "copied\r\ntext");
        GlobalUnlock(h);
    }
    EXPECT_EQ(win::Clipboard().AsText(), u"copied\r\ntext");
    EXPECT_EQ(Refused(), "");
}

} // namespace

TEST(Win9xFamily, ControlsRunUnderWineAsWindows98) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"ControlsOn9x.*", options), 0u) << "the Windows 98 child failed; its output is above";
}
