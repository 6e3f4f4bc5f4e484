// The flash message form: its window, its width that only grows, the cursor
// it holds, and the caption reported as flash forms come and go.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "QorLX/QorLXFlashMsg.h"
#include "QorLX/QorLXUtils.h"
#include "QorTrx/QorTrxDfmUtils.h"
#include "win/Screen.h"

using QorLXFlashMsg::ShowFlashMessage;
using QorLXFlashMsg::TQorFlashForm;
using rtl::WideString;

namespace {

class FlashMsg : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        QorLXUtils::Initialize();
        QorLXFlashMsg::Initialize();
        app = std::make_unique<win::TApplication>();
        win::Screen().SetCursor(win::crDefault);
    }
    void TearDown() override {
        app.reset();
        QorLXFlashMsg::OnFlashCaptionChange = nullptr;
        QorLXFlashMsg::HideFlashForms = false;
        QorLXFlashMsg::Finalize();
        QorLXUtils::Finalize();
    }
    std::unique_ptr<win::TApplication> app;
};

int WindowWidth(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r.right - r.left;
}

int MeasuredWidth(HWND h, const wchar_t* text) {
    HDC dc = GetWindowDC(h);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    ReleaseDC(h, dc);
    return size.cx;
}

TEST_F(FlashMsg, ACaptionOnlyToolWindowInTheMiddleOfTheScreen) {
    std::unique_ptr<TQorFlashForm> form(ShowFlashMessage(u"Reading Translation Info for TForm1"));
    HWND h = form->Handle();
    EXPECT_EQ(form->Name, u"QorFlashForm");
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_SYSMENU);
    RECT client, window;
    GetClientRect(h, &client);
    GetWindowRect(h, &window);
    EXPECT_EQ(client.bottom - client.top, 0);
    EXPECT_GE(client.right - client.left, 216);
    EXPECT_NEAR((window.left + window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    wchar_t caption[64];
    GetWindowTextW(h, caption, 64);
    EXPECT_STREQ(caption, L"Reading Translation Info for TForm1");
    EXPECT_EQ(QorLXFlashMsg::FlashForms(), (std::vector<TQorFlashForm*>{form.get()}));
}

TEST_F(FlashMsg, AWiderTextWidensTheFormAShorterOneNeverShrinksIt) {
    std::unique_ptr<TQorFlashForm> form(ShowFlashMessage(u"Short"));
    HWND h = form->Handle();
    int designed = WindowWidth(h);
    const wchar_t* wide = L"Updating Translation Resource (C:\\Program Files\\Marrowind\\Marrowind.DEU) and a great deal more";
    int measured = MeasuredWidth(h, wide);
    ASSERT_GT(measured, designed) << "the text must be wider than the designed form";
    form->SetFlashMessage(reinterpret_cast<const char16_t*>(wide));
    EXPECT_EQ(WindowWidth(h), measured);
    form->SetFlashMessage(u"Short again");
    EXPECT_EQ(WindowWidth(h), measured);
}

TEST_F(FlashMsg, FreeingRestoresTheCursorAlsoAfterAFailure) {
    win::Screen().SetCursor(win::crIBeam);
    try {
        std::unique_ptr<TQorFlashForm> form(ShowFlashMessage(u"Working"));
        EXPECT_EQ(win::Screen().Cursor(), win::crHourGlass);
        throw rtl::Exception(u"operation failed");
    } catch (const rtl::Exception&) {
    }
    EXPECT_EQ(win::Screen().Cursor(), win::crIBeam);
}

TEST_F(FlashMsg, NestedFormsReportTheNewestCaption) {
    std::vector<WideString> reported;
    QorLXFlashMsg::OnFlashCaptionChange = [&](const WideString& caption) { reported.push_back(caption); };
    auto* outer = ShowFlashMessage(u"Outer");
    auto* inner = ShowFlashMessage(u"Inner");
    EXPECT_EQ(win::Screen().Cursor(), win::crHourGlass);
    delete inner;
    EXPECT_EQ(win::Screen().Cursor(), win::crHourGlass);
    delete outer;
    EXPECT_EQ(win::Screen().Cursor(), win::crDefault);
    EXPECT_EQ(reported, (std::vector<WideString>{u"Outer", u"Inner", u"Outer", u""}));
    EXPECT_TRUE(QorLXFlashMsg::FlashForms().empty());
}

TEST_F(FlashMsg, HiddenFlashFormsShowOnlyTheHourglass) {
    QorLXFlashMsg::HideFlashForms = true;
    std::unique_ptr<TQorFlashForm> form(ShowFlashMessage(u"Quietly"));
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->Caption(), u"Quietly");
    EXPECT_EQ(win::Screen().Cursor(), win::crHourGlass);
}

} // namespace

namespace {

TEST_F(FlashMsg, ReadingFormsShowsTheFlashMessageUntilItsObjectGoes) {
    ASSERT_NE(QorTrxDfmUtils::ShowBusyMessage, nullptr);
    {
        std::unique_ptr<rtl::TObject> busy = QorTrxDfmUtils::ShowBusyMessage(u"Reading Translation Info for Marrowind.exe");
        ASSERT_EQ(QorLXFlashMsg::FlashForms().size(), 1u);
        TQorFlashForm* form = QorLXFlashMsg::FlashForms().back();
        EXPECT_EQ(busy.get(), static_cast<rtl::TObject*>(form));
        EXPECT_EQ(form->Caption(), u"Reading Translation Info for Marrowind.exe");
        EXPECT_TRUE(IsWindowVisible(form->Handle()));
    }
    EXPECT_TRUE(QorLXFlashMsg::FlashForms().empty());
    // A replacement installed since is left alone when the unit goes.
    auto other = [](const WideString&) -> std::unique_ptr<rtl::TObject> { return nullptr; };
    QorTrxDfmUtils::ShowBusyMessage = other;
    QorLXFlashMsg::Finalize();
    EXPECT_EQ(QorTrxDfmUtils::ShowBusyMessage, static_cast<QorTrxDfmUtils::TShowBusyMessageProc>(other));
    QorTrxDfmUtils::ShowBusyMessage = nullptr;
}

} // namespace
