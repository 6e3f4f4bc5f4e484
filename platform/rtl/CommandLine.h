// A command line split into arguments by the rules of the system's
// CommandLineToArgvW, for the systems that lack that call (the Windows 9x
// family), and the quoting that makes an argument survive the split.
#pragma once
#include <vector>

#include "WideString.h"

namespace rtl {

// The arguments of Line, the program name first. The program name ends at
// the first blank (space or tab), or, when it starts with a quote, at the
// next quote; it knows no escapes. In the arguments after it, blanks outside
// quotes separate; 2n backslashes before a quote give n backslashes and the
// quote acts, 2n+1 give n backslashes and a literal quote; other backslashes
// are literal. A quote opens or closes a quoted part, and in a run of quotes
// every third one is literal (so "" inside a quoted part gives one quote and
// closes the part). An empty line gives no arguments at all (the system
// answers the module's path there instead).
std::vector<WideString> SplitCommandLine(WideStringView line);

// Arg quoted so that SplitCommandLine (and the system) gives it back exactly
// as one argument after the program name.
WideString QuoteCommandLineArg(WideStringView arg);

} // namespace rtl
