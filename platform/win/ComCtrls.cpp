// The status bar, tool bar and control bar.
#include "ComCtrls.h"

#include <commctrl.h>

#include "FormLoader.h"
#include "SysCalls.h"

namespace win {

namespace {

void InitBarClasses() {
    static bool done = false;
    if (done) return;
    InitCommonControlClasses(ICC_BAR_CLASSES);
    done = true;
}

// A narrow bar (the Windows 9x family) takes its texts narrow.
void SetPartText(HWND bar, int part, const WideString& text) {
    if (IsWindowUnicode(bar)) SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(WStr(text)));
    else SendMessageA(bar, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(rtl::WideToAnsi(text).c_str()));
}

} // namespace

// --- TStatusPanels -------------------------------------------------------------

TStatusPanel& TStatusPanels::Items(int index) {
    if (index < 0 || index >= Count()) throw rtl::EListError(u"List index out of bounds (%d)", {index});
    return items_[static_cast<size_t>(index)];
}

TStatusPanel& TStatusPanels::Add() {
    items_.emplace_back();
    return items_.back();
}

void TStatusPanels::Clear() { items_.clear(); }

void TStatusPanels::Update() {
    if (!bar_.HandleAllocated()) return;
    HWND h = bar_.Handle();
    if (bar_.SimplePanel()) {
        SendMessageAuto(h, SB_SIMPLE, TRUE, 0);
        SetPartText(h, SB_SIMPLEID, bar_.SimpleText());
        return;
    }
    SendMessageAuto(h, SB_SIMPLE, FALSE, 0);
    std::vector<int> rightEdges;
    int edge = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        edge += items_[i].Width;
        rightEdges.push_back(i + 1 == items_.size() ? -1 : edge);
    }
    if (rightEdges.empty()) rightEdges.push_back(-1);
    SendMessageAuto(h, SB_SETPARTS, rightEdges.size(), reinterpret_cast<LPARAM>(rightEdges.data()));
    for (size_t i = 0; i < items_.size(); ++i) SetPartText(h, static_cast<int>(i), items_[i].Text);
}

// --- TQorStatusBar -------------------------------------------------------------

TQorStatusBar::TQorStatusBar(TComponent* owner) : TWinControl(owner), panels_(*this) {
    Align = TAlign::alBottom;
    height_ = 19;
    width_ = 150;
}

void TQorStatusBar::SetSimplePanel(bool value) {
    if (value == simplePanel_) return;
    simplePanel_ = value;
    panels_.Update();
}

void TQorStatusBar::SetSimpleText(WideStringView text) {
    simpleText_ = WideString(text);
    if (simplePanel_) panels_.Update();
}

void TQorStatusBar::SetSizeGrip(bool value) {
    if (value == sizeGrip_) return;
    sizeGrip_ = value;
    RecreateWnd();
}

void TQorStatusBar::CreateParams(TCreateParams& params) {
    InitBarClasses();
    TWinControl::CreateParams(params);
    params.SystemClass = STATUSCLASSNAMEW;
    // Our own layout places the bar, not the control's.
    params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | (sizeGrip_ ? SBARS_SIZEGRIP : 0);
}

void TQorStatusBar::CreateWnd() {
    TWinControl::CreateWnd();
    panels_.Update();
}

// --- TToolBar, TQorControlBar ---------------------------------------------------

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    Align = TAlign::alTop;
    height_ = 29;
    width_ = 150;
}

void TToolBar::CreateParams(TCreateParams& params) {
    InitBarClasses();
    TWinControl::CreateParams(params);
    params.SystemClass = TOOLBARCLASSNAMEW;
    params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT;
}

TQorControlBar::TQorControlBar(TComponent* owner) : TWinControl(owner) {
    Align = TAlign::alTop;
    height_ = 30;
    width_ = 100;
}

bool ThemesEnabled() {
    // uxtheme may be missing (Windows 9x and 2000); without it nothing is themed.
    HMODULE uxtheme = GetModuleHandleA("uxtheme.dll");
    if (!uxtheme) uxtheme = LoadLibraryA("uxtheme.dll");
    if (!uxtheme) return false;
    using Fn = BOOL(WINAPI*)();
    auto isActive = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "IsThemeActive")));
    auto isApp = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "IsAppThemed")));
    return isActive && isApp && isActive() && isApp();
}

} // namespace win
