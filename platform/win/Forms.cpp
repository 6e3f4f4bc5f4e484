// Components, the timer, forms and the application's message loop.
#include "Forms.h"

#include "Modules.h"
#include "Screen.h"
#include "Shell.h"
#include "rtl/StrUtils.h"

namespace win {

TApplication* Application = nullptr;

// --- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        child->owner_ = nullptr;
        delete child;
    }
    if (owner_) {
        auto& siblings = owner_->components_;
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            if (*it == this) {
                siblings.erase(it);
                break;
            }
    }
}

TComponent* TComponent::FindComponent(WideStringView name) const {
    for (TComponent* c : components_)
        if (rtl::CompareOrdinalIgnoreCase(c->Name, name) == 0) return c;
    return nullptr;
}

// --- TTimer -----------------------------------------------------------------

namespace {
const wchar_t kTimerClass[] = L"MarrowindTimerWindow";
const wchar_t kFormClass[] = L"MarrowindForm";

void RegisterClassOnce(const wchar_t* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(MainInstance(), name, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = MainInstance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    wc.hIcon = LoadIconW(MainInstance(), L"MAINICON");
    if (!RegisterClassExW(&wc)) RaiseLastOSError();
}

// Runs an event handler under the application's exception handling.
template <class F>
void Guarded(rtl::TObject* sender, F&& f) noexcept {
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
        window_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, MainInstance(), nullptr);
        if (!window_) RaiseLastOSError();
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    if (!SetTimer(window_, 1, interval_, nullptr)) RaiseLastOSError();
}

LRESULT CALLBACK TTimer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_TIMER) {
        auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (timer && timer->enabled_ && timer->OnTimer) Guarded(timer, [timer] { timer->OnTimer(timer); });
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// --- TForm ------------------------------------------------------------------

COLORREF ColorToRGB(int32_t color) {
    if (color < 0) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
    if (font_) DeleteObject(font_);
    if (brush_) DeleteObject(brush_);
    if (Application) Application->FormDestroyed(this);
}

const TForm::Method* TForm::FindMethod(const std::string& name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

HWND TForm::Handle() {
    if (!handle_) CreateHandle();
    return handle_;
}

void TForm::CreateHandle() {
    RegisterClassOnce(kFormClass, &TForm::StaticWndProc, nullptr);
    DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
    DWORD exStyle = 0;
    switch (BorderStyle) {
        case TFormBorderStyle::bsNone: style = WS_POPUP; break;
        case TFormBorderStyle::bsSingle: style |= WS_BORDER; break;
        case TFormBorderStyle::bsSizeable: style |= WS_THICKFRAME; break;
        case TFormBorderStyle::bsDialog: style |= WS_DLGFRAME; exStyle |= WS_EX_DLGMODALFRAME; break;
        case TFormBorderStyle::bsToolWindow: exStyle |= WS_EX_TOOLWINDOW; break;
        case TFormBorderStyle::bsSizeToolWin: style |= WS_THICKFRAME; exStyle |= WS_EX_TOOLWINDOW; break;
    }
    if (BorderIcons & biSystemMenu) {
        style |= WS_SYSMENU;
        bool tool = BorderStyle == TFormBorderStyle::bsToolWindow || BorderStyle == TFormBorderStyle::bsSizeToolWin;
        if (!tool && BorderStyle != TFormBorderStyle::bsDialog) {
            if (BorderIcons & biMinimize) style |= WS_MINIMIZEBOX;
            if (BorderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
        }
    }
    if (TaskBarButton) exStyle |= WS_EX_APPWINDOW;

    int width = Width, height = Height;
    if (ClientWidth >= 0 || ClientHeight >= 0) {
        RECT r{0, 0, ClientWidth >= 0 ? ClientWidth : 0, ClientHeight >= 0 ? ClientHeight : 0};
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
        if (ClientWidth >= 0) width = r.right - r.left;
        if (ClientHeight >= 0) height = r.bottom - r.top;
    }
    int left = Left, top = Top;
    if (Position == TPosition::poScreenCenter || Position == TPosition::poDesktopCenter ||
        Position == TPosition::poMainFormCenter || Position == TPosition::poOwnerFormCenter) {
        left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else if (Position == TPosition::poDefault || Position == TPosition::poDefaultPosOnly) {
        left = top = CW_USEDEFAULT;
    }
    handle_ = CreateWindowExW(exStyle, kFormClass, WStr(caption_), style, left, top, width, height, nullptr, nullptr,
                              MainInstance(), this);
    if (!handle_) RaiseLastOSError();
    // Creation clamps the frame to the minimum tracking size; a form may be
    // smaller (a caption bar with a one-pixel client area).
    SetWindowPos(handle_, nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | (left == CW_USEDEFAULT ? SWP_NOMOVE : 0));
    if (Application && Application->MainForm() == this) SetApplicationWindow(handle_);
    LOGFONTW lf{};
    lf.lfHeight = Font.Height;
    lf.lfCharSet = static_cast<BYTE>(Font.Charset);
    lf.lfWeight = (Font.Style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (Font.Style & 2) != 0;
    lf.lfUnderline = (Font.Style & 4) != 0;
    lf.lfStrikeOut = (Font.Style & 8) != 0;
    lstrcpynW(lf.lfFaceName, WStr(Font.Name), LF_FACESIZE);
    font_ = CreateFontIndirectW(&lf);
    if (font_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

void TForm::SetCaption(WideStringView caption) {
    caption_ = WideString(caption);
    if (handle_) SetWindowTextW(handle_, WStr(caption_));
}

void TForm::Show() {
    Handle();
    visible_ = true;
    ShowWindow(handle_, SW_SHOWNORMAL);
    UpdateWindow(handle_);
}

void TForm::Close() {
    if (handle_) SendMessageW(handle_, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<TForm*>(cs->lpCreateParams)->handle_ = hwnd;
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    bool handled = false;
    Guarded(form, [&] {
        result = form->WndProc(message, wParam, lParam);
        handled = true;
    });
    return handled ? result : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(handle_, &r);
            if (!brush_) brush_ = CreateSolidBrush(ColorToRGB(Color));
            FillRect(reinterpret_cast<HDC>(wParam), &r, brush_);
            return 1;
        }
        case WM_CLOSE:
            visible_ = false;
            if (Application && Application->MainForm() == this) {
                Application->Terminate();
                ShowWindow(handle_, SW_HIDE);
                return 0;
            }
            ShowWindow(handle_, SW_HIDE);
            return 0;
        case WM_GETMINMAXINFO:
            // The form's own size rules; the system's minimum would make a
            // caption-bar form taller than it is designed.
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{1, 1};
            return 0;
        case WM_SETCURSOR:
            // A screen cursor other than the default shows over every window.
            if (Screen().Cursor() != crDefault && LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(CursorHandle(Screen().Cursor()));
                return TRUE;
            }
            break;
        case WM_NCDESTROY:
            if (Application && Application->MainForm() == this) SetApplicationWindow(nullptr);
            handle_ = nullptr;
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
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
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::FormDestroyed(TForm* form) {
    if (form == mainForm_) mainForm_ = nullptr;
}

void TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    // Runs until WM_QUIT is taken from the queue, so that none is left
    // behind for a later loop.
    MSG msg;
    for (;;) {
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0 || r == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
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
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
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

} // namespace win
