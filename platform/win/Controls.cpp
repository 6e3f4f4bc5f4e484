// Components, controls, the shared window procedure and the canvas.
#include "Controls.h"

#include <algorithm>

#include "Forms.h"
#include "Screen.h"
#include "SysCalls.h"
#include "rtl/StrUtils.h"

namespace win {

namespace {

// The object behind a window is kept in a window property: it works on any
// window class (ours and the subclassed system ones) and in narrow and wide
// windows alike.
ATOM ControlAtom() {
    static ATOM atom = GlobalAddAtomA("MarrowindControl");
    return atom;
}

LPCSTR ControlProp() { return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ControlAtom())); }

bool IsFrameworkMessage(UINT message) { return message >= CM_BASE && message < 0xC000; }

} // namespace

TShiftState KeyboardShiftState() {
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    return s;
}

// --- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    SendFreeNotifications();
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        child->owner_ = nullptr;
        delete child;
    }
    if (owner_) {
        auto& siblings = owner_->components_;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end()) siblings.erase(it);
    }
}

void TComponent::SendFreeNotifications() {
    while (!freeNotifies_.empty()) {
        TComponent* partner = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = partner->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        partner->Notification(this, opRemove);
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) freeNotifies_.push_back(component);
    auto& theirs = component->freeNotifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::SetName(WideStringView newName) {
    if (Name == newName) return;
    if (owner_) owner_->ValidateRename(this, Name, newName);
    Name = WideString(newName);
}

void TComponent::ValidateRename(TComponent* component, WideStringView, WideStringView newName) {
    if (newName.empty()) return;
    TComponent* existing = FindComponent(newName);
    if (existing && existing != component) throw rtl::EComponentError(u"A component named %s already exists", {WideString(newName)});
}

TComponent* TComponent::FindComponent(WideStringView name) const {
    for (TComponent* c : components_)
        if (rtl::CompareOrdinalIgnoreCase(c->Name, name) == 0) return c;
    return nullptr;
}

// --- fonts, colours, canvas ---------------------------------------------------

FontHandle::FontHandle(const TFont& font) {
    LOGFONTW lf{};
    lf.lfHeight = font.Height;
    lf.lfCharSet = static_cast<BYTE>(font.Charset);
    lf.lfWeight = (font.Style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style & 2) != 0;
    lf.lfUnderline = (font.Style & 4) != 0;
    lf.lfStrikeOut = (font.Style & 8) != 0;
    if (IsWin9x()) {
        LOGFONTA la{};
        memcpy(&la, &lf, offsetof(LOGFONTA, lfFaceName));
        lstrcpynA(la.lfFaceName, rtl::WideToAnsi(font.Name).c_str(), LF_FACESIZE);
        h_ = CreateFontIndirectA(&la);
    } else {
        lstrcpynW(lf.lfFaceName, WStr(font.Name), LF_FACESIZE);
        h_ = CreateFontIndirectW(&lf);
    }
}

FontHandle::~FontHandle() {
    if (h_) DeleteObject(h_);
}

FontHandle& FontHandle::operator=(FontHandle&& other) noexcept {
    if (this != &other) {
        if (h_) DeleteObject(h_);
        h_ = other.h_;
        other.h_ = nullptr;
    }
    return *this;
}

COLORREF ColorToRGB(int32_t color) {
    if (color < 0) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

template <class F>
auto TCanvas::WithDC(F&& f) {
    HDC dc = dc_;
    bool own = false;
    if (!dc) {
        dc = GetDC(window_);
        if (!dc) RaiseLastOSError();
        own = true;
    }
    FontHandle font(Font);
    HGDIOBJ old = SelectObject(dc, font.get());
    struct Restore {
        HWND w;
        HDC dc;
        HGDIOBJ old;
        bool own;
        ~Restore() {
            SelectObject(dc, old);
            if (own) ReleaseDC(w, dc);
        }
    } restore{window_, dc, old, own};
    return f(dc);
}

int TCanvas::DrawText(WideStringView text, RECT& r, UINT flags) {
    return WithDC([&](HDC dc) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToRGB(Font.Color));
        if (IsWin9x()) {
            std::string narrow = rtl::WideToAnsi(text);
            return ::DrawTextA(dc, narrow.data(), static_cast<int>(narrow.size()), &r, flags);
        }
        return ::DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &r, flags);
    });
}

int TCanvas::TextHeight(WideStringView text) {
    return WithDC([&](HDC dc) {
        SIZE size{};
        if (IsWin9x()) {
            std::string narrow = rtl::WideToAnsi(text);
            GetTextExtentPoint32A(dc, narrow.data(), static_cast<int>(narrow.size()), &size);
        } else {
            GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &size);
        }
        return static_cast<int>(size.cy);
    });
}

void TCanvas::DrawIcon(int x, int y, HICON icon) {
    WithDC([&](HDC dc) { return ::DrawIcon(dc, x, y, icon); });
}

// --- TControl ------------------------------------------------------------------

WideString GetShortHint(WideStringView hint) {
    size_t bar = hint.find(u'|');
    return WideString(bar == WideStringView::npos ? hint : hint.substr(0, bar));
}

WideString GetLongHint(WideStringView hint) {
    size_t bar = hint.find(u'|');
    return WideString(bar == WideStringView::npos ? hint : hint.substr(bar + 1));
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetParentComponent(TComponent* parent) {
    if (auto* container = dynamic_cast<TWinControl*>(parent)) SetParent(container);
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    UpdateAnchorRules();
    BoundsChanged();
    Invalidate();
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    UpdateAnchorRules();
}

void TControl::UpdateAnchorRules() {
    if (!parent_) return;
    anchorRule_ = {left_, top_, width_, height_, parent_->ClientWidth(), parent_->ClientHeight(), true};
}

void TControl::AnchorTo(int parentWidth, int parentHeight) {
    if (!anchorRule_.valid) {
        UpdateAnchorRules();
        return;
    }
    const auto& r = anchorRule_;
    int dx = parentWidth - r.parentWidth, dy = parentHeight - r.parentHeight;
    int left = r.left, top = r.top, width = r.width, height = r.height;
    if ((anchors_ & akLeft) && (anchors_ & akRight)) width += dx;
    else if (anchors_ & akRight) left += dx;
    else if (!(anchors_ & akLeft)) left += dx / 2;
    if ((anchors_ & akTop) && (anchors_ & akBottom)) height += dy;
    else if (anchors_ & akBottom) top += dy;
    else if (!(anchors_ & akTop)) top += dy / 2;
    if (left == left_ && top == top_ && std::max(0, width) == width_ && std::max(0, height) == height_) return;
    // The rule stays as it was: shrinking below zero and growing back
    // restores the designed size.
    auto saved = anchorRule_;
    SetBounds(left, top, width, height);
    anchorRule_ = saved;
}

void TControl::SetVisible(bool visible) {
    if (visible_ == visible) return;
    VisibleChanging(visible);
    visible_ = visible;
    Perform(CM_VISIBLECHANGED, visible);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetFont(const TFont& font) {
    parentFont_ = false;
    if (font_ == font) return;
    font_ = font;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool value) {
    parentFont_ = value;
    if (value && parent_ && !(font_ == parent_->font_)) {
        font_ = parent_->font_;
        Perform(CM_FONTCHANGED);
    }
}

void TControl::SetColor(int32_t color) {
    parentColor_ = false;
    if (color_ == color) return;
    color_ = color;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) {
    parentColor_ = value;
    if (value && parent_ && color_ != parent_->color_) {
        color_ = parent_->color_;
        Perform(CM_COLORCHANGED);
    }
}

bool TControl::ShowHint() const {
    if (ParentShowHint && parent_) return parent_->ShowHint();
    return showHint_;
}

void TControl::SetText(WideStringView text) {
    if (text_ == text) return;
    text_ = WideString(text);
    Perform(CM_TEXTCHANGED);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

LRESULT TControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
    TMessage m{message, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    switch (m.Msg) {
        case CM_PARENTFONTCHANGED:
            if (parentFont_ && parent_ && !(font_ == parent_->font_)) {
                font_ = parent_->font_;
                Perform(CM_FONTCHANGED);
            }
            return;
        case CM_PARENTCOLORCHANGED:
            if (parentColor_ && parent_ && color_ != parent_->color_) {
                color_ = parent_->color_;
                Perform(CM_COLORCHANGED);
            }
            return;
        case CM_VISIBLECHANGED:
        case CM_FONTCHANGED:
        case CM_COLORCHANGED:
            Invalidate();
            return;
    }
    DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage& m) { m.Result = 0; }

void TControl::Invalidate() {}

// --- TGraphicControl -----------------------------------------------------------

void TGraphicControl::Invalidate() {
    if (parent_ && parent_->HandleAllocated()) {
        // Two more pixels: a line shape of height 0 still draws its lines.
        RECT r{left_, top_, left_ + width_, top_ + std::max(height_, 2)};
        InvalidateRect(parent_->Handle(), &r, TRUE);
    }
}

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
    Invalidate();   // the old place
    TControl::SetBounds(left, top, width, height);
}

// --- TWinControl ---------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Children that other components own leave this parent first.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        controls_.pop_back();
        c->parent_ = nullptr;
    }
    DestroyHandle();
    if (brush_) DeleteObject(brush_);
}

TWinControl* TWinControl::FromHandle(HWND window) {
    if (!window) return nullptr;
    return static_cast<TWinControl*>(GetPropA(window, ControlProp()));
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    if (control->parentFont_) control->font_ = font_;
    if (control->parentColor_) control->color_ = color_;
    control->UpdateAnchorRules();
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        if (w->tabOrder_ < 0) {
            int n = 0;
            for (TControl* c : controls_)
                if (dynamic_cast<TWinControl*>(c) && c != control) ++n;
            w->tabOrder_ = n;
        }
        if (handle_) w->HandleNeeded();
    } else {
        control->Invalidate();
    }
}

void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end()) return;
    if (auto* w = dynamic_cast<TWinControl*>(control)) w->DestroyHandle();
    else control->Invalidate();
    controls_.erase(it);
    control->parent_ = nullptr;
}

void TWinControl::SetTabOrder(int order) { tabOrder_ = order; }

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

void TWinControl::SetFocus() {
    if (!CanFocus()) throw rtl::EInvalidOperation(u"Cannot focus a disabled or invisible window");
    ::SetFocus(Handle());
}

HWND TWinControl::Handle() {
    if (!handle_) CreateWnd();
    return handle_;
}

void TWinControl::CreateParams(TCreateParams& p) {
    p.WinClassName = u"Marrowind" + rtl::W(ClassName());
    p.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (visible_) p.Style |= WS_VISIBLE;
    if (!enabled_) p.Style |= WS_DISABLED;
    if (TabStop) p.Style |= WS_TABSTOP;
    p.X = left_;
    p.Y = top_;
    p.Width = width_;
    p.Height = height_;
    if (parent_) p.WndParent = parent_->Handle();
}

void TWinControl::CreateWnd() {
    if (parent_) parent_->HandleNeeded();
    if (handle_) return;   // made while the parent's window was made
    TCreateParams p;
    CreateParams(p);
    CreateWindowHandle(p);
    if (!handle_) RaiseLastOSError();
    SetPropA(handle_, ControlProp(), this);
    canvas_.window_ = handle_;
    if (p.SystemClass) defWndProc_ = SubclassWindowAuto(handle_, &TWinControl::StaticWndProc);
    ApplyFont();
    // Children in tab order, so that the windows' order is the tab order.
    std::vector<TWinControl*> children;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) children.push_back(w);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->tabOrder_ < b->tabOrder_; });
    for (TWinControl* w : children) w->HandleNeeded();
    UpdateBoundsFromWindow();
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
    WideString cls = p.SystemClass ? FromW(p.SystemClass) : p.WinClassName;
    if (!p.SystemClass) RegisterWindowClassAuto(cls, &TWinControl::StaticWndProc, p.ClassStyle, p.Background, p.ClassIcon);
    // Child windows are numbered by their place among their parent's controls
    // (100, 101, ...), so that a control can be found by id from outside.
    HMENU id = nullptr;
    if (p.Style & WS_CHILD && parent_) {
        auto it = std::find(parent_->controls_.begin(), parent_->controls_.end(), this);
        id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + (it - parent_->controls_.begin())));
    }
    HWND h = CreateWindowAuto(p.ExStyle, cls, text_, p.Style, p.X, p.Y, p.Width, p.Height, p.WndParent, id, this);
    if (!h) RaiseLastOSError();
    handle_ = h;
}

void TWinControl::DestroyWnd() {
    text_ = GetWindowTextAuto(handle_);
    HWND h = handle_;
    DestroyWindow(h);   // WM_NCDESTROY clears handle_
    handle_ = nullptr;
}

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    DestroyWnd();
}

void TWinControl::RecreateWnd() {
    if (!handle_) return;
    // The focus may sit on this control or on one of its children.
    HWND focus = GetFocus();
    TWinControl* focused = focus && (focus == handle_ || IsChild(handle_, focus)) ? FromHandle(focus) : nullptr;
    DestroyHandle();
    HandleNeeded();
    if (focused && focused->CanFocus()) ::SetFocus(focused->Handle());
}

int TWinControl::ClientWidth() const {
    if (handle_) {
        RECT r;
        GetClientRect(handle_, &r);
        return r.right - r.left;
    }
    return clientWidth_ >= 0 ? clientWidth_ : width_;
}

int TWinControl::ClientHeight() const {
    if (handle_) {
        RECT r;
        GetClientRect(handle_, &r);
        return r.bottom - r.top;
    }
    return clientHeight_ >= 0 ? clientHeight_ : height_;
}

void TWinControl::SetClientWidth(int w) {
    if (!handle_) {
        int delta = w - ClientWidth();
        clientWidth_ = w;
        width_ += clientWidth_ >= 0 && width_ > 0 ? delta : 0;
        AlignControls();
        return;
    }
    SetBounds(left_, top_, width_ + (w - ClientWidth()), height_);
}

void TWinControl::SetClientHeight(int h) {
    if (!handle_) {
        int delta = h - ClientHeight();
        clientHeight_ = h;
        height_ += clientHeight_ >= 0 && height_ > 0 ? delta : 0;
        AlignControls();
        return;
    }
    SetBounds(left_, top_, width_, height_ + (h - ClientHeight()));
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    if (Constraints.MinHeight > 0) height = std::max(height, Constraints.MinHeight);
    if (Constraints.MaxHeight > 0) height = std::min(height, Constraints.MaxHeight);
    if (Constraints.MinWidth > 0) width = std::max(width, Constraints.MinWidth);
    if (Constraints.MaxWidth > 0) width = std::min(width, Constraints.MaxWidth);
    if (!handle_) {
        int dw = std::max(0, width) - width_, dh = std::max(0, height) - height_;
        TControl::SetBounds(left, top, width, height);
        if (clientWidth_ >= 0) clientWidth_ += dw;
        if (clientHeight_ >= 0) clientHeight_ += dh;
        AlignControls();
        return;
    }
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    UpdateAnchorRules();
    updatingBounds_ = true;
    SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    updatingBounds_ = false;
    UpdateBoundsFromWindow();
    AlignControls();
}

void TWinControl::UpdateBoundsFromWindow() {
    if (!handle_) return;
    RECT r;
    GetWindowRect(handle_, &r);
    if (HWND parent = GetParent(handle_); parent && (GetWindowLongPtrAuto(handle_, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    left_ = r.left;
    top_ = r.top;
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
}

void TWinControl::BoundsChanged() {}

void TWinControl::AlignControls() {
    int w = ClientWidth(), h = ClientHeight();
    if (w == lastClientWidth_ && h == lastClientHeight_) return;
    lastClientWidth_ = w;
    lastClientHeight_ = h;
    for (TControl* c : std::vector<TControl*>(controls_)) c->AnchorTo(w, h);
}

void TWinControl::Resize() {
    if (OnResize) OnResize(this);
}

WideString TWinControl::Text() const { return handle_ ? GetWindowTextAuto(handle_) : text_; }

void TWinControl::SetText(WideStringView text) {
    text_ = WideString(text);
    if (handle_) SetWindowTextAuto(handle_, text_);
    Perform(CM_TEXTCHANGED);
}

void TWinControl::Invalidate() {
    if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::Repaint() {
    if (!handle_) return;
    InvalidateRect(handle_, nullptr, TRUE);
    UpdateWindow(handle_);
}

void TWinControl::ApplyFont() {
    if (!handle_) return;
    fontHandle_ = FontHandle(font_);
    SendMessageAuto(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.get()), TRUE);
}

HBRUSH TWinControl::ColorBrush() {
    if (!brush_ || brushColor_ != color_) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(ColorToRGB(color_));
        brushColor_ = color_;
    }
    return brush_;
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc) {
    for (TControl* c : controls_) {
        if (dynamic_cast<TWinControl*>(c) || !c->visible_) continue;
        int saved = SaveDC(dc);
        SetViewportOrgEx(dc, c->left_, c->top_, nullptr);
        TCanvas canvas;
        canvas.window_ = handle_;
        canvas.dc_ = dc;
        canvas.Font = c->font_;
        c->Paint(canvas);
        RestoreDC(dc, saved);
    }
}

bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
    TForm* form = ParentForm();
    if (form && form != this && form->KeyPreview && form->OnKeyDown) {
        form->OnKeyDown(form, key, shift);
        if (key == 0) return true;
    }
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0) return true;
    }
    return false;
}

void TWinControl::UpdateShowing() {
    if (handle_) ShowWindow(handle_, visible_ ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            WORD key = static_cast<WORD>(m.WParam);
            if (DoKeyDown(key, KeyboardShiftState())) return;
            if (m.Msg == WM_KEYDOWN && (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE)) {
                TForm* form = ParentForm();
                if (form && form->DialogKey(key, this)) return;
            }
            m.WParam = key;
            break;
        }
        case WM_CHAR:
            // The dialog keys were handled at WM_KEYDOWN; an edit control would
            // beep at them.
            if (m.WParam == VK_TAB || m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) {
                if (!(GetWindowLongPtrAuto(handle_, GWL_STYLE) & ES_WANTRETURN) || m.WParam != VK_RETURN) return;
            }
            break;
        case WM_COMMAND:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (m.LParam) {
                if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(m.LParam)); child && child != this) {
                    m.Result = child->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
                    if (m.Result || m.Msg == WM_COMMAND) return;
                }
            }
            break;
        case CN_CTLCOLOREDIT:
        case CN_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            SetTextColor(dc, ColorToRGB(font_.Color));
            SetBkColor(dc, ColorToRGB(color_));
            m.Result = reinterpret_cast<LRESULT>(ColorBrush());
            return;
        }
        case WM_SIZE:
            if (!updatingBounds_) UpdateBoundsFromWindow();
            AlignControls();
            Resize();
            break;
        case WM_MOVE:
            if (!updatingBounds_) UpdateBoundsFromWindow();
            break;
        case WM_ERASEBKGND:
            if (!defWndProc_) {
                RECT r;
                GetClientRect(handle_, &r);
                FillRect(reinterpret_cast<HDC>(m.WParam), &r, ColorBrush());
                m.Result = 1;
                return;
            }
            break;
        case WM_PAINT:
            if (!defWndProc_) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(handle_, &ps);
                struct End {
                    HWND h;
                    PAINTSTRUCT* ps;
                    TCanvas* canvas;
                    ~End() {
                        canvas->dc_ = nullptr;
                        EndPaint(h, ps);
                    }
                } end{handle_, &ps, &canvas_};
                canvas_.dc_ = dc;
                PaintControls(dc);
                PaintWindow(dc);
                m.Result = 0;
                return;
            }
            break;
        case WM_LBUTTONDBLCLK:
            DefaultHandler(m);
            if (OnDblClick) OnDblClick(this);
            return;
        case WM_SETCURSOR:
            // A screen cursor other than the default shows over every window.
            if (Screen().Cursor() != crDefault && LOWORD(m.LParam) == HTCLIENT) {
                ::SetCursor(CursorHandle(Screen().Cursor()));
                m.Result = TRUE;
                return;
            }
            break;
        case WM_NCDESTROY:
            DefaultHandler(m);
            RemovePropA(handle_, ControlProp());
            if (defWndProc_) SubclassWindowAuto(handle_, defWndProc_);
            defWndProc_ = nullptr;
            handle_ = nullptr;
            canvas_.window_ = nullptr;
            lastClientWidth_ = lastClientHeight_ = -1;
            return;
        case CM_VISIBLECHANGED:
            UpdateShowing();
            return;
        case CM_ENABLEDCHANGED:
            if (handle_) EnableWindow(handle_, enabled_);
            return;
        case CM_FONTCHANGED:
            ApplyFont();
            Invalidate();
            for (TControl* c : std::vector<TControl*>(controls_)) c->Perform(CM_PARENTFONTCHANGED);
            return;
        case CM_COLORCHANGED:
            Invalidate();
            for (TControl* c : std::vector<TControl*>(controls_)) c->Perform(CM_PARENTCOLORCHANGED);
            return;
    }
    TControl::WndProc(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
    if (!handle_ || IsFrameworkMessage(m.Msg)) {
        m.Result = 0;
        return;
    }
    m.Result = defWndProc_ ? CallWindowProcAuto(defWndProc_, handle_, m.Msg, m.WParam, m.LParam)
                           : DefWindowProcAuto(handle_, m.Msg, m.WParam, m.LParam);
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    TWinControl* control = nullptr;
    if (message == WM_NCCREATE) {
        // lpCreateParams sits at the same place in the narrow and the wide
        // CREATESTRUCT.
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        void* param = cs->lpCreateParams;
        // An MDI child's creation data is the MDI creation structure; its
        // lParam (at the same place in the narrow one) is ours.
        if ((cs->dwExStyle & WS_EX_MDICHILD) && param) param = reinterpret_cast<void*>(reinterpret_cast<MDICREATESTRUCTW*>(param)->lParam);
        control = static_cast<TWinControl*>(param);
        if (control) {
            control->handle_ = hwnd;
            control->canvas_.window_ = hwnd;
            SetPropA(hwnd, ControlProp(), control);
        }
    } else {
        control = FromHandle(hwnd);
    }
    if (!control || control->handle_ != hwnd) return DefWindowProcAuto(hwnd, message, wParam, lParam);
    TMessage m{message, wParam, lParam, 0};
    GuardedCall(control, [&] { control->WndProc(m); });
    return m.Result;
}

} // namespace win
