// The screen object: the cursor shown over the application's windows.
#pragma once
#include <cstdint>

#include "WinApi.h"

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

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    // Keeps the identifier and shows its cursor at once (SetCursor).
    void SetCursor(TCursor cursor);

private:
    TCursor cursor_ = crDefault;
};

TScreen& Screen();

} // namespace win
