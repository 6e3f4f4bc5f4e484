// What a new form starts from before its form description is read: the
// default font name, set once at start-up from the system's dialog font.
#pragma once
#include "WinApi.h"

namespace win {

// "MS Sans Serif" until the start-up sets it.
const WideString& DefaultFontName();
void SetDefaultFontName(const WideString& name);

// The font the system draws dialogs with in place of the logical dialog font:
// the substitute of "MS Shell Dlg 2", else of "MS Shell Dlg" (HKLM
// "Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"); empty
// text when the system lists neither.
WideString DialogFontSubstitute();

} // namespace win
