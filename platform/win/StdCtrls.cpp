// Push buttons, memos and bevels.
#include "StdCtrls.h"

#include "SysCalls.h"

namespace win {

// --- TButton --------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    TabStop = true;
    width_ = 75;
    height_ = 25;
}

void TButton::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.SystemClass = L"BUTTON";
    p.Style |= (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::Click() {
    if (ModalResult != mrNone)
        if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
    TWinControl::Click();
}

void TButton::WndProc(TMessage& m) {
    if (m.Msg == CN_COMMAND) {
        if (HIWORD(m.WParam) == BN_CLICKED) Click();
        return;
    }
    TWinControl::WndProc(m);
}

// --- TMemoLines ------------------------------------------------------------------

void TMemoLines::Sync() const {
    if (!windowNewer_ || !memo_.HandleAllocated()) return;
    windowNewer_ = false;
    list_.SetText(GetWindowTextAuto(const_cast<TMemo&>(memo_).Handle()));
}

int TMemoLines::Count() const {
    Sync();
    return list_.Count();
}

WideString TMemoLines::Strings(int index) const {
    Sync();
    return list_.Strings(index);
}

void TMemoLines::Add(WideStringView line) {
    Sync();
    list_.Add(WideString(line));
    Changed();
}

void TMemoLines::Insert(int index, WideStringView line) {
    Sync();
    list_.Insert(index, WideString(line));
    Changed();
}

void TMemoLines::Delete(int index) {
    Sync();
    list_.Delete(index);
    Changed();
}

void TMemoLines::Clear() {
    list_.Clear();
    windowNewer_ = false;
    Changed();
}

WideString TMemoLines::Text() const {
    Sync();
    return list_.Text();
}

void TMemoLines::SetText(WideStringView text) {
    list_.SetText(text);
    windowNewer_ = false;
    Changed();
}

void TMemoLines::Assign(const rtl::TQorStringList& lines) {
    list_.Clear();
    for (int i = 0; i < lines.Count(); ++i) list_.Add(lines[i]);
    windowNewer_ = false;
    Changed();
}

rtl::TQorStringList& TMemoLines::List() {
    Sync();
    return list_;
}

void TMemoLines::BeginUpdate() {
    if (updateCount_++ == 0 && memo_.HandleAllocated()) SendMessageAuto(memo_.Handle(), WM_SETREDRAW, FALSE, 0);
}

void TMemoLines::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ > 0) return;
    memo_.ShowLines();
    if (memo_.HandleAllocated()) {
        SendMessageAuto(memo_.Handle(), WM_SETREDRAW, TRUE, 0);
        memo_.Invalidate();
    }
}

void TMemoLines::Changed() {
    if (updateCount_ == 0) memo_.ShowLines();
}

// --- TMemo ---------------------------------------------------------------------

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
    TabStop = true;
    width_ = 185;
    height_ = 89;
    color_ = static_cast<int32_t>(0xFF000000 | COLOR_WINDOW);
}

TMemo::~TMemo() { DestroyHandle(); }

WideString TMemo::Text() const {
    WideString text = lines_.Text();
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

void TMemo::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.SystemClass = L"EDIT";
    p.Style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
    if (!wordWrap_) p.Style |= ES_AUTOHSCROLL;
    if (readOnly_) p.Style |= ES_READONLY;
    if (WantReturns) p.Style |= ES_WANTRETURN;
    if (scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth) p.Style |= WS_VSCROLL;
    if (scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth) p.Style |= WS_HSCROLL;
    if (BorderStyle == TBorderStyle::bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TMemo::CreateWnd() {
    lines_.Sync();
    TWinControl::CreateWnd();
    // The window has no limit of its own beyond the system's default.
    SendMessageAuto(handle_, EM_SETLIMITTEXT, 0, 0);
    ShowLines();
}

void TMemo::ShowLines() {
    if (!HandleAllocated()) return;
    WideString text = lines_.list_.Text();
    // The edit shows lines separated, not ended, by CR LF.
    if (text.size() >= 2) text.resize(text.size() - 2);
    settingText_ = true;
    SetWindowTextAuto(handle_, text);
    settingText_ = false;
    lines_.windowNewer_ = false;
}

void TMemo::SetReadOnly(bool value) {
    readOnly_ = value;
    if (HandleAllocated()) SendMessageAuto(handle_, EM_SETREADONLY, value, 0);
}

void TMemo::SetScrollBars(TScrollStyle value) {
    if (scrollBars_ == value) return;
    scrollBars_ = value;
    if (HandleAllocated()) {
        lines_.Sync();
        RecreateWnd();
    }
}

void TMemo::SetWordWrap(bool value) {
    if (wordWrap_ == value) return;
    wordWrap_ = value;
    if (HandleAllocated()) {
        lines_.Sync();
        RecreateWnd();
    }
}

void TMemo::SetSelStart(int position) {
    SendMessageAuto(Handle(), EM_SETSEL, static_cast<WPARAM>(position), position);
    SendMessageAuto(Handle(), EM_SCROLLCARET, 0, 0);
}

void TMemo::SelectAll() { SendMessageAuto(Handle(), EM_SETSEL, 0, -1); }

void TMemo::WndProc(TMessage& m) {
    if (m.Msg == CN_COMMAND) {
        if (HIWORD(m.WParam) == EN_CHANGE && !settingText_) lines_.windowNewer_ = true;
        return;
    }
    if (m.Msg == WM_NCDESTROY) lines_.Sync();
    TWinControl::WndProc(m);
}

// --- TBevel ----------------------------------------------------------------------

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    width_ = 50;
    height_ = 50;
}

void TBevel::Paint(TCanvas& canvas) {
    HDC dc = canvas.Handle();
    COLORREF first = GetSysColor(Style == TBevelStyle::bsLowered ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    COLORREF second = GetSysColor(Style == TBevelStyle::bsLowered ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    auto line = [dc](COLORREF color, int x1, int y1, int x2, int y2) {
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    int w = width_, h = height_;
    switch (Shape) {
        case TBevelShape::bsTopLine:
            line(first, 0, 0, w, 0);
            line(second, 0, 1, w, 1);
            break;
        case TBevelShape::bsBottomLine:
            line(first, 0, h - 2, w, h - 2);
            line(second, 0, h - 1, w, h - 1);
            break;
        case TBevelShape::bsLeftLine:
            line(first, 0, 0, 0, h);
            line(second, 1, 0, 1, h);
            break;
        case TBevelShape::bsRightLine:
            line(first, w - 2, 0, w - 2, h);
            line(second, w - 1, 0, w - 1, h);
            break;
        case TBevelShape::bsBox:
        case TBevelShape::bsFrame: {
            RECT r{0, 0, w, h};
            DrawEdge(dc, &r, Shape == TBevelShape::bsFrame ? EDGE_ETCHED : (Style == TBevelStyle::bsLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER), BF_RECT);
            break;
        }
        case TBevelShape::bsSpacer:
            break;
    }
}

} // namespace win
