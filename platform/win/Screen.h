// The screen object: the cursor shown over the application's windows, the
// screen's size, its installed fonts and the control that has the focus.
#pragma once
#include <cstdint>

#include "WinApi.h"
#include "rtl/Classes.h"

namespace win {

// Cursor identifiers; 0 is the default cursor of each window, negative values
// are the system's stock cursors.
using TCursor = int16_t;
enum : TCursor {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

// The system cursor shown for an identifier: the arrow for crDefault and for
// identifiers that have no cursor of their own, null for crNone.
HCURSOR CursorHandle(TCursor cursor);

class TWinControl;
class TForm;

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    // Keeps the identifier and shows its cursor at once (SetCursor).
    void SetCursor(TCursor cursor);

    int Width() const;
    int Height() const;
    // The font families installed, sorted without regard to case; read once
    // and again after ResetFonts (WM_FONTCHANGE).
    const rtl::TQorStringList& Fonts();
    void ResetFonts() { fontsRead_ = false; }
    // The control of ours that has the keyboard focus, or null; its form.
    TWinControl* ActiveControl() const;
    TForm* ActiveForm() const;

private:
    TCursor cursor_ = crDefault;
    rtl::TQorStringList fonts_;
    bool fontsRead_ = false;
};

TScreen& Screen();

} // namespace win
