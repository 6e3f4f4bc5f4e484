// The base form under Wine: its own task bar button (styles, owner, the
// application window), closing and minimising the main form, modal dialogs
// brought forward, the refusals, and the MDI docking of the bars; on the 9x
// family under its emulation.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "ChildRun.h"
#include "GuiObjects.h"
#include "QorLX/QorLXForms.h"
#include "rtl/FormDesc.h"
#include "win/ComCtrls.h"
#include "win/FormLoader.h"
#include "win/Menus.h"

using QorLXForms::TQorFormLX;

namespace {

class TLXForm : public TQorFormLX {
public:
    explicit TLXForm(win::TComponent* owner, HWND forcedOwner = nullptr) : TQorFormLX(owner, NoDescription{}), forcedOwner_(forcedOwner) {
        BorderStyle = win::TFormBorderStyle::bsSizeable;
        SetBounds(100, 100, 300, 200);
    }
    const char* ClassName() const override { return "TLXForm"; }
    // The window states the form was sized into, and its dock state after each.
    std::vector<win::TWindowState> resizes;
    std::vector<bool> dockedAfter;

protected:
    void CreateParams(win::TCreateParams& p) override {
        TQorFormLX::CreateParams(p);
        if (forcedOwner_) p.WndParent = forcedOwner_;
    }
    void Resizing(win::TWindowState state) override {
        resizes.push_back(state);
        TQorFormLX::Resizing(state);
        dockedAfter.push_back(MdiDocked());
    }

private:
    HWND forcedOwner_;
};

// A dialog owned by the window given, or by the one the platform chooses.
class TDialog : public win::TForm {
public:
    TDialog(win::TComponent* owner, HWND ownerWindow = nullptr) : win::TForm(owner), ownerWindow_(ownerWindow) {
        BorderStyle = win::TFormBorderStyle::bsDialog;
        SetBounds(150, 150, 200, 100);
    }
    const char* ClassName() const override { return "TDialog"; }

protected:
    void CreateParams(win::TCreateParams& p) override {
        win::TForm::CreateParams(p);
        if (ownerWindow_) p.WndParent = ownerWindow_;
    }

private:
    HWND ownerWindow_;
};

std::vector<UINT> g_beeps;
std::vector<FLASHWINFO> g_flashes;
BOOL WINAPI RecordBeep(UINT type) {
    g_beeps.push_back(type);
    return TRUE;
}
BOOL WINAPI RecordFlash(PFLASHWINFO info) {
    g_flashes.push_back(*info);
    return TRUE;
}

bool QuitPosted() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(0);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class FormsLX : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        QorLXForms::Initialize();
        ASSERT_NE(QorLXForms::FlashWindowExProc, nullptr) << "Wine's user32 has FlashWindowEx";
        QorLXForms::MessageBeepProc = &RecordBeep;
        QorLXForms::FlashWindowExProc = &RecordFlash;
        g_beeps.clear();
        g_flashes.clear();
        app = std::make_unique<win::TApplication>();
        app->Initialize();
    }
    void TearDown() override {
        app.reset();
        QuitPosted();
        QorLXForms::MessageBeepProc = &::MessageBeep;
        QorLXForms::Finalize();
    }
    TLXForm* MainForm(bool button) {
        TLXForm* form = nullptr;
        app->CreateForm(form);
        form->SetTaskBarButton(button);
        return form;
    }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(FormsLX, AMainFormWithItsOwnButtonHidesTheApplicationWindow) {
    for (bool button : {true, false}) {
        SCOPED_TRACE(button ? "own button" : "no own button");
        app = std::make_unique<win::TApplication>();
        app->Initialize();
        TLXForm* form = MainForm(button);
        form->Show();
        HWND h = form->Handle();
        EXPECT_EQ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, button);
        EXPECT_EQ(GetWindow(h, GW_OWNER), button ? nullptr : app->Handle());
        EXPECT_EQ(IsWindowVisible(app->Handle()) != 0, !button);
        EXPECT_EQ(QorLXForms::TaskBarForms().size(), button ? 1u : 0u);
        // Exactly one button, by the shell's rule: the form's own, or the
        // application window's.
        EXPECT_EQ(test_support::TaskBarButtonWindows(), std::vector<HWND>{button ? h : app->Handle()});
    }
}

TEST_F(FormsLX, MinimisingTheMainFormMinimisesOnlyIt) {
    TLXForm* form = MainForm(true);
    form->Show();
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(form->Handle()));
    EXPECT_FALSE(IsIconic(app->Handle()));
    EXPECT_FALSE(IsWindowVisible(app->Handle()));
}

TEST_F(FormsLX, TheMainFormStaysHiddenWhileAnotherFormHasAButton) {
    // How the other form leaves: destroyed, or its button switched off.
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "button off");
        app = std::make_unique<win::TApplication>();
        app->Initialize();
        TLXForm* main = MainForm(true);
        auto* other = new TLXForm(app.get());
        other->SetTaskBarButton(true);
        main->Show();
        other->Show();
        main->Close();
        EXPECT_FALSE(IsWindowVisible(main->Handle()));
        EXPECT_TRUE(QorLXForms::MainFormHiddenOnClose());
        EXPECT_FALSE(QuitPosted());
        if (destroy) delete other;
        else other->SetTaskBarButton(false);
        EXPECT_TRUE(QuitPosted()) << "the main form closes and the loop ends";
    }
}

TEST_F(FormsLX, AMainFormWithoutAButtonClosesAtOnce) {
    TLXForm* main = MainForm(false);
    auto* other = new TLXForm(app.get());
    other->SetTaskBarButton(true);
    main->Show();
    main->Close();
    EXPECT_TRUE(QuitPosted());
}

// Clicks a disabled form with its own button while a modal dialog runs,
// from inside the dialog's own loop.
struct ModalClick {
    bool ownedByApplicationWindow;   // else the platform's owner: the main form
    bool clickMainForm;              // else the second form
    bool applicationActive;
    size_t beeps, flashes;
} const kModalClicks[] = {
    // A click on the second form: activated and flashed, no beep.
    {false, false, true, 0, 1},
    // On the main form, which owns it: one beep as well.
    {false, true, true, 1, 1},
    // Owned by the application window: no beep on either form.
    {true, true, true, 0, 1},
    {true, false, true, 0, 1},
    // The application was inactive: only activated.
    {false, false, false, 0, 0},
    {false, true, false, 0, 0},
};

TEST_F(FormsLX, AClickOnADisabledFormBringsTheModalDialogForward) {
    for (const ModalClick& c : kModalClicks) {
        SCOPED_TRACE(testing::Message() << "owned by the application window " << c.ownedByApplicationWindow << ", main form clicked "
                                        << c.clickMainForm << ", active " << c.applicationActive);
        g_beeps.clear();
        g_flashes.clear();
        TLXForm* main = MainForm(true);
        auto* second = new TLXForm(app.get());
        second->SetTaskBarButton(true);
        main->Show();
        second->Show();
        TLXForm* clicked = c.clickMainForm ? main : second;
        auto* dialog = new TDialog(app.get(), c.ownedByApplicationWindow ? app->Handle() : nullptr);
        EXPECT_EQ(GetWindow(dialog->Handle(), GW_OWNER), c.ownedByApplicationWindow ? app->Handle() : main->Handle());
        auto* timer = new win::TTimer(dialog);
        // Some other window is active when the click comes (a disabled form
        // cannot be activated).
        HWND elsewhere = CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        HWND activeAfterClick = nullptr;
        timer->SetInterval(10);
        timer->OnTimer = [&](rtl::TObject*) {
            timer->SetEnabled(false);
            EXPECT_FALSE(IsWindowEnabled(clicked->Handle()));
            SetActiveWindow(elsewhere);
            EXPECT_EQ(GetActiveWindow(), elsewhere);
            // After the activation: when another program had the foreground
            // (tests run side by side), activating Elsewhere tells the
            // application it is active again.
            SendMessageW(dialog->Handle(), WM_ACTIVATEAPP, c.applicationActive, 0);
            SendMessageW(clicked->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(clicked->Handle()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
            activeAfterClick = GetActiveWindow();
            dialog->ModalResult = win::mrOk;
        };
        timer->Loaded();
        dialog->ShowModal();
        EXPECT_EQ(activeAfterClick, dialog->Handle());
        EXPECT_EQ(g_beeps.size(), c.beeps);
        EXPECT_EQ(g_flashes.size(), c.flashes);
        if (c.flashes && !g_flashes.empty()) {
            EXPECT_EQ(g_flashes[0].cbSize, sizeof(FLASHWINFO));
            EXPECT_EQ(g_flashes[0].hwnd, dialog->Handle());
            EXPECT_EQ(g_flashes[0].dwFlags, static_cast<DWORD>(FLASHW_CAPTION));
            EXPECT_EQ(g_flashes[0].uCount, 3u);
            EXPECT_EQ(g_flashes[0].dwTimeout, 70u);
        }
        delete dialog;
        delete second;
        delete main;
        DestroyWindow(elsewhere);
    }
}

TEST_F(FormsLX, ActivatingTheProgramThroughADisabledFormBringsItAndTheDialogForward) {
    TLXForm* main = MainForm(true);
    auto* other = new TLXForm(app.get());
    other->SetTaskBarButton(true);
    main->Show();
    other->Show();
    auto* dialog = new TDialog(app.get());   // owned by the main form, as the platform makes it
    auto* timer = new win::TTimer(dialog);
    HWND active = nullptr;
    size_t pendingBefore = 0, pendingAfterDelete = 0;
    timer->SetInterval(10);
    timer->OnTimer = [&](rtl::TObject*) {
        timer->SetEnabled(false);
        SendMessageW(main->Handle(), WM_ACTIVATEAPP, TRUE, 0);
        SendMessageW(other->Handle(), WM_ACTIVATEAPP, TRUE, 0);
        pendingBefore = QorLXForms::PendingBringToFront().size();
        // A form destroyed while it waits is dropped, not touched.
        delete other;
        pendingAfterDelete = QorLXForms::PendingBringToFront().size();
        SetActiveWindow(main->Handle());
        Pump();
        active = GetActiveWindow();
        dialog->ModalResult = win::mrOk;
    };
    timer->Loaded();
    dialog->ShowModal();
    EXPECT_EQ(pendingBefore, 2u);
    EXPECT_EQ(pendingAfterDelete, 1u);
    EXPECT_TRUE(QorLXForms::PendingBringToFront().empty());
    EXPECT_EQ(active, dialog->Handle());
}

TEST_F(FormsLX, RefusalsLeaveTheFormAsItWas) {
    auto expectError = [](const std::function<void()>& f, const char16_t* message) {
        try {
            f();
            ADD_FAILURE() << rtl::ToUtf8(message);
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    };
    TLXForm* main = MainForm(false);
    auto* mainMdi = main;
    mainMdi->SetFormStyle(win::fsMDIForm);
    auto* child = new TLXForm(app.get());
    child->SetFormStyle(win::fsMDIChild);
    expectError([&] { child->SetTaskBarButton(true); }, u"A MDI child or a contained form can not have its own task bar button.");
    EXPECT_FALSE(child->TaskBarButton());
    child->SetTaskBarButton(false);   // the same value: nothing

    auto* host = new TLXForm(app.get());
    auto* owned = new TLXForm(app.get());
    owned->SetOwnerControl(host, false);
    expectError([&] { owned->SetFormStyle(win::fsMDIChild); }, u"Internal Error: An owned form can not be a main or MDI form.");
    expectError([&] { owned->SetFormStyle(win::fsMDIForm); }, u"Internal Error: An owned form can not be a main or MDI form.");
    expectError([&] { owned->SetTaskBarButton(true); }, u"A MDI child or a contained form can not have its own task bar button.");
    EXPECT_EQ(owned->FormStyle(), win::fsNormal);
    owned->SetFormStyle(win::fsStayOnTop);
    EXPECT_EQ(owned->FormStyle(), win::fsStayOnTop);
    EXPECT_EQ(GetWindow(owned->Handle(), GW_OWNER), host->Handle());

    auto* buttoned = new TLXForm(app.get());
    buttoned->SetTaskBarButton(true);
    expectError([&] { buttoned->SetFormStyle(win::fsMDIChild); }, u"Internal Error: An MDI child form can not have a taskbar button.");
    EXPECT_EQ(buttoned->FormStyle(), win::fsNormal);
    expectError([&] { buttoned->MDIChild_UpdateMdiDockState(true); },
                u"Internal Error: MDIChild_UpdateMdiDockState can only be called from MDI child forms.");
}

TEST_F(FormsLX, AContainedFormLivesInsideItsOwnersWindow) {
    auto* host = new TLXForm(app.get());
    TQorFormLX* reference = nullptr;
    auto* inner = new TLXForm(app.get());
    inner->SetOwnerControl(host, true);
    inner->SetFormReference(&reference);
    reference = inner;
    inner->Show();
    EXPECT_EQ(GetParent(inner->Handle()), host->Handle());
    EXPECT_TRUE(GetWindowLongW(inner->Handle(), GWL_STYLE) & WS_CHILD);
    // The owner goes first: the form is made again as a plain top-level form.
    delete host;
    EXPECT_EQ(inner->OwnerControl(), nullptr);
    EXPECT_EQ(GetParent(inner->Handle()), nullptr);
    delete inner;
    EXPECT_EQ(reference, nullptr);
}

// An MDI main form and its children, each with a control bar holding a tool
// bar and a status bar with panels.
struct MdiBars {
    win::TQorControlBar* controlBar;
    win::TToolBar* toolBar;
    win::TQorStatusBar* statusBar;
};

MdiBars AddBars(TQorFormLX& form, std::initializer_list<int> panels, bool simple = false) {
    MdiBars bars{new win::TQorControlBar(&form), new win::TToolBar(&form), new win::TQorStatusBar(&form)};
    bars.controlBar->SetParent(&form);
    bars.toolBar->SetParent(bars.controlBar);
    bars.toolBar->SetBounds(11, 2, 90, 22);
    bars.statusBar->SetParent(&form);
    for (int w : panels) bars.statusBar->Panels().Add().Width = w;
    bars.statusBar->SetSimplePanel(simple);
    form.SetMDIControlBar(bars.controlBar);
    form.SetMDIToolBar(bars.toolBar);
    form.SetMDIStatusBar(bars.statusBar);
    return bars;
}

std::vector<int> Parts(HWND statusBar) {
    int edges[16];
    int n = static_cast<int>(SendMessageW(statusBar, SB_GETPARTS, 16, reinterpret_cast<LPARAM>(edges)));
    return std::vector<int>(edges, edges + n);
}

class MdiDocking : public FormsLX {
protected:
    void SetUp() override {
        FormsLX::SetUp();
        main = MainForm(false);
        main->SetFormStyle(win::fsMDIForm);
        main->SetBounds(0, 0, 800, 600);
        mainBars = AddBars(*main, {120, 300});
        main->Show();
    }
    TLXForm* Child(std::initializer_list<int> panels, bool simple, MdiBars& bars) {
        auto* child = new TLXForm(app.get());
        child->SetFormStyle(win::fsMDIChild);
        bars = AddBars(*child, panels, simple);
        child->Show();
        return child;
    }
    TLXForm* main = nullptr;
    MdiBars mainBars{};
};

TEST_F(MdiDocking, MaximisingDocksRestoringUndocksExactly) {
    // A bar with panels, and one with the simple panel (one panel of 100).
    for (bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple panel" : "panels");
        MdiBars bars{};
        TLXForm* child = Child({60, 40}, simple, bars);
        int total = simple ? 100 : 100;
        RECT before{bars.statusBar->Left(), bars.statusBar->Top(), bars.statusBar->Width(), bars.statusBar->Height()};
        win::TAlign alignBefore = bars.statusBar->Align;
        ASSERT_TRUE(bars.statusBar->SizeGrip());

        SendMessageW(main->ClientHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->Handle()), 0);
        EXPECT_TRUE(child->MdiDocked());
        EXPECT_EQ(bars.toolBar->Parent(), mainBars.controlBar);
        EXPECT_EQ(bars.toolBar->Left(), mainBars.toolBar->Left() + 1);
        EXPECT_EQ(GetParent(bars.toolBar->Handle()), mainBars.controlBar->Handle());
        EXPECT_EQ(GetParent(bars.statusBar->Handle()), mainBars.statusBar->Handle());
        EXPECT_EQ(bars.statusBar->Left(), 120 + 2);
        EXPECT_EQ(bars.statusBar->Top(), 0);
        EXPECT_EQ(bars.statusBar->Height(), mainBars.statusBar->Height());
        EXPECT_EQ(bars.statusBar->Width(), total - 2);
        EXPECT_FALSE(bars.statusBar->SizeGrip());
        EXPECT_EQ(main->DockedStatusBar(), bars.statusBar);
        // The main bar's parts make room for the docked bar.
        EXPECT_EQ(Parts(mainBars.statusBar->Handle()), (std::vector<int>{120 + total, -1}));

        SendMessageW(main->ClientHandle(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->Handle()), 0);
        EXPECT_FALSE(child->MdiDocked());
        EXPECT_EQ(bars.toolBar->Parent(), bars.controlBar);
        EXPECT_EQ(bars.toolBar->Left(), 0);
        EXPECT_EQ(GetParent(bars.statusBar->Handle()), child->Handle());
        EXPECT_EQ(bars.statusBar->Align, alignBefore);
        EXPECT_EQ((RECT{bars.statusBar->Left(), bars.statusBar->Top(), bars.statusBar->Width(), bars.statusBar->Height()}).left, before.left);
        EXPECT_EQ(bars.statusBar->Top(), before.top);
        EXPECT_EQ(bars.statusBar->Width(), before.right);
        EXPECT_EQ(bars.statusBar->Height(), before.bottom);
        EXPECT_TRUE(bars.statusBar->SizeGrip());
        EXPECT_EQ(main->DockedStatusBar(), nullptr);
        EXPECT_EQ(Parts(mainBars.statusBar->Handle()), (std::vector<int>{120, -1}));
        EXPECT_EQ(QorLXForms::MdiUpdateCount(), 0);
        delete child;
    }
    EXPECT_EQ(mainBars.controlBar->Color(), win::ThemesEnabled() ? win::clMenuBar : win::clMenu);
}

TEST_F(MdiDocking, AMenuChangeKeepsTheMaximisedChildDocked) {
    MdiBars bars{};
    TLXForm* child = Child({60, 40}, false, bars);
    SendMessageW(main->ClientHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->Handle()), 0);
    ASSERT_TRUE(child->MdiDocked());
    child->resizes.clear();
    child->dockedAfter.clear();
    // The child is restored and maximised again around the change; the dock
    // state does not follow the passing restore.
    SendMessageW(main->ClientHandle(), WM_MDISETMENU, 0, 0);
    ASSERT_GE(child->resizes.size(), 2u);
    EXPECT_EQ(child->resizes.front(), win::wsNormal);
    EXPECT_EQ(child->resizes.back(), win::wsMaximized);
    EXPECT_EQ(child->dockedAfter, std::vector<bool>(child->resizes.size(), true));
    EXPECT_EQ(main->DockedStatusBar(), bars.statusBar);
    EXPECT_FALSE(main->SuppressNcPaint());
    delete child;
}

TEST_F(MdiDocking, ActivatingAnotherChildUndocksTheFirst) {
    MdiBars first{}, second{};
    TLXForm* a = Child({60, 40}, false, first);
    SendMessageW(main->ClientHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a->Handle()), 0);
    ASSERT_TRUE(a->MdiDocked());
    TLXForm* b = Child({50}, false, second);
    SendMessageW(main->ClientHandle(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(b->Handle()), 0);
    SendMessageW(main->ClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b->Handle()), 0);
    EXPECT_FALSE(a->MdiDocked());
    EXPECT_EQ(GetParent(first.statusBar->Handle()), a->Handle());
}

TEST_F(MdiDocking, ADockedStatusBarDestroyedIsForgotten) {
    MdiBars bars{};
    TLXForm* child = Child({60, 40}, false, bars);
    SendMessageW(main->ClientHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->Handle()), 0);
    ASSERT_EQ(main->DockedStatusBar(), bars.statusBar);
    delete bars.statusBar;
    EXPECT_EQ(main->DockedStatusBar(), nullptr);
    // Repainting and re-sending the parts go on without it.
    RedrawWindow(mainBars.statusBar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    mainBars.statusBar->Panels().Update();
    EXPECT_EQ(Parts(mainBars.statusBar->Handle()), (std::vector<int>{120, -1}));
}

TEST_F(FormsLX, TheMenuBarShowsPlainTextForItemsThatDrawNothing) {
    TLXForm* form = MainForm(false);
    auto* menu = new win::TMainMenu(form);
    menu->OwnerDraw = true;
    auto* file = new win::TMenuItem(menu);
    file->Caption = u"\u0414\u0430\u0442\u0430";
    auto* drawn = new win::TMenuItem(menu);
    drawn->Caption = u"Drawn";
    drawn->OnDrawItem = [](rtl::TObject*, HDC, const RECT&, bool) {};
    menu->Items().Add(file);
    menu->Items().Add(drawn);
    form->SetMenu(menu);
    form->Show();
    HMENU bar = GetMenu(form->Handle());
    ASSERT_EQ(bar, menu->Handle());
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(bar, 0, TRUE, &info));
    EXPECT_FALSE(info.fType & MFT_OWNERDRAW);
    wchar_t text[16];
    GetMenuStringW(bar, 0, text, 16, MF_BYPOSITION);
    EXPECT_STREQ(text, L"\u0414\u0430\u0442\u0430");
    ASSERT_TRUE(GetMenuItemInfoW(bar, 1, TRUE, &info));
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
}

// --- Form descriptions ----------------------------------------------------------------

win::TMainMenu* AddMenu(win::TForm& form) {
    auto* menu = new win::TMainMenu(&form);
    auto* file = new win::TMenuItem(menu);
    file->Caption = u"&File";
    auto* open = new win::TMenuItem(menu);
    open->Caption = u"&Open";
    file->Add(open);
    menu->Items().Add(file);
    form.SetMenu(menu);
    return menu;
}


class FormDescriptions : public FormsLX {
protected:
    void SetUp() override {
        FormsLX::SetUp();
        win::ComponentClassInfo info;
        info.ClassName = "TLXForm";
        info.Parent = "TQorFormLX";
        win::RegisterComponentClass(std::move(info));
    }
    TLXForm* Read(const rtl::FormComponent& description) {
        auto* form = new TLXForm(app.get());
        win::ApplyFormDescription(*form, description);
        return form;
    }
};

TEST_F(FormDescriptions, AMenuAndTheMdiBarsRoundTrip) {
    auto* form = new TLXForm(app.get());
    form->Name = u"Form1";
    win::TMainMenu* menu = AddMenu(*form);
    menu->Name = u"MainMenu1";
    menu->Items().Items(0)->Name = u"File1";
    menu->Items().Items(0)->Items(0)->Name = u"Open1";
    MdiBars bars = AddBars(*form, {120, 300});
    bars.controlBar->Name = u"ControlBar1";
    bars.toolBar->Name = u"ToolBar1";
    bars.statusBar->Name = u"StatusBar1";
    bars.statusBar->SetSizeGrip(false);

    // Written, stored in the binary form, read back into a new form.
    rtl::FormComponent written = win::WriteComponent(*form);
    TLXForm* again = Read(rtl::ReadFormBinary(rtl::WriteFormBinary(written)));
    ASSERT_NE(again->Menu(), nullptr);
    EXPECT_EQ(again->Menu()->Name, u"MainMenu1");
    ASSERT_EQ(again->Menu()->Items().Count(), 1);
    win::TMenuItem* file = again->Menu()->Items().Items(0);
    EXPECT_EQ(file->Caption, u"&File");
    ASSERT_EQ(file->Count(), 1);
    EXPECT_EQ(file->Items(0)->Caption, u"&Open");
    ASSERT_NE(again->MDIControlBar(), nullptr);
    ASSERT_NE(again->MDIToolBar(), nullptr);
    ASSERT_NE(again->MDIStatusBar(), nullptr);
    EXPECT_EQ(again->MDIControlBar()->Name, u"ControlBar1");
    EXPECT_EQ(again->MDIToolBar()->Parent(), again->MDIControlBar());
    EXPECT_EQ(again->MDIControlBar()->Parent(), again);
    EXPECT_EQ(again->MDIStatusBar()->Parent(), again);
    EXPECT_FALSE(again->MDIStatusBar()->SizeGrip());
    // It writes as it was read.
    EXPECT_EQ(win::WriteComponent(*again), written);

    // The window shows the menu bar read.
    again->Show();
    HMENU bar = GetMenu(again->Handle());
    ASSERT_EQ(bar, again->Menu()->Handle());
    wchar_t text[16];
    GetMenuStringW(bar, 0, text, 16, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&File");
}

TEST_F(FormDescriptions, ReferencesThatNameNothingFittingAreRefused) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"  Menu = Missing\n", u"Error reading F.Menu: Invalid property value"},
        {"  MDIToolBar = MainMenu1\n", u"Error reading F.MDIToolBar: Invalid property value"},
        {"  MDIStatusBar = 12\n", u"Error reading F.MDIStatusBar: Invalid property value"},
        {"  ActiveControl = MainMenu1\n", u"Error reading F.ActiveControl: Invalid property value"},
    };
    for (const auto& [property, message] : cases) {
        try {
            Read(rtl::ParseFormText(std::string("object F: TLXForm\n") + property + "  object MainMenu1: TMainMenu\n  end\nend\n"));
            ADD_FAILURE() << property;
        } catch (const rtl::EReadError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

// --- Re-creating the window -------------------------------------------------------
// The paths that make a form's window again: its button, its style, its
// owner set and gone, and a menu that builds its bar again.

// What must hold of a shown form with a menu after each step.
void ExpectIntact(TLXForm& form, win::TMainMenu& menu, HWND buttonWindow, const char* step) {
    SCOPED_TRACE(step);
    HWND h = form.Handle();
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(GetMenu(h), menu.Handle());
    EXPECT_TRUE(IsMenu(menu.Handle()));
    EXPECT_EQ(GetMenuItemCount(menu.Handle()), 1);
    EXPECT_EQ(test_support::TaskBarButtonWindows(), std::vector<HWND>{buttonWindow});
}

// Runs every re-creation path on a shown main form (with or without its own
// button) and on a second form, checking after each.
void ReCreateEveryWay(win::TApplication& app, TLXForm& main, win::TMainMenu& menu, bool button) {
    auto stands = [&] { return button ? main.Handle() : app.Handle(); };
    ExpectIntact(main, menu, stands(), "shown");
    main.SetTaskBarButton(!button);
    ExpectIntact(main, menu, !button ? main.Handle() : app.Handle(), "button switched");
    main.SetTaskBarButton(button);
    ExpectIntact(main, menu, stands(), "button switched back");
    main.SetFormStyle(win::fsStayOnTop);
    ExpectIntact(main, menu, stands(), "stay on top");
    main.SetFormStyle(win::fsNormal);
    ExpectIntact(main, menu, stands(), "normal style");
    HMENU old = menu.Handle();
    menu.Rebuild();
    EXPECT_FALSE(IsMenu(old));
    ExpectIntact(main, menu, stands(), "menu rebuilt");

    // A second form: owned by a host control, then the host goes.
    auto* second = new TLXForm(&app);
    win::TMainMenu* secondMenu = AddMenu(*second);
    second->Show();
    auto* host = new TLXForm(&app);
    second->SetOwnerControl(host, false);
    EXPECT_EQ(GetWindow(second->Handle(), GW_OWNER), host->Handle());
    ExpectIntact(*second, *secondMenu, stands(), "second form owned");
    delete host;
    EXPECT_EQ(GetWindow(second->Handle(), GW_OWNER), main.Handle());
    ExpectIntact(*second, *secondMenu, stands(), "owner gone");
    delete second;
}

TEST_F(FormsLX, EveryReCreationKeepsTheWindowShownWithItsMenuAndOneButton) {
    for (bool button : {true, false}) {
        SCOPED_TRACE(button ? "own button" : "no own button");
        app = std::make_unique<win::TApplication>();
        app->Initialize();
        TLXForm* main = MainForm(button);
        win::TMainMenu* menu = AddMenu(*main);
        main->Show();
        ReCreateEveryWay(*app, *main, *menu, button);
    }
}

TEST_F(FormsLX, ReCreationKeepsTheWindowStateAndPlacement) {
    TLXForm* main = MainForm(true);
    auto* other = new TLXForm(app.get());
    main->Show();
    other->Show();
    main->SetBounds(123, 77, 310, 190);
    main->SetWindowState(win::wsMaximized);
    other->SetWindowState(win::wsMinimized);
    WINDOWPLACEMENT before{};
    before.length = sizeof before;
    GetWindowPlacement(main->Handle(), &before);
    ASSERT_TRUE(IsZoomed(main->Handle()));
    HWND otherBefore = other->Handle();
    ASSERT_TRUE(IsIconic(otherBefore));
    main->SetFormStyle(win::fsStayOnTop);
    // The other form's window moved over to the main form's new one.
    EXPECT_EQ(other->Handle(), otherBefore);
    EXPECT_EQ(GetWindow(otherBefore, GW_OWNER), main->Handle());
    EXPECT_TRUE(IsIconic(otherBefore));
    other->SetFormStyle(win::fsStayOnTop);
    ASSERT_NE(other->Handle(), otherBefore) << "a new window";

    WINDOWPLACEMENT after{};
    after.length = sizeof after;
    GetWindowPlacement(main->Handle(), &after);
    EXPECT_TRUE(IsZoomed(main->Handle()));
    EXPECT_EQ(main->WindowState(), win::wsMaximized);
    EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
    EXPECT_TRUE(IsIconic(other->Handle()));
    EXPECT_EQ(other->WindowState(), win::wsMinimized);
    // Restored, the form stands where it was put, not centred again.
    main->SetWindowState(win::wsNormal);
    RECT r;
    GetWindowRect(main->Handle(), &r);
    EXPECT_EQ(r.left, 123);
    EXPECT_EQ(r.top, 77);

    // A hidden form stays hidden.
    other->Hide();
    other->SetFormStyle(win::fsNormal);
    EXPECT_FALSE(IsWindowVisible(other->Handle()));
}

TEST_F(FormsLX, FiftyCyclesOfCreatingShowingReCreatingAndDestroyingLeaveNothingBehind) {
    test_support::GuiObjectCount count;
    struct Alive {
        int windows, menus, gdiObjects, deviceContexts;
        bool operator==(const Alive&) const = default;
    };
    auto alive = [&] { return Alive{count.Windows(), count.Menus(), count.GdiObjects(), count.DeviceContexts()}; };
    Alive afterFirst{};
    for (int cycle = 1; cycle <= 50; ++cycle) {
        bool button = cycle % 2 == 1;
        TLXForm* main = MainForm(button);
        win::TMainMenu* menu = AddMenu(*main);
        main->Show();
        if (cycle == 1) {
            // The counting sees what the form made.
            EXPECT_GT(count.Windows(), 0);
            EXPECT_EQ(count.Menus(), 2);   // the bar and its popup
            EXPECT_GT(count.GdiObjects(), 0);
        }
        ReCreateEveryWay(*app, *main, *menu, button);
        delete main;
        Pump();
        if (HasFailure()) break;   // the first cycle's report is the one to read
        if (cycle == 1) afterFirst = alive();
    }
    Alive afterLast = alive();
    EXPECT_EQ(afterLast, afterFirst) << "windows " << afterFirst.windows << " -> " << afterLast.windows << ", menus " << afterFirst.menus
                                     << " -> " << afterLast.menus << ", GDI objects " << afterFirst.gdiObjects << " -> "
                                     << afterLast.gdiObjects << ", device contexts " << afterFirst.deviceContexts << " -> "
                                     << afterLast.deviceContexts;
    // The forms are gone: nothing of theirs is left at all.
    EXPECT_EQ(afterLast.menus, 0);
    EXPECT_EQ(count.FailedDestroyMenu(), 0);
    EXPECT_EQ(count.FailedDestroyWindow(), 0);
}

// --- The 9x family --------------------------------------------------------------
// In a child that Wine reports as Windows 98, under the 9x emulation.

class FormsLXOn9x : public test_support::Win98ChildTest {
protected:
    void SetUp() override {
        test_support::Win98ChildTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        win::InstallRuntimeHooks();
        QorLXForms::Initialize();
        app = std::make_unique<win::TApplication>();
        app->Initialize();
    }
    void TearDown() override {
        app.reset();
        if (!IsSkipped()) QorLXForms::Finalize();
    }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(FormsLXOn9x, AMainFormWithItsMenuAndButtonAndAModalDialogUseTheNarrowCalls) {
    TLXForm* form = nullptr;
    app->CreateForm(form);
    form->SetTaskBarButton(true);
    auto* menu = new win::TMainMenu(form);
    auto* file = new win::TMenuItem(menu);
    file->Caption = u"&File";
    menu->Items().Add(file);
    form->SetMenu(menu);
    form->SetCaption(u"Narrow main form");
    form->Show();
    HWND h = form->Handle();
    EXPECT_FALSE(IsWindowUnicode(h));
    EXPECT_TRUE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    char text[64] = {};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "Narrow main form");
    GetMenuStringA(GetMenu(h), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&File");

    auto* dialog = new TDialog(app.get(), h);
    dialog->OnShow = [&](rtl::TObject*) { PostMessageA(dialog->Handle(), WM_CLOSE, 0, 0); };
    EXPECT_EQ(dialog->ShowModal(), win::mrCancel);
    EXPECT_TRUE(IsWindowEnabled(h));

    std::string refused;
    for (const std::string& name : test_support::RefusedCalls()) refused += " " + name;
    EXPECT_EQ(refused, "");
}

TEST_F(FormsLXOn9x, EveryReCreationKeepsTheWindowShownWithItsMenuAndOneButton) {
    for (bool button : {true, false}) {
        SCOPED_TRACE(button ? "own button" : "no own button");
        app = std::make_unique<win::TApplication>();
        app->Initialize();
        TLXForm* main = nullptr;
        app->CreateForm(main);
        main->SetTaskBarButton(button);
        win::TMainMenu* menu = AddMenu(*main);
        main->Show();
        EXPECT_FALSE(IsWindowUnicode(main->Handle()));
        ReCreateEveryWay(*app, *main, *menu, button);
    }
    std::string refused;
    for (const std::string& name : test_support::RefusedCalls()) refused += " " + name;
    EXPECT_EQ(refused, "");
}

} // namespace

TEST(Win9xFamily, BaseFormsRunUnderWineAsWindows98) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"FormsLXOn9x.*", options), 0u) << "the Windows 98 child failed; its output is above";
}
