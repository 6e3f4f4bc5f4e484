// The run time's module list: the program module and the instance that its
// resources (forms, resource strings) are loaded from. A resource module,
// once chosen, replaces the program module as that instance.
#pragma once
#include "WinApi.h"

namespace win {

HINSTANCE MainInstance();
// The instance that resources of the program module come from. The first
// request chooses it: the resource module FindResourceModule names for the
// program, loaded as a data file, or else the program module itself.
HINSTANCE CurrentResourceInstance();
// Sets it; null means the program module itself. Returns the previous one.
HINSTANCE SetResourceInstance(HINSTANCE instance);
// The file of the resource module that the first request chose, while it is
// still the resource instance; empty text otherwise (no request yet, none was
// found, or another instance has been set since).
WideString ChosenResourceModuleFile();

// The run time's rule for a program's resource module. The override is the
// string value named by the program's full file name under the first of
// HKCU and HKLM "Software\Borland\Locales" and HKCU
// "Software\Borland\Delphi\Locales" that exists, else that key's default
// value; a value of another type raises ERegistryException.
WideString ResourceModuleOverride(const WideString& exeName);
// The first of ExeName with the extension replaced by the override, by the
// thread locale's three-letter abbreviation, by its first two letters, that
// is a file (not a folder) and loads as a data file; empty text when none is.
WideString FindResourceModule(const WideString& exeName, const WideString& overrideExt);
// Whether the file exists, is not a folder and loads as a data file.
bool IsLoadableDataFile(const WideString& fileName);

// A resource string of the current resource instance, exactly as stored
// (embedded line breaks and all); empty text when absent.
WideString LoadResString(unsigned id);

// The program's full file name.
WideString ProgramFileName();

} // namespace win
