// Unit QorTrxSysInit: the translation start-up. Its initialisation sets up
// wide-text support for forms (the default font from the system's dialog
// font), then settles which resources the program runs with: the
// executable's, or the resource module of the user's language, rebuilt first
// when it was made for another build of the program.
#pragma once
#include "rtl/Classes.h"

namespace QorTrxSysInit {

using rtl::WideString;

// The start-up's message box: no owner window, an empty caption, one OK
// button. Tests put a recorder here.
using TShowMessageProc = void (*)(const WideString& text);
extern TShowMessageProc ShowMessageProc;

// "The translation resource was not properly prepared.  The application will
// run without a translation."
extern const char16_t SNotPrepared[];

// Chooses, checks and if need be rebuilds the resource module; leaves the
// program module's resource instance on the resources to run with.
void InitTranslation();

void Initialize();
void Finalize();

} // namespace QorTrxSysInit
