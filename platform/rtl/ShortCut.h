// Shortcut values of menu items and actions, and their text.
//
// A shortcut is 16 bits: the virtual-key code in the low byte, and the
// modifiers scShift (0x2000), scCtrl (0x4000) and scAlt (0x8000). Its text is
// the modifiers as prefixes, in the order "Shift+", "Ctrl+", "Alt+", then the
// key's name:
//   letters and digits as themselves ("A", "7"), "F1" to "F24", "Num 0" to
//   "Num 9", and BkSp Tab Enter Esc Space PgUp PgDn End Home Left Up Right
//   Down Ins Del; every other key as "$" and two hex digits ("$BA").
// No shortcut (0) is the empty text. A value with any of the bits 0x1F00 set
// is no real shortcut but still round-trips, as "#" and its decimal value.
// Reading ignores letter case and blanks around the parts; any other text
// raises EConvertError, so that a mistyped shortcut is never taken as none.
// Every value 0..65535 reads back from its text unchanged.
#pragma once
#include <cstdint>

#include "WideString.h"

namespace rtl {

using TShortCut = uint16_t;

inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

WideString ShortCutToText(TShortCut shortCut);
TShortCut TextToShortCut(WideStringView text);

} // namespace rtl
