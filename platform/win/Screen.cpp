// The screen object and the stock cursors.
#include "Screen.h"

#include "Forms.h"

namespace win {

HCURSOR CursorHandle(TCursor cursor) {
    const wchar_t* id = IDC_ARROW;
    switch (cursor) {
        case crNone: return nullptr;
        case crCross: id = IDC_CROSS; break;
        case crIBeam: id = IDC_IBEAM; break;
        case crSizeNESW: id = IDC_SIZENESW; break;
        case crSizeNS: id = IDC_SIZENS; break;
        case crSizeNWSE: id = IDC_SIZENWSE; break;
        case crSizeWE: id = IDC_SIZEWE; break;
        case crUpArrow: id = IDC_UPARROW; break;
        case crHourGlass: id = IDC_WAIT; break;
        case crNo: id = IDC_NO; break;
        case crAppStart: id = IDC_APPSTARTING; break;
        case crHelp: id = IDC_HELP; break;
        case crHandPoint: id = IDC_HAND; break;
        case crSizeAll: id = IDC_SIZEALL; break;
        default: break;
    }
    // The stock cursors are shared: LoadCursor hands out the same handle each
    // time and it is never destroyed.
    if (IsWin9x()) return LoadCursorA(nullptr, reinterpret_cast<const char*>(id));
    return LoadCursorW(nullptr, id);
}

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    ::SetCursor(CursorHandle(cursor));
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

namespace {
int CALLBACK AddFontW(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) {
    reinterpret_cast<rtl::TQorStringList*>(list)->Add(FromW(font->lfFaceName));
    return 1;
}
int CALLBACK AddFontA(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM list) {
    reinterpret_cast<rtl::TQorStringList*>(list)->Add(rtl::AnsiToWide(font->lfFaceName));
    return 1;
}
} // namespace

const rtl::TQorStringList& TScreen::Fonts() {
    if (fontsRead_) return fonts_;
    fonts_.Clear();
    fonts_.SetSorted(true);
    fonts_.Duplicates = rtl::TDuplicates::dupIgnore;
    HDC dc = GetDC(nullptr);
    if (IsWin9x()) {
        LOGFONTA lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExA(dc, &lf, reinterpret_cast<FONTENUMPROCA>(&AddFontA), reinterpret_cast<LPARAM>(&fonts_), 0);
    } else {
        LOGFONTW lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExW(dc, &lf, reinterpret_cast<FONTENUMPROCW>(&AddFontW), reinterpret_cast<LPARAM>(&fonts_), 0);
    }
    ReleaseDC(nullptr, dc);
    fontsRead_ = true;
    return fonts_;
}

TWinControl* TScreen::ActiveControl() const {
    for (HWND h = GetFocus(); h; h = GetParent(h))
        if (TWinControl* c = TWinControl::FromHandle(h)) return c;
    return nullptr;
}

TForm* TScreen::ActiveForm() const {
    TWinControl* c = ActiveControl();
    return c ? c->ParentForm() : dynamic_cast<TForm*>(TWinControl::FromHandle(GetActiveWindow()));
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

} // namespace win
