// The program's command line as arguments, split by the system's rules.
#pragma once
#include <vector>

#include "WinApi.h"

namespace win {

// The arguments after the program name. The NT family splits them with
// CommandLineToArgvW; the 9x family has no such call, so its narrow command
// line is split by rtl::SplitCommandLine, which follows the same rules.
std::vector<WideString> CommandLineArguments();

// The command line as the system gave it (the narrow one, converted, on the
// 9x family).
WideString CommandLineText();

// The same for a given command line (the program name first): for tests.
std::vector<WideString> SplitCommandLineAuto(const WideString& line);

} // namespace win
