// The run time's module list: the program module and the instance that its
// resources (forms, resource strings) are loaded from. A resource module,
// once chosen, replaces the program module as that instance.
#pragma once
#include "WinApi.h"

namespace win {

HINSTANCE MainInstance();
// The instance that resources of the program module come from.
HINSTANCE CurrentResourceInstance();
// Sets it; null means the program module itself. Returns the previous one.
HINSTANCE SetResourceInstance(HINSTANCE instance);

// A resource string of the current resource instance, exactly as stored
// (embedded line breaks and all); empty text when absent.
WideString LoadResString(unsigned id);

// The program's full file name.
WideString ProgramFileName();

} // namespace win
