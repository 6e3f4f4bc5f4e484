// The timer, forms and the application's message loop.
#include "Forms.h"

#include <algorithm>

#include <commctrl.h>

#include "FormLoader.h"
#include "Menus.h"
#include "Modules.h"
#include "StdCtrls.h"
#include "SysCalls.h"
#include "Screen.h"
#include "Shell.h"
#include "rtl/StrUtils.h"

namespace win {

TApplication* Application = nullptr;

// --- TTimer -----------------------------------------------------------------

void GuardedCall(rtl::TObject* sender, const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (...) {
        if (Application) {
            try {
                Application->HandleException(sender);
            } catch (...) {
            }
        }
    }
}

namespace {
const wchar_t kTimerClass[] = L"MarrowindTimerWindow";

void RegisterClassOnce(const wchar_t* name, WNDPROC proc, HBRUSH background) {
    RegisterWindowClassAuto(FromW(name), proc, 0, background, LoadIconAuto(MainInstance(), L"MAINICON"));
}

} // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
    if (window_) DestroyWindow(window_);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(unsigned ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    Update();
}

void TTimer::Loaded() {
    loading_ = false;
    Update();
}

void TTimer::Update() {
    if (loading_) return;
    if (window_) KillTimer(window_, 1);
    if (!enabled_ || interval_ == 0 || !OnTimer) return;
    if (!window_) {
        RegisterClassOnce(kTimerClass, &TTimer::WindowProc, nullptr);
        // Message-only windows (HWND_MESSAGE) came with Windows 2000. Before
        // that the timer's window is a hidden top-level window of its own
        // class: never shown, so no task bar lists it.
        const OSVersion& os = GetOSVersion();
        const bool messageOnly = os.PlatformId == VER_PLATFORM_WIN32_NT && os.Major >= 5;
        window_ = CreateWindowAuto(messageOnly ? 0 : WS_EX_TOOLWINDOW, FromW(kTimerClass), WideString(), messageOnly ? 0 : WS_POPUP, 0, 0,
                                   0, 0, messageOnly ? HWND_MESSAGE : nullptr, nullptr, nullptr);
        if (!window_) RaiseLastOSError();
        SetWindowLongPtrAuto(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    if (!SetTimer(window_, 1, interval_, nullptr)) RaiseLastOSError();
}

LRESULT CALLBACK TTimer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_TIMER) {
        auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrAuto(hwnd, GWLP_USERDATA));
        if (timer && timer->enabled_ && timer->OnTimer) GuardedCall(timer, [timer] { timer->OnTimer(timer); });
        return 0;
    }
    return DefWindowProcAuto(hwnd, message, wParam, lParam);
}

// --- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    visible_ = false;
    font_.Color = static_cast<int32_t>(0xFF000000 | COLOR_WINDOWTEXT);
    width_ = 320;
    height_ = 240;
}

void TForm::DoDestroy() {
    TNotifyEvent handler = std::move(OnDestroy);
    OnDestroy = nullptr;
    if (handler) GuardedCall(this, [&] { handler(this); });
}

TForm::~TForm() {
    DoDestroy();
    // Handlers of a derived form must not run on its remains.
    OnResize = nullptr;
    OnPaint = nullptr;
    OnShow = nullptr;
    OnHide = nullptr;
    OnKeyDown = nullptr;
    // The children's windows go with the form's; their objects are owned
    // by the form as components.
    DestroyHandle();
    if (Application) Application->FormDestroyed(this);
}

const TForm::Method* TForm::FindMethod(const std::string& name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

const TKeyEvent* TForm::FindKeyMethod(const std::string& name) const {
    auto it = keyMethods_.find(name);
    return it == keyMethods_.end() ? nullptr : &it->second;
}

void TForm::CreateParams(TCreateParams& p) {
    p.WinClassName = u"MarrowindForm";
    p.ClassStyle = CS_DBLCLKS;
    p.ClassIcon = LoadIconAuto(MainInstance(), L"MAINICON");
    p.Style = WS_CAPTION | WS_CLIPCHILDREN;
    p.ExStyle = 0;
    switch (BorderStyle) {
        case TFormBorderStyle::bsNone: p.Style = WS_POPUP | WS_CLIPCHILDREN; break;
        case TFormBorderStyle::bsSingle: p.Style |= WS_BORDER; break;
        case TFormBorderStyle::bsSizeable: p.Style |= WS_THICKFRAME; break;
        case TFormBorderStyle::bsDialog: p.Style |= WS_DLGFRAME; p.ExStyle |= WS_EX_DLGMODALFRAME; break;
        case TFormBorderStyle::bsToolWindow: p.ExStyle |= WS_EX_TOOLWINDOW; break;
        case TFormBorderStyle::bsSizeToolWin: p.Style |= WS_THICKFRAME; p.ExStyle |= WS_EX_TOOLWINDOW; break;
    }
    if (BorderIcons & biSystemMenu) {
        p.Style |= WS_SYSMENU;
        bool tool = BorderStyle == TFormBorderStyle::bsToolWindow || BorderStyle == TFormBorderStyle::bsSizeToolWin;
        if (!tool && BorderStyle != TFormBorderStyle::bsDialog) {
            if (BorderIcons & biMinimize) p.Style |= WS_MINIMIZEBOX;
            if (BorderIcons & biMaximize) p.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (!enabled_) p.Style |= WS_DISABLED;
    if (TaskBarButton) p.ExStyle |= WS_EX_APPWINDOW;
    // Forms other than the main form stay above it.
    if (Application && Application->MainForm() && Application->MainForm() != this && Application->MainForm()->HandleAllocated())
        p.WndParent = Application->MainForm()->Handle();

    int width = width_, height = height_;
    if (clientWidth_ >= 0 || clientHeight_ >= 0) {
        RECT r{0, 0, clientWidth_ >= 0 ? clientWidth_ : 0, clientHeight_ >= 0 ? clientHeight_ : 0};
        AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
        if (clientWidth_ >= 0) width = r.right - r.left;
        if (clientHeight_ >= 0) height = r.bottom - r.top;
    }
    if (Constraints.MinHeight > 0) height = std::max(height, Constraints.MinHeight);
    if (Constraints.MaxHeight > 0) height = std::min(height, Constraints.MaxHeight);
    p.X = left_;
    p.Y = top_;
    p.Width = createWidth_ = width_ = width;
    p.Height = createHeight_ = height_ = height;
    if (Position == TPosition::poDefault || Position == TPosition::poDefaultPosOnly) p.X = p.Y = CW_USEDEFAULT;
    if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
    if (formStyle_ == fsMDIChild) {
        TForm* main = Application ? Application->MainForm() : nullptr;
        if (!main || main == this || main->FormStyle() != fsMDIForm)
            throw rtl::EInvalidOperation(u"Cannot create form. No MDI forms are currently active");
        main->HandleNeeded();
        p.ExStyle |= WS_EX_MDICHILD;
        p.Style = (p.Style & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD | WS_CLIPSIBLINGS;
        p.WndParent = main->ClientHandle();
        if (p.X == static_cast<int>(CW_USEDEFAULT)) p.X = p.Y = 0;
    }
}

void TForm::CreateWnd() {
    lostWindow_.reset();
    TWinControl::CreateWnd();
    if (formStyle_ == fsMDIForm && !clientHandle_) {
        CLIENTCREATESTRUCT ccs{};
        ccs.hWindowMenu = nullptr;
        ccs.idFirstChild = 0xFF00;
        clientHandle_ = CreateWindowAuto(WS_EX_CLIENTEDGE, u"MDICLIENT", u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                                         0, 0, 0, 0, handle_, nullptr, &ccs);
        if (!clientHandle_) RaiseLastOSError();
        PlaceMdiClient();
    }
    AttachMenu();
    // Creation clamps the frame to the system's minimum tracking size; a
    // form may be smaller (a caption bar with a one-pixel client area).
    SetBounds(left_, top_, createWidth_, createHeight_);
    PlaceOnScreen();
    placed_ = false;   // placed again when it first shows, at its size then
}

TForm::KeptWindow TForm::KeepWindow() const {
    KeptWindow kept{};
    kept.placement.length = sizeof kept.placement;
    kept.havePlacement = GetWindowPlacement(handle_, &kept.placement) != FALSE;
    kept.shown = (GetWindowLongPtrAuto(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
    kept.state = windowState_;
    return kept;
}

namespace {

struct OwnedWindows {
    HWND owner;
    HWND except;
    std::vector<HWND> found;
};

BOOL CALLBACK AddOwnedWindow(HWND window, LPARAM param) {
    auto* owned = reinterpret_cast<OwnedWindows*>(param);
    if (window != owned->except && GetWindow(window, GW_OWNER) == owned->owner) owned->found.push_back(window);
    return TRUE;
}

} // namespace

void TForm::RecreateWnd() {
    KeptWindow kept{};
    bool active = false;
    TWinControl* focused = nullptr;
    // The windows this one owns (the other forms, dialogs) would go with it:
    // they move over to the new one. The hint window is made again.
    OwnedWindows owned{handle_, hintWindow_, {}};
    if (handle_) {
        kept = KeepWindow();
        active = GetActiveWindow() == handle_;
        HWND focus = GetFocus();
        focused = focus && (focus == handle_ || IsChild(handle_, focus)) ? FromHandle(focus) : nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &AddOwnedWindow, reinterpret_cast<LPARAM>(&owned));
        for (HWND w : owned.found) SetWindowLongPtrAuto(w, GWLP_HWNDPARENT, 0);
        DestroyHandle();
    } else if (lostWindow_) {
        kept = *lostWindow_;   // gone with its owner or parent
    } else {
        return;
    }
    const bool placed = placed_;
    HandleNeeded();
    for (HWND w : owned.found)
        if (IsWindow(w)) SetWindowLongPtrAuto(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(handle_));
    placed_ = placed;   // a form placed once by Position is not placed again
    if (kept.havePlacement) {
        // Shown as it was, without taking the activation from another window.
        WINDOWPLACEMENT placement = kept.placement;
        if (!kept.shown) placement.showCmd = SW_HIDE;
        else if (!active)
            placement.showCmd = placement.showCmd == SW_SHOWMINIMIZED   ? SW_SHOWMINNOACTIVE
                                : placement.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED
                                                                        : SW_SHOWNOACTIVATE;
        SetWindowPlacement(handle_, &placement);
    }
    if (kept.shown) {
        if (Application && Application->MainForm() == this) SetApplicationWindow(handle_);
        AddHintTools();
    } else {
        windowState_ = kept.state;   // a hidden window reports the normal state
    }
    if (focused && focused->CanFocus()) ::SetFocus(focused->Handle());
}

void TForm::PlaceOnScreen() {
    if (placed_) return;
    placed_ = true;
    if (Position == TPosition::poScreenCenter || Position == TPosition::poDesktopCenter ||
        Position == TPosition::poMainFormCenter || Position == TPosition::poOwnerFormCenter) {
        SetBounds((GetSystemMetrics(SM_CXSCREEN) - width_) / 2, (GetSystemMetrics(SM_CYSCREEN) - height_) / 2, width_, height_);
    }
}

void TForm::InitInheritedComponent(const char* className) {
    ReadFormResource(*this, className);
    if (OnCreate) OnCreate(this);
}

void TForm::AddHintTools() {
    if (hintWindow_) return;
    std::vector<TWinControl*> tools;
    std::function<void(TWinControl*)> collect = [&](TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) {
                if (w->ShowHint() && !GetShortHint(w->Hint).empty()) tools.push_back(w);
                collect(w);
            }
    };
    collect(this);
    if (tools.empty()) return;
    InitCommonControlClasses(ICC_WIN95_CLASSES);
    const bool narrow = IsWin9x();
    hintWindow_ = narrow ? CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                                           MainInstance(), nullptr)
                         : CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                                           MainInstance(), nullptr);
    if (!hintWindow_) return;   // hints are a comfort, not a reason to fail showing
    for (TWinControl* w : tools) {
        WideString text = GetShortHint(w->Hint);
        if (narrow) {
            std::string ansi = rtl::WideToAnsi(text);
            TOOLINFOA ti{};
            ti.cbSize = TTTOOLINFOA_V2_SIZE;
            ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            ti.hwnd = handle_;
            ti.uId = reinterpret_cast<UINT_PTR>(w->Handle());
            ti.lpszText = ansi.data();
            SendMessageA(hintWindow_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        } else {
            TOOLINFOW ti{};
            ti.cbSize = TTTOOLINFOW_V2_SIZE;
            ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            ti.hwnd = handle_;
            ti.uId = reinterpret_cast<UINT_PTR>(w->Handle());
            ti.lpszText = WBuf(text);
            SendMessageW(hintWindow_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        }
    }
}

void TForm::Show() {
    // Visible first goes through CM_VISIBLECHANGED, which a derived form may
    // act on before the window shows.
    if (!visible_) Perform(CM_VISIBLECHANGED, 1);
    HWND h = Handle();
    PlaceOnScreen();
    AddHintTools();
    if (Application && Application->MainForm() == this) SetApplicationWindow(h);
    bool wasVisible = visible_;
    visible_ = true;
    ShowWindow(h, SW_SHOWNORMAL);
    if (!wasVisible) {
        Perform(CM_SHOWINGCHANGED);
        DoShow();
    }
    if (ActiveControl && ActiveControl->CanFocus()) ::SetFocus(ActiveControl->Handle());
    UpdateWindow(h);
}

void TForm::DoShow() {
    // An EAbort from the handler ends the showing code silently.
    if (OnShow) GuardedCall(this, [this] { OnShow(this); });
}

void TForm::Hide() {
    if (!visible_) return;
    Perform(CM_VISIBLECHANGED, 0);
    visible_ = false;
    if (handle_) ShowWindow(handle_, SW_HIDE);
    Perform(CM_SHOWINGCHANGED);
    if (OnHide) GuardedCall(this, [this] { OnHide(this); });
}

void TForm::Close() {
    if (handle_) SendMessageAuto(handle_, WM_CLOSE, 0, 0);
}

namespace {

struct ThreadWindows {
    HWND except;
    std::vector<HWND> disabled;
};

BOOL CALLBACK DisableWindow(HWND window, LPARAM param) {
    auto* state = reinterpret_cast<ThreadWindows*>(param);
    if (window != state->except && IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        state->disabled.push_back(window);
    }
    return TRUE;
}

} // namespace

TModalResult TForm::ShowModal() {
    if (visible_ || modal_) throw rtl::EInvalidOperation(u"Cannot make a visible window modal");
    HWND previous = GetActiveWindow();
    HWND self = Handle();
    ThreadWindows others{self, {}};
    EnumThreadWindows(GetCurrentThreadId(), &DisableWindow, reinterpret_cast<LPARAM>(&others));
    modal_ = true;
    ModalResult = mrNone;
    struct Restore {
        TForm* form;
        ThreadWindows* others;
        HWND previous;
        ~Restore() {
            // Enabled before the form hides, so that the system activates
            // one of them and not some other program's window.
            for (HWND w : others->disabled)
                if (IsWindow(w)) EnableWindow(w, TRUE);
            if (form->handle_) {
                ShowWindow(form->handle_, SW_HIDE);
                form->visible_ = false;
            }
            form->modal_ = false;
            if (previous && IsWindow(previous)) SetActiveWindow(previous);
        }
    } restore{this, &others, previous};
    Show();
    MSG msg;
    while (ModalResult == mrNone) {
        BOOL r = GetMessageAuto(msg);
        if (r == 0) {
            // The application ends: leave the quit for the main loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            if (ModalResult == mrNone) ModalResult = mrCancel;
            break;
        }
        if (r == -1) break;
        TranslateMessage(&msg);
        DispatchMessageAuto(msg);
    }
    return ModalResult;
}

bool TForm::DialogKey(WORD key, TWinControl* from) {
    auto find = [this](auto pred) -> TWinControl* {
        std::vector<TWinControl*> all;
        std::function<void(TWinControl*)> collect = [&](TWinControl* p) {
            std::vector<TWinControl*> kids;
            for (int i = 0; i < p->ControlCount(); ++i)
                if (auto* w = dynamic_cast<TWinControl*>(p->Controls(i))) kids.push_back(w);
            std::stable_sort(kids.begin(), kids.end(), [](auto* a, auto* b) { return a->TabOrder() < b->TabOrder(); });
            for (auto* w : kids) {
                all.push_back(w);
                collect(w);
            }
        };
        collect(this);
        return pred(all);
    };
    switch (key) {
        case VK_TAB: {
            bool back = GetKeyState(VK_SHIFT) < 0;
            TWinControl* next = find([&](std::vector<TWinControl*>& all) -> TWinControl* {
                std::vector<TWinControl*> stops;
                for (auto* w : all)
                    if (w->TabStop && w->CanFocus()) stops.push_back(w);
                if (stops.empty()) return nullptr;
                auto it = std::find(stops.begin(), stops.end(), from);
                if (it == stops.end()) return back ? stops.back() : stops.front();
                size_t i = static_cast<size_t>(it - stops.begin());
                return stops[(i + (back ? stops.size() - 1 : 1)) % stops.size()];
            });
            if (next) next->SetFocus();
            return next != nullptr;
        }
        case VK_RETURN:
        case VK_ESCAPE: {
            TWinControl* target = nullptr;
            if (key == VK_RETURN) {
                if (auto* focused = dynamic_cast<TButton*>(from)) target = focused;
            }
            if (!target)
                target = find([&](std::vector<TWinControl*>& all) -> TWinControl* {
                    for (auto* w : all)
                        if (auto* b = dynamic_cast<TButton*>(w); b && b->CanFocus() && (key == VK_RETURN ? b->Default : b->Cancel))
                            return b;
                    return nullptr;
                });
            if (!target) return false;
            target->Click();
            return true;
        }
    }
    return false;
}

void TForm::PaintWindow(HDC) {
    if (OnPaint) OnPaint(this);
}

void TForm::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_CLOSE:
            CloseNow();
            return;
        case CM_RELEASE:
            delete this;
            return;
        case WM_ACTIVATEAPP:
            if (Application) Application->SetActive(m.WParam != 0);
            break;
        case WM_SIZE:
            TWinControl::WndProc(m);
            windowState_ = m.WParam == SIZE_MAXIMIZED ? wsMaximized : m.WParam == SIZE_MINIMIZED ? wsMinimized : wsNormal;
            PlaceMdiClient();
            Resizing(windowState_);
            return;
        case WM_COMMAND:
            // Dialog-style commands from the system (Escape in a message box
            // owner, IDCANCEL) close a modal form.
            if (m.LParam == 0 && LOWORD(m.WParam) == IDCANCEL && modal_) {
                ModalResult = mrCancel;
                return;
            }
            break;
        case WM_GETMINMAXINFO: {
            // The form's own size rules; the system's minimum would make a
            // caption-bar form taller than it is designed.
            auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
            info->ptMinTrackSize = POINT{std::max(1, Constraints.MinWidth), std::max(1, Constraints.MinHeight)};
            if (Constraints.MaxWidth > 0) info->ptMaxTrackSize.x = Constraints.MaxWidth;
            if (Constraints.MaxHeight > 0) info->ptMaxTrackSize.y = Constraints.MaxHeight;
            m.Result = 0;
            return;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Keys that reach the form itself: its own handler, then the dialog keys.
            if (m.Msg == WM_KEYDOWN) {
                WORD key = static_cast<WORD>(m.WParam);
                if (OnKeyDown) OnKeyDown(this, key, KeyboardShiftState());
                if (key == 0) return;
                if ((key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) && DialogKey(key, nullptr)) return;
                m.WParam = key;
                DefaultHandler(m);
                return;
            }
            break;
        case WM_DESTROY:
            // The menu bar belongs to its TMainMenu: off the window before the
            // system destroys it with the window (a child window's "menu" is
            // its id).
            if (!(GetWindowLongPtrAuto(handle_, GWL_STYLE) & WS_CHILD) && GetMenu(handle_)) ::SetMenu(handle_, nullptr);
            // A window that goes with its owner or parent, not through
            // DestroyWnd, is remembered for RecreateWnd; the system hid it
            // first, so whether it showed is the form's own flag.
            if (!destroyingWnd_ && !IsDestroying()) {
                lostWindow_ = KeepWindow();
                lostWindow_->shown = visible_;
            }
            break;
        case WM_NCDESTROY:
            if (Application && Application->MainForm() == this) SetApplicationWindow(nullptr);
            hintWindow_ = nullptr;   // owned by the form's window, gone with it
            break;
        case CM_MENUCHANGED:
            // The menu made its bar again (TMainMenu::Rebuild).
            if (menu_) AttachMenu();
            return;
        case CM_VISIBLECHANGED:
            // A form shows through Show and ShowModal, which send this before
            // they change anything; Visible set directly shows or hides it.
            if (m.WParam && visible_) {
                visible_ = false;
                Show();
            } else if (!m.WParam && !visible_ && handle_) {
                ShowWindow(handle_, SW_HIDE);
                Perform(CM_SHOWINGCHANGED);
            }
            return;
    }
    TWinControl::WndProc(m);
}

// --- TApplication -----------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {
    WideString path = ProgramFileName();
    size_t slash = path.find_last_of(u"\\/");
    WideString name = slash == WideString::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of(u'.');
    Title = dot == WideString::npos ? name : name.substr(0, dot);
    Application = this;
}

TApplication::~TApplication() {
    // Forms go first, while the application object is still reachable.
    while (ComponentCount()) delete Components(ComponentCount() - 1);
    if (handle_) DestroyWindow(handle_);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { Handle(); }

void TApplication::FormDestroyed(TForm* form) {
    if (form == mainForm_) mainForm_ = nullptr;
}

void TApplication::Run() {
    if (mainForm_ && ShowMainForm) mainForm_->Show();
    // Runs until WM_QUIT is taken from the queue, so that none is left
    // behind for a later loop.
    MSG msg;
    for (;;) {
        BOOL r = GetMessageAuto(msg);
        if (r == 0 || r == -1) break;
        TranslateMessage(&msg);
        DispatchMessageAuto(msg);
    }
    terminated_ = true;
}

void TApplication::Terminate() {
    if (quitPosted_) return;
    quitPosted_ = true;
    PostQuitMessage(0);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageAuto(msg)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageAuto(msg);
    }
}

void TApplication::HandleException(rtl::TObject* sender) {
    try {
        throw;
    } catch (const rtl::EAbort&) {
    } catch (const rtl::Exception& e) {
        if (OnException) OnException(sender, e);
        else ShowException(e);
    } catch (const std::exception& e) {
        rtl::Exception wrapped(rtl::W(e.what()));
        if (OnException) OnException(sender, wrapped);
        else ShowException(wrapped);
    }
}

WideString MessageWithFullStop(WideStringView message) {
    WideString text(message);
    if (!text.empty() && text.back() > u'.') text += u'.';
    return text;
}

void TApplication::ShowException(const rtl::Exception& e) {
    WideString text = MessageWithFullStop(e.Message());
    HWND owner = mainForm_ && mainForm_->HandleAllocated() ? mainForm_->Handle() : nullptr;
    MessageBoxW(owner, WStr(text), WStr(Title), MB_OK | MB_ICONSTOP);
}

// --- form style, menu, window state, closing, MDI ----------------------------

void TForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) return;
    formStyle_ = style;
    if (HandleAllocated()) RecreateWnd();
}

void TForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_) return;
    if (menu_) menu_->SetForm(nullptr);
    menu_ = menu;
    if (menu) {
        menu->FreeNotification(this);
        menu->SetForm(this);
    }
    AttachMenu();
}

void TForm::AttachMenu() {
    if (!handle_ || (GetWindowLongPtrAuto(handle_, GWL_STYLE) & WS_CHILD)) return;
    ::SetMenu(handle_, menu_ ? menu_->Handle() : nullptr);
    DrawMenuBar(handle_);
}

void TForm::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == menu_) {
        // Taken off the window before the menu is destroyed, also while the
        // form itself goes.
        menu_ = nullptr;
        if (handle_ && !(GetWindowLongPtrAuto(handle_, GWL_STYLE) & WS_CHILD)) ::SetMenu(handle_, nullptr);
    }
    TWinControl::Notification(component, operation);
}

TForm* TForm::ActiveMDIChild() const {
    if (!clientHandle_) return nullptr;
    auto active = reinterpret_cast<HWND>(SendMessageAuto(clientHandle_, WM_MDIGETACTIVE, 0, 0));
    return active ? dynamic_cast<TForm*>(FromHandle(active)) : nullptr;
}

void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    if (!handle_ || !visible_) return;
    ShowWindow(handle_, state == wsMaximized ? SW_SHOWMAXIMIZED : state == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TForm::ReadWindowStateFromPlacement() {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!handle_ || !GetWindowPlacement(handle_, &placement)) return;
    windowState_ = placement.showCmd == SW_SHOWMAXIMIZED   ? wsMaximized
                   : placement.showCmd == SW_SHOWMINIMIZED ? wsMinimized
                                                           : wsNormal;
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TForm::Resizing(TWindowState) {}

void TForm::BringToFront() {
    if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Release() {
    if (handle_) PostMessageAuto(handle_, CM_RELEASE, 0, 0);
}

void TForm::CloseNow() {
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    TCloseAction action = caHide;
    if (formStyle_ == fsMDIChild) action = (BorderIcons & biMinimize) ? caMinimize : caNone;
    DoClose(action);
    if (action == caNone) return;
    if (Application && Application->MainForm() == this) {
        Hide();
        Application->Terminate();
        return;
    }
    switch (action) {
        case caHide: Hide(); break;
        case caMinimize: SetWindowState(wsMinimized); break;
        case caFree: Release(); break;
        default: break;
    }
}

void TForm::PlaceMdiClient() {
    if (!clientHandle_ || !handle_) return;
    RECT area;
    GetClientRect(handle_, &area);
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        switch (c->Align) {
            case TAlign::alTop: area.top = std::max<LONG>(area.top, c->Top() + c->Height()); break;
            case TAlign::alBottom: area.bottom = std::min<LONG>(area.bottom, c->Top()); break;
            case TAlign::alLeft: area.left = std::max<LONG>(area.left, c->Left() + c->Width()); break;
            case TAlign::alRight: area.right = std::min<LONG>(area.right, c->Left()); break;
            default: break;
        }
    }
    MoveWindow(clientHandle_, area.left, area.top, std::max<LONG>(0, area.right - area.left), std::max<LONG>(0, area.bottom - area.top), TRUE);
}

void TForm::DestroyWnd() {
    destroyingWnd_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{destroyingWnd_};
    if (formStyle_ == fsMDIChild && handle_) {
        // The client keeps its own list of children: it destroys them.
        if (HWND client = GetParent(handle_)) {
            SendMessageAuto(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(handle_), 0);
            handle_ = nullptr;
            return;
        }
    }
    if (clientHandle_) {
        DestroyWindow(clientHandle_);
        clientHandle_ = nullptr;
    }
    TWinControl::DestroyWnd();
}

void TForm::DefaultHandler(TMessage& m) {
    if (handle_ && !(m.Msg >= CM_BASE && m.Msg < 0xC000)) {
        bool wide = IsWindowUnicode(handle_) != FALSE;
        if (formStyle_ == fsMDIForm && clientHandle_) {
            m.Result = wide ? DefFrameProcW(handle_, clientHandle_, m.Msg, m.WParam, m.LParam)
                            : DefFrameProcA(handle_, clientHandle_, m.Msg, m.WParam, m.LParam);
            return;
        }
        if (formStyle_ == fsMDIChild) {
            m.Result = wide ? DefMDIChildProcW(handle_, m.Msg, m.WParam, m.LParam) : DefMDIChildProcA(handle_, m.Msg, m.WParam, m.LParam);
            return;
        }
    }
    TWinControl::DefaultHandler(m);
}

// --- the application window ---------------------------------------------------

namespace {

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_ACTIVATEAPP && Application) Application->SetActive(wParam != 0);
    return DefWindowProcAuto(window, message, wParam, lParam);
}

} // namespace

HWND TApplication::Handle() {
    if (handle_) return handle_;
    RegisterWindowClassAuto(u"MarrowindApplication", &ApplicationWindowProc, 0, nullptr, LoadIconA(MainInstance(), "MAINICON"));
    handle_ = CreateWindowAuto(0, u"MarrowindApplication", Title, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                               GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, nullptr);
    if (!handle_) RaiseLastOSError();
    return handle_;
}

} // namespace win
